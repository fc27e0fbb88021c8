#pragma once
// PdfDocument: an opened PDF file, and the only ways to read and change its objects.
//
// A document holds the file's bytes, its cross-reference table and trailer, its security handler
// when the file is encrypted, its page table, the objects read so far and the objects changed
// since it was opened. It is never written back in place: edits go into the table of changed
// objects (set_object), and the writers turn the document into new bytes.
//
// Ownership and threads: load_pdf_document hands the document to its caller in a unique_ptr (it
// holds mutexes and never moves). Any number of threads may read it at once: the bytes, the
// cross-reference and the security handler never change; the object cache, the decoded object
// streams, the changed objects, each once-per-document slot and the object-number counter have
// locks of their own, each held for one lookup or one insertion only, never while parsing or
// decoding. The one nesting is next_object_number, which reads the changed objects while it
// holds the counter's lock. The page table `pages` is changed only by page-tree editors, which
// hold the document alone while they do.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velkora-pdf/content_verdicts.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/filters.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/security.hpp"
#include "velkora-pdf/xref.hpp"

namespace velkora::pdf {

struct PdfFont;
struct FontFace;
struct FontSet;
struct DecodedStream;
struct StreamDictionary;
struct PageTextScan;
struct PageTextTrace;
struct StalePageText;
struct StreamToCompress;

// The bytes of a file, never changed once made, shared by whoever keeps them: a document's
// parse, its owner and the renders of it hold the one buffer.
using SharedBytes = std::shared_ptr<const std::string>;

// One decoded object stream, shared between the document's cache and the readers using it.
struct ObjectStreamIndex {
    std::string data;
    // (object number, offset in `data`) in stream order; the offset already includes /First.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> header;
};

// An object as load_object_outline gives it: a stream found in the document's bytes has empty
// data here, and `data_in_file` tells which bytes of bytes() its data is.
struct ObjectOutline {
    PdfObject object;
    std::optional<ByteRange> data_in_file;
};

// One entry of the table of changed objects.
struct ModifiedObject {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    PdfObject object;
};

// A value of a document behind a lock of its own; each call holds the lock for one read or one
// write. Used for the objects an editor makes once per document.
template <class T>
class LockedSlot {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The font objects embedded into a document so far, keyed by the font's key text.
class EmbeddedFontTable {
public:
    std::optional<ObjectId> find(std::string_view key) const;
    void insert(std::string key, ObjectId id);
    // Takes every entry of `other` in place of its own.
    void copy_from(const EmbeddedFontTable& other);

private:
    mutable std::mutex mutex_;
    std::map<std::string, ObjectId, std::less<>> fonts_;
};

// The faces of a font set chosen to stand in for the document's PDF fonts (resolve_font_family),
// each kept while its font lives, so that a font whose words are edited again and again is
// matched once. The set must outlive the document's use of it, as the application's one does.
class SubstituteFaceTable {
public:
    // The face chosen for `font` from `set` (null: none fits); none when not chosen yet.
    std::optional<const FontFace*> find(const std::shared_ptr<const PdfFont>& font, const FontSet& set) const;
    void insert(const std::shared_ptr<const PdfFont>& font, const FontSet& set, const FontFace* face);

private:
    struct Entry {
        std::weak_ptr<const PdfFont> font;
        const FontSet* set = nullptr;
        const FontFace* face = nullptr;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// A value computed from the document's objects that several callers may ask for, such as the
// words of a content stream that many pages draw with the same resources. `value` is what the
// computation gives; `kept_bytes` is about the memory it holds, or 0 when it is cheap enough to
// compute again.
struct SharedResult {
    std::shared_ptr<const void> value;
    std::size_t kept_bytes = 0;
};

class PdfDocument {
public:
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument();

    // The file from its "%PDF-" header on; every offset counts from its start.
    const std::string& bytes() const { return *bytes_; }
    // The same bytes, shared: the buffer given to load_pdf_document itself when the header
    // starts it.
    const SharedBytes& shared_bytes() const { return bytes_; }
    // The cross-reference as read, never changed.
    const XrefTable& xref() const { return xref_; }
    // The merged trailer; always holds /Root.
    const PdfDictionary& trailer() const { return xref_.trailer; }
    // The security handler, present when the file is encrypted.
    const std::optional<CryptState>& crypt() const { return crypt_; }
    bool is_encrypted() const { return crypt_.has_value(); }

