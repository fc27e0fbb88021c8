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
// Only reads the document. A PageMarksReader may be used from several threads at once; it keeps
// the decoded forms of the pages it read, so that a form painted by many pages is decoded and
// tokenized once.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

class PdfDocument;

struct PageMarks {
    std::vector<Box> image_bounds;  // every image XObject painted, as page_word_boxes gives them
    bool has_words = false;         // some shown code is not a space
    bool has_visible_word = false;  // such a code shown in a render mode that paints (not 3, 7)
};

class PageMarksReader {
public:
    explicit PageMarksReader(const PdfDocument& document);
    ~PageMarksReader();
    PageMarksReader(const PageMarksReader&) = delete;
    PageMarksReader& operator=(const PageMarksReader&) = delete;

    // The marks of page `page_index` (0-based). Errors: those of page_word_boxes.
    std::expected<PageMarks, PdfError> read(std::uint64_t page_index) const;

    // The decoded forms the reads share (page_marks.cpp).
    struct Forms;

private:
    const PdfDocument& document_;
    std::unique_ptr<Forms> forms_;
};

// The marks of one page, with a reader of its own.
std::expected<PageMarks, PdfError> page_marks(const PdfDocument& document, std::uint64_t page_index);

}  // namespace velkora::pdf
