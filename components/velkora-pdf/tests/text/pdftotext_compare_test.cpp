// Words of real files beside the words pdftotext -bbox-layout finds in them: the same texts, and
// boxes that differ by little more than the fonts' ascent and descent.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "pdf_builder.hpp"
#include "pdftotext_words.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::reference_words;
using testing::ReferenceWord;

// Our box in pdftotext's frame: rotated as the page is shown, y measured down from the top.
Box displayed_box(const Box& b, const PageEntry& page) {
    const PdfRect r = page.crop_box.value_or(page.media_box);
    switch (page.rotate) {
        case 90: return Box{b.y0 - r.y0, b.x0 - r.x0, b.y1 - r.y0, b.x1 - r.x0};
        case 180: return Box{r.x1 - b.x1, b.y0 - r.y0, r.x1 - b.x0, b.y1 - r.y0};
        case 270: return Box{r.y1 - b.y1, r.x1 - b.x1, r.y1 - b.y0, r.x1 - b.x0};
        default: return Box{b.x0 - r.x0, r.y1 - b.y1, b.x1 - r.x0, r.y1 - b.y0};
    }
}

struct Comparison {
    std::size_t reference_words = 0;
    std::size_t matched = 0;
    std::vector<std::string> problems;
};

// Along the baseline the boxes agree to rounding. Across it, ascent and descent differ between
// readers (our 900 and -200 for fonts without a descriptor beside the standard fonts' own
// metrics), so those edges get a wider allowance.
bool close_enough(const Box& ours, const Box& theirs, double size, bool vertical) {
    const double along = 0.05 + 0.01 * size, across = 0.1 + 0.3 * size;
    const double dx = vertical ? across : along, dy = vertical ? along : across;
    return std::abs(ours.x0 - theirs.x0) <= dx && std::abs(ours.x1 - theirs.x1) <= dx &&
           std::abs(ours.y0 - theirs.y0) <= dy && std::abs(ours.y1 - theirs.y1) <= dy;
}

std::string describe(const Box& b) { return fmt::format("({:.2f} {:.2f} {:.2f} {:.2f})", b.x0, b.y0, b.x1, b.y1); }

Comparison compare_file(const std::string& pdf, int last_page = 0) {
    Comparison result;
    const auto reference = reference_words(pdf, last_page);
    auto document = load_pdf_document(testing::read_file(pdf));
    if (!document) {
        result.problems.push_back("cannot open: " + pdf_error_to_string(document.error()));
        return result;
    }
    for (std::size_t index = 0; index < reference.size(); ++index) {
        const auto page = page_entry(**document, index);
        auto words = page_words(**document, index);
        if (!page || !words) {
            result.problems.push_back(fmt::format("page {}: {}", index, pdf_error_to_string(words.error())));
            continue;
        }
        std::vector<bool> used(words->size(), false);
        for (const ReferenceWord& theirs : reference[index].words) {
            ++result.reference_words;
            std::optional<std::size_t> best;
            double best_distance = INFINITY;
            for (std::size_t k = 0; k < words->size(); ++k) {
                if (used[k] || (*words)[k].text != theirs.text) continue;
                const Box ours = displayed_box((*words)[k].bbox, *page);
                const double distance = std::hypot(ours.x0 - theirs.box.x0, ours.y1 - theirs.box.y1);
                if (distance < best_distance) best_distance = distance, best = k;
            }
            if (!best) {
                result.problems.push_back(
                    fmt::format("page {}: «{}» {} not found", index, theirs.text, describe(theirs.box)));
                continue;
            }
            used[*best] = true;
            const PdfWord& word = (*words)[*best];
            const Box ours = displayed_box(word.bbox, *page);
            // A word runs up or down the shown page when its width, not its height, is about
            // the height of a line of its size.
            const double line = 1.1 * word.size;
            const bool vertical = std::abs((ours.x1 - ours.x0) - line) < std::abs((ours.y1 - ours.y0) - line);
            if (close_enough(ours, theirs.box, word.size, vertical)) {
                ++result.matched;
            } else {
                result.problems.push_back(fmt::format("page {}: «{}» ours {} theirs {}", index, theirs.text,
                                                      describe(ours), describe(theirs.box)));
            }
        }
        for (std::size_t k = 0; k < words->size(); ++k)
            if (!used[k])
                result.problems.push_back(fmt::format("page {}: our «{}» {} is not theirs", index, (*words)[k].text,
                                                      describe(displayed_box((*words)[k].bbox, *page))));
    }
    return result;
}

void expect_same_words(const std::string& pdf, int last_page = 0) {
    const Comparison c = compare_file(pdf, last_page);
    EXPECT_GT(c.reference_words, 0u) << pdf;
    std::string report;
    for (const auto& problem : c.problems) report += "\n  " + problem;
    EXPECT_TRUE(c.problems.empty()) << pdf << ": " << c.matched << " of " << c.reference_words << " words match"
                                    << report;
}

std::string fixture(std::string_view name) { return testing::fixture_path(std::string("text/") + std::string(name)); }

std::string committed_fixture(std::string_view name) {
    return std::string(VELKORA_PDF_SOURCE_FIXTURE_DIR) + "/text/" + std::string(name);
}

TEST(PageWordsBesidePdftotext, LibreOfficeTrueTypeSubsets) {
    expect_same_words(committed_fixture("libreoffice-cyrillic.pdf"));
}

TEST(PageWordsBesidePdftotext, ReportlabStandardFontsSpacingFormsAndRotation) {
    expect_same_words(fixture("reportlab-base14.pdf"));
}

TEST(PageWordsBesidePdftotext, ReportlabEmbeddedTrueType) { expect_same_words(fixture("reportlab-truetype.pdf")); }

// Content streams of ASCII85 over Flate, reportlab's default.
TEST(PageWordsBesidePdftotext, ReportlabAscii85OverFlate) {
    const std::string pdf = fixture("reportlab-a85.pdf");
    ASSERT_NE(testing::read_file(pdf).find("/ASCII85Decode"), std::string::npos);
    expect_same_words(pdf);
}

TEST(PageWordsBesidePdftotext, GhostscriptCompactFonts) { expect_same_words(fixture("ghostscript.pdf")); }

TEST(PageWordsBesidePdftotext, CairoCompactFonts) { expect_same_words(fixture("cairo.pdf")); }

// Debian ships a few documents made by pdfTeX (Type 1 fonts with custom encodings); they are
// absent where the documentation folder is left out.
TEST(PageWordsBesidePdftotext, PdfTexType1WithCustomEncodings) {
    const std::string pdf = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
    if (!fs::exists(pdf)) GTEST_SKIP() << pdf << " is not installed";
    expect_same_words(pdf, 3);
}

}  // namespace
}  // namespace velkora::pdf
