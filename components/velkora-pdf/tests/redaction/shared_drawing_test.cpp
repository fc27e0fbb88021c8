// Redaction of content that is drawn more than once: a letterhead form XObject that three pages
// draw, and one picture drawn twice on a page. Only the redacted page, and on it only the drawing
// under the area, loses what the area covers; outside readers see the rest as it was.

#include <gtest/gtest.h>

#include "outside_checks.hpp"
#include "redacted_file.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

PdfRect area_over_word(const std::string& path, int page, const std::string& text) {
    const BoxedPage boxes = pdftotext_boxes(path, page);
    for (const BoxedWord& word : boxes.words)
        if (word.text == text) return area_over(word, boxes);
    ADD_FAILURE() << text << " is not on page " << page;
    return {};
}

// Each listed page (1-based) of `out` reads and renders as the same page of `original`.
void expect_pages_as_in(const std::string& original, const std::string& out, const std::vector<int>& pages) {
    for (const int page : pages) {
        EXPECT_EQ(pdftotext(out, {}, page), pdftotext(original, {}, page)) << "page " << page;
        EXPECT_EQ(mutool_text(out, page), mutool_text(original, page)) << "page " << page;
        const Rendering before = pdftoppm_page(original, page), after = pdftoppm_page(out, page);
        EXPECT_EQ(after.width, before.width);
        EXPECT_TRUE(after.rgb == before.rgb) << "page " << page << " renders differently";
    }
}

void expect_word_gone(const std::string& out, int page, const std::string& text) {
    EXPECT_EQ(pdftotext(out, {}, page).find(text), std::string::npos) << "pdftotext, page " << page;
    EXPECT_EQ(mutool_text(out, page).find(text), std::string::npos) << "mutool, page " << page;
}

TEST(SharedDrawings, ALetterheadRedactedOnOnePageStaysWholeOnTheOthers) {
    const std::string source = fixture_path("reportlab-letterhead.pdf");
    ASSERT_NE(pdftotext(source, {}, 2).find("ООО"), std::string::npos);
    TempFolder folder("velkora-redaction");
    const std::string once = redacted_file(folder, source, {{0, {area_over_word(source, 1, "ООО")}}});
    expect_word_gone(once, 1, "ООО");
    EXPECT_NE(pdftotext(once, {}, 1).find("Северный"), std::string::npos);
    expect_pages_as_in(source, once, {2, 3});

    // Saved, opened again and redacted on the next page: the third page still draws the
    // letterhead it always had, and the first keeps its redaction.
    TempFolder again("velkora-redaction");
    const std::string twice = redacted_file(again, once, {{1, {area_over_word(once, 2, "ИНН")}}});
    expect_word_gone(twice, 1, "ООО");
    expect_word_gone(twice, 2, "ИНН");
    EXPECT_NE(pdftotext(twice, {}, 2).find("ООО"), std::string::npos);
    expect_pages_as_in(source, twice, {3});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(twice)));
}

TEST(SharedDrawings, APictureDrawnTwiceIsBlankedOnlyUnderTheArea) {
    // reportlab draws one 60 × 40 picture at (72, 600) and again at (300, 600).
    const std::string source = fixture_path("reportlab-twice.pdf");
    TempFolder folder("velkora-redaction");
    const PdfRect area{80, 610, 100, 630};
    const std::string out = redacted_file(folder, source, {{0, {area}}});
    const Rendering before = pdftoppm_page(source, 1), after = pdftoppm_page(out, 1);
    EXPECT_EQ(after.at(90, 620), (std::vector<std::uint8_t>{0, 0, 0}));
    std::size_t changed = 0;
    for (double x = 300.5; x < 360; x += 1)
        for (double y = 600.5; y < 640; y += 1) changed += after.at(x, y) != before.at(x, y);
    EXPECT_EQ(changed, 0u) << "pixels of the drawing beside the area changed";

    // Each drawing now has its own picture: the blanked one and the one as it was.
    const auto original = pdfimages_png(source, 1), redacted = pdfimages_png(out, 1);
    ASSERT_EQ(redacted.size(), 2u);
    EXPECT_NE(redacted[0].samples, original.at(0).samples);
    EXPECT_EQ(redacted[1].samples, original.at(1).samples);
}

}  // namespace
