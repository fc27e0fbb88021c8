// Redaction of content that is drawn more than once: a letterhead form XObject that three pages
// draw, one picture drawn twice on a page, a stamp form drawn twice on a page, a logo form drawn
// twice inside a letterhead, and forms that an annotation or a form field shows too. Only the
// redacted page, and on it only the drawing under the area, loses what the area covers; outside
// readers see the rest as it was.

#include <algorithm>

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

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

// The word's occurrences on the page, as pdftotext and mutool read it.
void expect_word_count(const std::string& path, int page, const std::string& word, std::size_t count) {
    EXPECT_EQ(occurrences(pdftotext(path, {}, page), word), count) << "pdftotext, page " << page << ": " << word;
    EXPECT_EQ(occurrences(mutool_text(path, page), word), count) << "mutool, page " << page << ": " << word;
}

// Every pixel of the page a point or more away from the areas renders as in `original`; those
// well inside an area are black.
void expect_changed_only_under(const std::string& original, const std::string& out, int page,
                               const std::vector<PdfRect>& areas) {
    const Rendering before = pdftoppm_page(original, page), after = pdftoppm_page(out, page);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    std::size_t changed = 0, lit = 0;
    for (std::uint32_t row = 0; row < before.height; ++row) {
        for (std::uint32_t column = 0; column < before.width; ++column) {
            const double x = column + 0.5, y = before.height - row - 0.5;
            const auto within = [&](double margin) {
                return std::ranges::any_of(areas, [&](const PdfRect& area) {
                    return x > area.x0 - margin && x < area.x1 + margin && y > area.y0 - margin && y < area.y1 + margin;
                });
            };
            if (within(-1.5)) lit += after.at(x, y) != std::vector<std::uint8_t>{0, 0, 0};
            else if (!within(1.5)) changed += after.at(x, y) != before.at(x, y);
        }
    }
    EXPECT_EQ(changed, 0u) << "pixels of page " << page << " away from the areas changed";
    EXPECT_EQ(lit, 0u) << "pixels of page " << page << " under the areas are not black";
}

// The area that takes the `nth` (from 0) word `text` of the page.
PdfRect area_over_nth_word(const std::string& path, int page, const std::string& text, int nth) {
    const BoxedPage boxes = pdftotext_boxes(path, page);
    for (const BoxedWord& word : boxes.words)
        if (word.text == text && nth-- == 0) return area_over(word, boxes);
    ADD_FAILURE() << text << " is not on page " << page << " so often";
    return {};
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

TEST(SharedDrawings, AStampDrawnTwiceOnAPageLosesTheWordOnlyInTheDrawingUnderTheArea) {
    // Page 1 draws the stamp at (72, 650) and at (72, 410), page 2 once at (300, 600).
    const std::string source = fixture_path("reportlab-stamp-twice.pdf");
    expect_word_count(source, 1, "Печать", 2);
    TempFolder folder("velkora-redaction");
    const PdfRect top = area_over_nth_word(source, 1, "Печать", 0);
    ASSERT_GT(top.y0, 600);
    const std::string once = redacted_file(folder, source, {{0, {top}}});
    expect_word_count(once, 1, "Печать", 1);
    expect_word_count(once, 1, "Заверено", 2);
    expect_changed_only_under(source, once, 1, {top});
    expect_pages_as_in(source, once, {2});

    // Opened again, the bottom stamp redacted as well: the page keeps neither word, the next
    // page still draws its stamp whole.
    TempFolder again("velkora-redaction");
    const PdfRect bottom = area_over_nth_word(once, 1, "Печать", 0);
    ASSERT_LT(bottom.y0, 500);
    const std::string twice = redacted_file(again, once, {{0, {bottom}}});
    expect_word_count(twice, 1, "Печать", 0);
    expect_changed_only_under(source, twice, 1, {top, bottom});
    expect_pages_as_in(source, twice, {2});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(twice)));
}

TEST(SharedDrawings, ALogoDrawnTwiceInsideALetterheadIsRedactedInOneDrawingOnly) {
    // The letterhead draws the logo (a 36 × 24 picture and «Велкора») at (72, 770) and at
    // (430, 770), on pages 1 and 2; page 3 draws the logo alone at (250, 500).
    const std::string source = fixture_path("reportlab-logo-letterhead.pdf");
    TempFolder folder("velkora-redaction");
    const PdfRect word = area_over_nth_word(source, 1, "Велкора", 0);
    ASSERT_LT(word.x0, 200);
    const PdfRect logo{70, 768, word.x1, 796};
    const std::string out = redacted_file(folder, source, {{0, {logo}}});
    expect_word_count(out, 1, "Велкора", 1);
    expect_word_count(out, 1, "Северный", 1);
    expect_changed_only_under(source, out, 1, {logo});
    expect_pages_as_in(source, out, {2, 3});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(out)));
}

// A form that page 1 draws and page 2 shows through an annotation's appearance.
struct SharedAppearance {
    std::string name;
    std::string file;
};

class AppearanceSharingTheForm : public ::testing::TestWithParam<SharedAppearance> {};

TEST_P(AppearanceSharingTheForm, KeepsTheFormWholeWhenThePageIsRedacted) {
    const std::string source = fixture_path(GetParam().file);
    expect_word_count(source, 2, "STAMP", 1);
    TempFolder folder("velkora-redaction");
    const PdfRect stamp = area_over_nth_word(source, 1, "STAMP", 0);
    const std::string out = redacted_file(folder, source, {{0, {stamp}}});
    expect_word_count(out, 1, "STAMP", 0);
    expect_changed_only_under(source, out, 1, {stamp});
    expect_pages_as_in(source, out, {2});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(out)));
}

INSTANTIATE_TEST_SUITE_P(Appearances, AppearanceSharingTheForm,
                         ::testing::Values(SharedAppearance{"stamp_annotation", "reportlab-stamp-annotation.pdf"},
                                           SharedAppearance{"field_widget", "reportlab-field-appearance.pdf"}),
                         [](const ::testing::TestParamInfo<SharedAppearance>& param) { return param.param.name; });

}  // namespace