    // The page table in document order, built at loading. Page-tree editors replace it (with
    // build_page_table) or update a rotation while they hold the document alone.
    std::vector<PageEntry> pages;

    // Objects that editors make once per document and then reuse.
    LockedSlot<std::optional<ObjectId>> text_layer_font;       // font of the invisible text layer
    LockedSlot<std::optional<ObjectId>> content_open_stream;   // the shared "q\n" content stream
    LockedSlot<std::optional<ObjectId>> content_close_stream;  // the shared "\nQ\n" content stream
    EmbeddedFontTable embedded_fonts;
    SubstituteFaceTable substitute_faces;

private:
    class Loader;
    struct ObjectCaches;

    PdfDocument(SharedBytes bytes, XrefTable xref);

    friend std::expected<std::unique_ptr<PdfDocument>, PdfError> load_pdf_document(SharedBytes bytes,
                                                                                   std::optional<std::string> password);
    friend std::unique_ptr<PdfDocument> copy_document(const PdfDocument& doc);
    friend std::expected<PdfObject, PdfError> load_object(const PdfDocument& doc, std::uint32_t number,
                                                          std::uint16_t generation);
    friend std::expected<ObjectOutline, PdfError> load_object_outline(const PdfDocument& doc, std::uint32_t number,
                                                                      std::uint16_t generation);
    friend std::expected<PdfObject, PdfError> resolve_object(const PdfDocument& doc, const PdfObject& value);
    friend void set_object(PdfDocument& doc, std::uint32_t number, std::uint16_t generation, PdfObject object);
    friend std::expected<std::uint32_t, PdfError> next_object_number(PdfDocument& doc);
    friend std::vector<ModifiedObject> modified_objects(const PdfDocument& doc);
    friend bool has_modified_objects(const PdfDocument& doc);
    friend void forget_kept_reads(PdfDocument& doc);
    friend std::vector<std::uint32_t> undecryptable_streams(const PdfDocument& doc);
    friend std::shared_ptr<const void> shared_result(const PdfDocument& doc, const std::string& key,
                                                     const std::function<SharedResult()>& compute);
    friend std::shared_ptr<const PdfFont> find_shared_font(const PdfDocument& doc, ObjectId font);
    friend void keep_shared_font(const PdfDocument& doc, ObjectId font, std::shared_ptr<const PdfFont> loaded,
                                 std::optional<std::vector<std::uint32_t>> reads);
    friend std::shared_ptr<const PageTextScan> find_kept_page_text(const PdfDocument& doc, std::uint64_t page_index);
    friend void keep_page_text(const PdfDocument& doc, std::uint64_t page_index, std::shared_ptr<PageTextScan> scan,
                               std::vector<std::uint32_t> reads, std::vector<std::uint32_t> input_reads,
                               std::shared_ptr<PageTextTrace> trace);
    friend std::optional<StalePageText> take_stale_page_text(const PdfDocument& doc, std::uint64_t page_index);
    friend class WholeDocumentReading;
    friend std::optional<ContentVerdict> find_content_verdict(const PdfDocument& document, const std::string& key);
    friend void keep_content_verdict(const PdfDocument& document, const std::string& key, ContentVerdict verdict,
                                     std::optional<std::vector<std::uint32_t>> reads);
    friend void set_shared_stream_to_compress(PdfDocument& doc, ObjectId id, std::shared_ptr<StreamToCompress> stream);
    friend std::expected<std::optional<DecodedStream>, PdfError> load_decoded_stream(const PdfDocument& doc,
                                                                                     ObjectId id);
    friend std::expected<std::optional<PdfArray>, PdfError> load_array(const PdfDocument& doc, ObjectId id);
    friend std::expected<std::optional<StreamDictionary>, PdfError> load_stream_dictionary(const PdfDocument& doc,
                                                                                           ObjectId id);

