#pragma once
// Page words: one page of a document interpreted afresh and its glyphs grouped into words.
//
// extract_page_text joins the page's content streams, parses them into operations, runs the
// content interpreter over them and groups the recorded glyphs into PdfWords; its PageTextScan
// also keeps what editing needs to go back from a word to bytes (operations, joined content,
// glyph placements, images, fonts, interpreted forms). page_words returns the words only.
//
// Words come in showing order, which is content order, not reading order. A word never holds a
// space glyph and never mixes fonts, owners, visibility or coverage; it ends where the next
// glyph starts more than 0.15 × max(size, 1) away from the previous glyph's end, or more than
// half a size off its baseline. A word's id is its position in the list, valid only for the
// document as it was at the call. page_words and page_word_boxes share their result between the
// pages that draw the same content streams with the same resources: a large stream shared by many
// pages is decoded and interpreted once per document (kSharedContentMinBytes).
//
// The document keeps the last interpretation made (find_kept_page_text in document.hpp) for the
// next reader of the same page, until an object it was read from changes; so a page read again
// and again between two edits is interpreted once. When what changed is the page's content or
// its resource dictionaries, the next reading is made from the kept one over the changed part
// only (page_text_update.hpp), so a page edited again and again is never read whole again.
//
// These functions only read the document (and its kept interpretation) and run on the caller's
// thread; the results belong to the caller.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/gap_vector.hpp"
#include "velkora-pdf/joined_content.hpp"

namespace velkora::pdf {

class PdfDocument;

// Why a word cannot be rewritten.
inline constexpr std::string_view kWordTextUnknown = "у шрифта нет таблицы символов, текст слова неизвестен";
inline constexpr std::string_view kWordSplitAcrossOperators = "слово разбито между операторами показа текста";

struct PdfWord {
    std::string text;                // UTF-8; empty when any glyph's text is unknown
    std::string font_name;           // display name of the first glyph's font; empty without one
    double size = 0.0;               // effective size of the first glyph on the page
    bool font_has_program = false;   // the first glyph's font embeds a program
    std::string font_key;            // the first glyph's font key
    std::string font_resource_name;  // the Tf operand (font_key without a form's prefix)
    std::vector<GlyphLocation> glyphs;
    std::optional<std::string> not_editable_reason;
    std::uint32_t id = 0;           // position in the page's list
    Box bbox;                       // union of the glyph boxes
    Point baseline_start;           // origin of the first glyph
    Point baseline_end;             // end of the last glyph's advance along its baseline
    double font_size = 0.0;         // Tfs of the first glyph
    double horizontal_scale = 1.0;  // Th of the first glyph
    double char_spacing = 0.0;      // Tc of the first glyph
    ContentOwner owner;             // the page, or the form XObject holding the word
    bool invisible = false;         // render mode 3 or 7
    bool hidden = false;            // covered by an opaque image, or invisible
    bool editable = false;          // not_editable_reason is none
};

// Where one glyph's bytes are, its box and its advance as a TJ number.
struct GlyphPlacement {
    GlyphLocation location;
    Box box;
    double tj_adjustment = 0.0;
};

struct PageTextScan {
    std::vector<ContentOp> ops;  // of the joined content; offsets are in content.bytes
    JoinedContent content;
    std::vector<PdfWord> words;
    std::vector<Box> image_bounds;       // every image XObject painted
    GapVector<GlyphPlacement> glyphs;    // every glyph, spaces included, in showing order
    std::vector<ImagePlacement> images;  // every painted image, inline ones included
    std::vector<Box> ruled_lines;        // thin filled rectangles and straight strokes
    FontCache fonts;
    std::unordered_map<ObjectId, ParsedForm> forms;
};

// Interprets page `page_index` (0-based). Errors: NoSuchPage, and every failure to read the
// page's content, resources, forms and fonts; no partial result.
std::expected<PageTextScan, PdfError> extract_page_text(const PdfDocument& document, std::uint64_t page_index);

// A page interpreted afresh with every form painting recorded: the drawings' glyph and image
// ranges index the scan's lists. Nothing is kept for the next reader. Errors: those of
// extract_page_text.
struct PageDrawings {
    PageTextScan scan;
    std::vector<FormDrawing> drawings;
};
std::expected<PageDrawings, PdfError> extract_page_drawings(const PdfDocument& document, std::uint64_t page_index);

// What the reader of a page's interpretation goes on to do: an editor changes the page next, so
// an interpretation made for it keeps what the next reading needs to be made over the change
// only, even in a document not changed yet.
enum class PageTextUse { Reading, Editing };

// The interpretation of extract_page_text, shared with the document's kept one: taken from it
// when it is of this page and still holds, else made and kept. Errors: those of
// extract_page_text.
std::expected<std::shared_ptr<const PageTextScan>, PdfError> shared_page_text(const PdfDocument& document,
                                                                              std::uint64_t page_index,
                                                                              PageTextUse use = PageTextUse::Reading);

// The words of extract_page_text alone.
std::expected<std::vector<PdfWord>, PdfError> page_words(const PdfDocument& document, std::uint64_t page_index);
// The same words without a copy: they stay shared with the document's kept interpretation or its
// shared result.
using SharedPageWords = std::shared_ptr<const std::vector<PdfWord>>;
std::expected<SharedPageWords, PdfError> shared_page_words(const PdfDocument& document, std::uint64_t page_index);

// What page classification reads of a page: the box and visibility of each word of
// extract_page_text, in the same order, and the bounds of every image XObject painted. The
// interpretation is the same, errors included; only the words' texts, glyph lists and font
// details are never built.
struct PageWordBox {
    Box bbox;
    bool invisible = false;
};
struct PageWordBoxes {
    std::vector<PageWordBox> words;
    std::vector<Box> image_bounds;
};
std::expected<PageWordBoxes, PdfError> page_word_boxes(const PdfDocument& document, std::uint64_t page_index);

// Whether glyph `next`, not a space, continues the word whose last glyph is `last`.
bool continues_word(const PositionedGlyph& last, const PositionedGlyph& next);

// Groups glyphs into words in showing order (the grouping step of extract_page_text).
std::vector<PdfWord> group_words(const FontCache& fonts, const std::vector<PositionedGlyph>& glyphs);

// Ends the current run (emptied) as a word appended to `words`; nothing for an empty run.
void finish_word(const FontCache& fonts, std::vector<const PositionedGlyph*>& run, std::vector<PdfWord>& words);

}  // namespace velkora::pdf
