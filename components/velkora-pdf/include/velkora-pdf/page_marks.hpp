#pragma once
// Page marks: what a page shows, read without placing its glyphs. The content of the page and of
// every form XObject it paints is walked once, keeping only the graphics state that places
// pictures (q/Q, cm, form matrices) and the text state that decides whether a shown code makes a
// word (the font in force and the render mode). No glyph is measured and no word is built.
//
// The answers are those of page_word_boxes (page_words.hpp) for the same page: the same picture
// boxes in the same order, words present exactly when it finds words, a visible one exactly when
// it finds one, and an error exactly when it fails: fonts are loaded (through the document's
// shared fonts, so a font used on many pages is loaded once) and the interpretation limits of
// limits.hpp are counted the same way. What it does not give is where the words are.
//
// Every reading keeps its verdict for the content (content_verdicts.hpp), and a content refused
// by any reader before is refused again without being walked; past kWorkBeforePaintedCount a
// walk counts the operations its page paints ahead, as the interpreter does.
//
// Only reads the document. A PageMarksReader may be used from several threads at once; it keeps
// the decoded forms of the pages it read, so that a form painted by many pages is decoded and
// tokenized once (a large form is kept as its bytes and walked as they are read), and, when told
// which, the decoded content streams that several pages share. A page whose content streams are
// another's reads as that page does when the resources that page looked up are the same in its
// own (reads_alike), so that pages which share a large stream under resources of their own are
// walked once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfDocument;

struct PageMarks {
    std::vector<Box> image_bounds;  // every image XObject painted, as page_word_boxes gives them
    bool has_words = false;         // some shown code is not a space
    bool has_visible_word = false;  // such a code shown in a render mode that paints (not 3, 7)
    std::uint64_t operations = 0;   // operations walked, those of forms each time they are painted
};

// A font or an XObject that a walk looked up by name in the page's own resources, and the entry
// it found there (none when the name is not there).
struct ResourceLookup {
    bool font = false;
    std::string name;
    std::optional<PdfObject> entry;
    friend bool operator==(const ResourceLookup&, const ResourceLookup&) = default;
};

// Where a reading of marks ended: at the page's content streams (an error that any page with the
// same streams meets), at its resources (an error of its own), or after the walk, whose outcome
// depends on the content streams and on the resources it looked up.
enum class MarksEnd : std::uint8_t { Content, Resources, Walk };

struct PageMarksReading {
    std::expected<PageMarks, PdfError> marks;
    MarksEnd end = MarksEnd::Content;
    std::vector<ResourceLookup> lookups;              // in the order of their first lookup
    std::optional<std::vector<std::uint32_t>> reads;  // the objects read for it, when known
};

class PageMarksReader {
public:
    explicit PageMarksReader(const PdfDocument& document);
    ~PageMarksReader();
    PageMarksReader(const PageMarksReader&) = delete;
    PageMarksReader& operator=(const PageMarksReader&) = delete;

    // The marks of page `page_index` (0-based). Errors: those of page_word_boxes.
    std::expected<PageMarks, PdfError> read(std::uint64_t page_index) const;
    // The same, with what the marks depend on.
    PageMarksReading read_with_lookups(std::uint64_t page_index) const;
    // Whether page `page_index`, whose content streams are those of the page that `reading` is
    // of, has the same marks: the reading ended at the content, or every resource it looked up
    // is the same in this page's own resources.
    bool reads_alike(std::uint64_t page_index, const PageMarksReading& reading) const;
    // Keeps the verdict of `reading` (content_verdicts.hpp) for page `page_index` too, which reads
    // alike.
    void share_reading(std::uint64_t page_index, const PageMarksReading& reading) const;

    // Content streams that several readings will decode: each is kept decoded once read, for the
    // later readings, while what is kept stays within `limit` bytes. Under a decode budget the
    // kept bytes count as the budget's own (DecodeBudget::keep) until the reader goes.
    void share_content_streams(const std::vector<ObjectId>& streams, std::size_t limit);

    // The decoded forms the reads share (page_marks.cpp).
    struct Forms;
    // The content streams kept for later readings (page_marks.cpp).
    struct SharedContent;

private:
    const PdfDocument& document_;
    std::unique_ptr<Forms> forms_;
    std::unique_ptr<SharedContent> content_;
};

// The refusal of a page whose content is too complex to interpret, in the interpreter's words.
PdfError content_too_complex();

// The marks of one page, with a reader of its own.
std::expected<PageMarks, PdfError> page_marks(const PdfDocument& document, std::uint64_t page_index);

}  // namespace velkora::pdf