    SharedBytes bytes_;
    XrefTable xref_;
    std::optional<CryptState> crypt_;
    std::unique_ptr<ObjectCaches> caches_;
};

// Opens a PDF file: finds the "%PDF-" header within the first 1024 bytes (leading bytes are
// dropped), reads the cross-reference, opens the security handler when the trailer has /Encrypt
// and builds the page table. Without a password the empty password is tried.
// Errors: Truncated (empty, or fewer than 32 bytes from the header on); NotPdf; those of
// load_xref; Corrupt "словарь шифрования не словарь"; PasswordRequired (no password given and
// the empty one is not accepted); WrongPassword (a password given and not accepted); those of
// read_encryption and build_page_table.
std::expected<std::unique_ptr<PdfDocument>, PdfError> load_pdf_document(
    std::string bytes, std::optional<std::string> password = std::nullopt);

// load_pdf_document on bytes that the caller keeps too: the document reads and keeps `bytes`
// themselves, with no copy, when the header starts them (shared_bytes() is then `bytes`), and a
// copy from the header on otherwise. Errors: those of load_pdf_document.
std::expected<std::unique_ptr<PdfDocument>, PdfError> load_pdf_document(
    SharedBytes bytes, std::optional<std::string> password = std::nullopt);

// A document that reads and writes as `doc` does at the call and is changed apart from it from
// then on: the same bytes, cross-reference and security handler; copies of its page table, its
// changed objects (shared, as they never change; a stream waiting for compression is compressed
// once for both), its object-number counter, its once-per-document objects and the streams found
// undecryptable; and, for the copy's readers, the objects, object streams and fonts it has read.
// Its kept page interpretations and shared results stay with it. `doc` may be read by other
// threads meanwhile.
std::unique_ptr<PdfDocument> copy_document(const PdfDocument& doc);

// Object `number` as it is now: the changed object when there is one, else the object read from
// the file (at its offset or inside its object stream, decrypted), through the cache; a large
// stream that an unencrypted file holds at an offset of its own is read from the file each time
// rather than kept beside it. The
// generation is not compared with the file's. Null for a number the cross-reference does not
// know or lists as free. A copy; references inside it are not followed.
// Errors: BadObject for an object that cannot be read (the offset is past the end, another object
// lies there, it does not parse, its object stream is no stream or does not decode, or loading it
// would need itself: "циклическая ссылка"). A failure is not cached.
std::expected<PdfObject, PdfError> load_object(const PdfDocument& doc, std::uint32_t number, std::uint16_t generation);

// Object `number` as load_object gives it, except that an object the file holds at an offset of
// its own, unchanged, in a document that is not encrypted, is read from the file every time,
// neither taken from the cache nor kept in it, and a stream's data is not copied: its bytes
// stay in bytes() at `data_in_file`. For the writers, which read every object once. Noted in
// the thread's ObjectReads as load_object notes it. Errors: of load_object.
std::expected<ObjectOutline, PdfError> load_object_outline(const PdfDocument& doc, std::uint32_t number,
                                                           std::uint16_t generation);

// A copy of `value` with top-level references followed (at most 64 loads). References inside
// arrays and dictionaries stay. Errors: of load_object; Corrupt "слишком длинная цепочка ссылок".
std::expected<PdfObject, PdfError> resolve_object(const PdfDocument& doc, const PdfObject& value);

// The entry under `key`, resolved; none when the key is absent. Errors: of resolve_object.
std::expected<std::optional<PdfObject>, PdfError> dict_get_resolved(const PdfDocument& doc, const PdfDictionary& dict,
                                                                    std::string_view key);

// The entry under `key`, resolved, as a number (object_as_number); none when absent, not a
// number, or when resolving fails (that error is dropped).
std::optional<double> dict_get_number(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key);

// Decodes a stream of the document; indirect /Filter and /DecodeParms values are followed (a
// value that cannot be loaded counts as Null). Errors: those of decode_stream in filters.hpp.
std::expected<DecodedBytes, PdfError> decode_stream(const PdfDocument& doc, const PdfDictionary& dict,
                                                    std::string_view data);

// Stores `object` as the current value of object `number`, replacing an earlier stored one.
// Later load_object calls return it and the writers write it.
void set_object(PdfDocument& doc, std::uint32_t number, std::uint16_t generation, PdfObject object);

// An object number that no object of the document has and that was never handed out before: the
// first call starts at the largest of the trailer's /Size (at least 1), one more than the largest
// changed object and one more than the largest number of the cross-reference; later calls count
// up by one. Error: EditFailed when the 32-bit object numbers are used up.
std::expected<std::uint32_t, PdfError> next_object_number(PdfDocument& doc);

// Copies of the changed objects, ascending by number.
std::vector<ModifiedObject> modified_objects(const PdfDocument& doc);

// Whether any object was changed since the document was loaded; holds the changed-object lock
// for the test only.
bool has_modified_objects(const PdfDocument& doc);

// The numbers of the streams read from the file so far, ascending, whose bodies could not be
// decrypted (they read as empty). A writer that met them wrote them empty.
std::vector<std::uint32_t> undecryptable_streams(const PdfDocument& doc);

// Fonts loaded from indirect font dictionaries, shared by every page of the document so that a
// font used on many pages is loaded once. A font depends on several objects (its dictionary,
// descendants, descriptor, program, maps): kept with the numbers of the objects its loading read
// (ObjectReads), it stays until one of them is changed by set_object; kept without them, until
// any object is. A font found is noted, with the objects it was read from, in the thread's
// ObjectReads of the document.
std::shared_ptr<const PdfFont> find_shared_font(const PdfDocument& doc, ObjectId font);
void keep_shared_font(const PdfDocument& doc, ObjectId font, std::shared_ptr<const PdfFont> loaded,
                      std::optional<std::vector<std::uint32_t>> reads = std::nullopt);

// Records the numbers of the objects the calling thread loads from one document while it lives:
// every load_object (and so every reader built on it, cached objects included), and the objects
// of each font find_shared_font finds. Recorders may nest; each records all that is loaded in its
// lifetime. It belongs to the thread that made it and ends before that thread's next outer one.
class ObjectReads {
public:
    explicit ObjectReads(const PdfDocument& doc);
    ~ObjectReads();
    ObjectReads(const ObjectReads&) = delete;
    ObjectReads& operator=(const ObjectReads&) = delete;

