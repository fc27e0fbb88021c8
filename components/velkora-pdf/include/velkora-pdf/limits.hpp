#pragma once
// Reading limits of the PDF component. Each bounds how much work or memory hostile input can
// demand; every check against them lives in the code that reads the structure named.

#include <cstddef>
#include <cstdint>

namespace velkora::pdf {

// Arrays and dictionaries open at one time, in objects and in content streams alike. Keeps the
// recursive readers far from the end of a 2 MiB worker stack.
inline constexpr std::uint64_t kMaxNestingDepth = 256;

// Distinct cross-reference sections followed through /Prev and /XRefStm before a file is refused.
inline constexpr std::size_t kMaxXrefSections = 1024;

// Widest field of a cross-reference stream row (/W), in bytes: a field is read into 64 bits.
inline constexpr std::uint64_t kMaxXrefFieldWidth = 8;

// "startxref" is looked for in this many bytes at the end of a file before the whole file is
// searched.
inline constexpr std::size_t kStartxrefTailWindow = 2048;

// Most bytes one FlateDecode filter may produce; decompression stops there.
inline constexpr std::size_t kMaxDecodedStreamBytes = std::size_t{256} * 1024 * 1024;

// References followed by one resolve_object call before the chain is refused.
inline constexpr int kMaxReferenceLoads = 64;

// Objects whose loading may wait on one another in one call chain (an object inside an object
// stream, that stream, an indirect /Length of it, ...). Sound files need a handful; the limit
// keeps a hostile chain of object streams from exhausting the stack.
inline constexpr std::size_t kMaxNestedObjectLoads = 32;

// Pages of one document; a longer page table is refused.
inline constexpr std::size_t kMaxPages = 1'000'000;

// Ancestors searched through /Parent for inherited page resources.
inline constexpr int kMaxResourceAncestors = 63;

// Text and fonts.

// FreeType faces kept parsed for reuse, and the font bytes they may hold alive together.
inline constexpr std::size_t kMaxCachedFontFaces = 64;
inline constexpr std::size_t kMaxCachedFontBytes = std::size_t{64} * 1024 * 1024;

// Code assignments one CMap may make (a bfrange counts each code it covers, repeats included);
// entries past the limit are read and dropped, so a small CMap cannot demand gigabytes.
inline constexpr std::size_t kMaxCMapAssignments = std::size_t{1} << 20;
// Bytes of UTF-8 text one CMap may hold in all; mappings past it are dropped the same way.
inline constexpr std::size_t kMaxCMapTextBytes = std::size_t{16} << 20;

// Codes one /W array may give widths to, counting repeats; later entries are ignored.
inline constexpr std::size_t kMaxCidWidthAssignments = std::size_t{1} << 20;

// Entries read from a /CIDToGIDMap stream: codes of composite fonts are two bytes, so no code
// reaches past this.
inline constexpr std::size_t kMaxCidToGidEntries = 65536;

// Entries of the code and width tables (ToUnicode mappings, /W widths) of all the fonts one
// page interpretation loads; past it the page is refused as damaged.
inline constexpr std::size_t kMaxPageFontTableEntries = std::size_t{4} << 20;

// Saved graphics states of one content stream; a deeper save drops the oldest entry.
inline constexpr std::size_t kMaxGraphicsStateDepth = 256;

// Form XObjects painted inside one another; deeper forms are skipped.
inline constexpr std::uint64_t kMaxFormNesting = 12;

// Glyphs one page interpretation records, and the work it may do (operations interpreted,
// forms included each time they are painted, plus glyphs visited by the cover test of opaque
// images); past either the page is refused as damaged.
inline constexpr std::size_t kMaxPageGlyphs = std::size_t{1} << 19;
inline constexpr std::uint64_t kMaxInterpretWork = 200'000'000;

// Operations one page interpretation parses (the page's content and each form it paints, once),
// and the text-showing operations among them; past either the page is refused as damaged before
// the rest is parsed. Dense real pages hold a few hundred thousand operations and some tens of
// thousands of text-showing ones.
inline constexpr std::size_t kMaxPageOperations = std::size_t{1} << 22;
inline constexpr std::size_t kMaxPageTextRuns = std::size_t{1} << 18;

// An inline image counts as this many operations toward kMaxPageOperations and the work: its
// dictionary and data make a picture of their own for every reader and renderer.
inline constexpr std::uint64_t kInlineImageOperations = 32;

// Once a page's reading has done this much work, it counts the operations its content paints
// ahead (its own and its forms', each painting counted, from the forms' operations kept by the
// document) and refuses the page at once when they pass kMaxInterpretWork: a page painting a
// large form thousands of times is refused without painting it thousands of times, and so is
// every page that paints that form.
inline constexpr std::uint64_t kWorkBeforePaintedCount = std::uint64_t{1} << 19;

// Work one page's reading does on its own besides walking the operations its content holds (its
// content and each form once, as parsed); what it does past both, in painting forms again and in
// cover tests, is spent from the work limit of a whole-document reading (DecodeBudget). A page of
// millions of its own operations is as heavy as its bytes, and ordinary dense drawings are such.
inline constexpr std::uint64_t kPageWorkAllowance = std::uint64_t{1} << 20;

// Operations of a page, forms counted each time they are painted, past which its picture is not
// asked of a renderer: PDFium parses every painting of a form anew, holding some 70 bytes and
// taking a few microseconds to draw for each operation.
inline constexpr std::uint64_t kMaxDrawnPageOperations = std::uint64_t{1} << 23;

// Verdicts on page contents one document keeps (content_verdicts.hpp); past it they start anew.
inline constexpr std::size_t kMaxKeptVerdicts = std::size_t{1} << 16;

// Points of one path the interpreter keeps while looking for ruled lines, and the ruled lines one
// page interpretation records; past either, further ones are passed over (the page still reads).
inline constexpr std::size_t kMaxPathPoints = std::size_t{1} << 16;
inline constexpr std::size_t kMaxPageRuledLines = std::size_t{1} << 16;

// Operands waiting for their operator in a content stream, and elements of one array in it:
// past either, the earlier operands are dropped, and the further elements read and dropped, so
// that a stream of numbers without an operator cannot demand many times its size.
inline constexpr std::size_t kMaxPendingContentOperands = std::size_t{1} << 16;
inline constexpr std::size_t kMaxContentArrayElements = std::size_t{1} << 20;

// Decoded bytes of a page's joined content and of the form streams it paints.
inline constexpr std::size_t kMaxPageContentBytes = std::size_t{512} * 1024 * 1024;

// Pages whose decoded content reaches kSharedContentMinBytes have their words and word boxes kept
// for the other pages that draw the same content streams with the same resources, so a stream
// shared by many pages is decoded and interpreted once per document. What is kept for one
// document stays within kMaxSharedResultBytes.
inline constexpr std::size_t kSharedContentMinBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxSharedResultBytes = std::size_t{64} * 1024 * 1024;
// What a reading of the whole document (WholeDocumentReading) keeps besides, of values too large
// for the kept results: one page's words of the largest page the limits allow fit.
inline constexpr std::size_t kMaxHeldSharedResultBytes = std::size_t{512} * 1024 * 1024;

// Pages of one document that a reader of all its pages (search, Markdown export) interprets at
// once: each holds its decoded content, glyphs and words while it is read, so more pages at once
// cost memory that few more processors repay.
inline constexpr int kPagesInterpretedAtOnce = 4;

}  // namespace velkora::pdf
