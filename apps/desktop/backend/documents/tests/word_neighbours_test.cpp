// The neighbours of a word on its line, and the replay of digital word edits without and with
// the font set.

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"

#include "writer_file.hpp"

using namespace velkora;
using velkora::scanedit::LineNeighbours;
using velkora::scanedit::nearest_line_rects;
using namespace velkora::test_support;

namespace {

TEST(LineNeighbours, NearestBoxesOnTheWordsLine) {
    pdf::PageEntry page;
    page.media_box = {0, 0, 600, 800};
    const pdf::PdfRect word{100, 100, 150, 110};  // 10 high: a line needs an overlap of 5
    struct Case {
        const char* name;
        std::vector<pdf::PdfRect> others;
        LineNeighbours expected;
    };
    const Case cases[] = {
        {"overlap of exactly half counts",
         {{40, 105, 60, 120}, {160, 95, 170, 105}},
         {pdf::PdfRect{40, 105, 60, 120}, pdf::PdfRect{160, 95, 170, 105}}},
        {"less than half is another line", {{40, 105.01, 60, 120}}, {}},
        {"ends 0.1 into the word: still left", {{50, 100, 100.1, 110}}, {pdf::PdfRect{50, 100, 100.1, 110}, {}}},
        {"ends further in: neither", {{50, 100, 100.2, 110}}, {}},
        {"nearest wins, the first of equals",
         {{10, 100, 60, 110}, {20, 100, 90, 110}, {30, 100, 90, 110}, {200, 100, 210, 110}, {149.9, 100, 160, 110}},
         {pdf::PdfRect{20, 100, 90, 110}, pdf::PdfRect{149.9, 100, 160, 110}}},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_line_rects(page, word, c.others), c.expected) << c.name;

    // Compared as the page is shown: on a page turned by 90 degrees a column of user space is
    // a displayed line.
    page.rotate = 90;
    const auto turned = nearest_line_rects(page, {100, 100, 110, 150}, {{100, 160, 110, 170}, {160, 100, 170, 150}});
    ASSERT_TRUE(turned.left || turned.right);
    EXPECT_FALSE(turned.left && turned.right);
}

// The Writer file's first page parsed, and its word `index`.
struct WriterPage {
    std::unique_ptr<pdf::PdfDocument> doc = pdf::load_pdf_document(writer_file_bytes()).value();
    std::string text_of(std::uint64_t index) const { return pdf::page_words(*doc, 0).value().at(index).text; }
};

TEST(ApplyWordEdit, FaceChoosesTheFont) {
    auto fonts = pdf::load_font_set(std::nullopt);
    ASSERT_TRUE(fonts);
    WordEdit edit;
    edit.word = kEtikh;
    edit.text = "Этих";  // the subset of Liberation Serif has no Э
    struct Case {
        const char* name;
        const FontSet* fonts;
        std::optional<std::string> face;
        std::expected<std::optional<FaceChoice>, AppError> outcome;
    };
    const auto no_letter = std::unexpected(AppError::of(
        ErrorKind::Pdf, "в шрифте «BAAAAA+LiberationSerif» нет буквы «Э», правка без подстановки шрифта невозможна"));
    const Case cases[] = {
        {"none with fonts", &*fonts, std::nullopt, FaceChoice{"liberationserif", "Liberation Serif"}},
        {"none without fonts", nullptr, std::nullopt, no_letter},
        {"same", &*fonts, "same", no_letter},
        {"a face", &*fonts, "ptsans-regular", FaceChoice{"ptsans-regular", "PT Sans"}},
        {"a face not in the set", &*fonts, "нет-такого",
         std::unexpected(AppError::of(ErrorKind::NoSuchFace, "нет-такого"))},
        {"a face without fonts", nullptr, "ptsans-regular", no_letter},
    };
    for (const Case& c : cases) {
        WriterPage page;
        edit.face = c.face;
        EXPECT_EQ(apply_word_edit(*page.doc, c.fonts, edit, 0), c.outcome) << c.name;
        if (c.outcome) {
            EXPECT_EQ(page.text_of(kEtikh), "Этих") << c.name;
        }
    }
}

TEST(ApplyWordEdit, DeletionRemovesTheWordWithItsOwnFont) {
    WriterPage page;
    WordEdit edit;
    edit.word = kEtikh;
    edit.face = "нет-такого";  // a deletion never looks at the face
    edit.deletion = true;
    ASSERT_EQ(apply_word_edit(*page.doc, nullptr, edit, 0), std::nullopt);
    EXPECT_EQ(page.text_of(kEtikh), "мягких");
}

}  // namespace