    // The numbers recorded so far, ascending, each once; none when a font kept without its
    // objects was found, so that what was read is not known.
    std::optional<std::vector<std::uint32_t>> numbers() const;

private:
    friend struct ObjectReadsAccess;
    const PdfDocument* doc_;
    ObjectReads* outer_;
    std::vector<std::uint32_t> numbers_;
    bool complete_ = true;
};

// The interpretation of one page kept for the next reader of that page (page_words.hpp), with
// the numbers of the objects it read: one per document, the last kept, found while the page
// table holds the same entry at its index and none of those objects has been changed since.
// A page found is noted, with its objects, in the thread's ObjectReads of the document.
//
// Kept with a trace, it goes stale instead of going when only objects among `input_reads` (those
// read for the page's content streams and resource dictionaries, a part of `reads`) change: it
// is then no longer found, but the next reader of the page may take it (take_stale_page_text)
// to make the page's new interpretation from it. A change of any other object it read drops it.
std::shared_ptr<const PageTextScan> find_kept_page_text(const PdfDocument& doc, std::uint64_t page_index);
void keep_page_text(const PdfDocument& doc, std::uint64_t page_index, std::shared_ptr<PageTextScan> scan,
                    std::vector<std::uint32_t> reads, std::vector<std::uint32_t> input_reads = {},
                    std::shared_ptr<PageTextTrace> trace = nullptr);

// A kept interpretation gone stale, handed over whole: the document keeps it no more.
struct StalePageText {
    std::shared_ptr<PageTextScan> scan;
    std::shared_ptr<PageTextTrace> trace;
    std::vector<std::uint32_t> reads;
    std::vector<std::uint32_t> input_reads;
};

// The stale interpretation of page `page_index`, taken from the document (and noted, with the
// objects it read, in the thread's ObjectReads of the document); none when the kept one is of
// another page, another page table entry, or not stale.
std::optional<StalePageText> take_stale_page_text(const PdfDocument& doc, std::uint64_t page_index);

// Stores stream `id` as set_object would store flate_stream(dict, plain), but keeps `plain` as
// it is until the compressed bytes are first needed: load_object, resolve_object,
// modified_objects and the writers see the compressed stream (compressed once, then kept), while
// load_decoded_stream hands out `plain` without compressing it. When compression fails, the
// stream is kept uncompressed (its dictionary without /Filter).
void set_stream_to_compress(PdfDocument& doc, ObjectId id, PdfDictionary dict, std::string plain);

// What set_stream_to_compress keeps for a stream, made once and storable in several documents,
// which then share its one compression: for bytes that every document stores alike (the program
// and ToUnicode map of a face of the font set). The dictionary is made as flate_stream makes it.
std::shared_ptr<StreamToCompress> make_stream_to_compress(PdfDictionary dict, std::string plain);
void set_shared_stream_to_compress(PdfDocument& doc, ObjectId id, std::shared_ptr<StreamToCompress> stream);

// A stream object's dictionary and decoded data.
struct DecodedStream {
    PdfDictionary dict;
    DecodedBytes content;
};

// Stream `id` decoded: a stream waiting for compression (set_stream_to_compress) as it will be
// written, its data as given; any other stream loaded (load_object) and decoded (decode_stream).
// None when the object is no stream. Errors: of load_object and decode_stream.
std::expected<std::optional<DecodedStream>, PdfError> load_decoded_stream(const PdfDocument& doc, ObjectId id);

// A stream object's dictionary, and whether its decoded data is cut at kMaxDecodedStreamBytes.
struct StreamDictionary {
    PdfDictionary dict;
    bool truncated = false;
};

// What load_decoded_stream gives of stream `id` but its data, which is not copied for a stream
// waiting for compression (an editor that rewrites the stream has its bytes already). None when
// the object is no stream. Errors: of load_decoded_stream.
std::expected<std::optional<StreamDictionary>, PdfError> load_stream_dictionary(const PdfDocument& doc, ObjectId id);

// Object `id` when it is an array, such as a page's /Contents given by reference; none for any
// other object. A stream waiting for compression is told apart as it is, never compressed for
// the question. Noted in the thread's ObjectReads as load_object notes it. Errors: of load_object.
std::expected<std::optional<PdfArray>, PdfError> load_array(const PdfDocument& doc, ObjectId id);

// Drops what the document keeps of earlier reads for later ones (the shared fonts, kept page
// interpretations) and compresses every changed stream still waiting for it, so that the next
// reads start as on a fresh parse carrying these changed objects.
void forget_kept_reads(PdfDocument& doc);

// The value under `key`: computed by `compute` once, while callers asking for the same key at the
// same time wait for it and receive the same value. Values with kept_bytes are kept for later
// calls, the oldest dropped beyond kMaxSharedResultBytes in all; every set_object drops them all.
// `compute` must not ask for the same key.
std::shared_ptr<const void> shared_result(const PdfDocument& doc, const std::string& key,
                                          const std::function<SharedResult()>& compute);

// A reading of every page of the document (a search, a comparison) while it lives: values of
// shared_result too large for kMaxSharedResultBytes are kept as well, up to
// kMaxHeldSharedResultBytes in all, so that the pages drawing the same content share one reading;
// they go when the last such reading ends. Readings may overlap, on any threads.
class WholeDocumentReading {
public:
    explicit WholeDocumentReading(const PdfDocument& doc);
    ~WholeDocumentReading();
    WholeDocumentReading(const WholeDocumentReading&) = delete;
    WholeDocumentReading& operator=(const WholeDocumentReading&) = delete;

private:
    const PdfDocument& doc_;
};

// The version after "%PDF-" (digits and dots, at most 7), such as "1.7"; none when none follows.
std::optional<std::string> header_version(const PdfDocument& doc);

}  // namespace velkora::pdf
