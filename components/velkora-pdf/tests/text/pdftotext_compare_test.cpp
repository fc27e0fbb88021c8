// Words of real files beside the words pdftotext -bbox-layout finds in them: the same texts, and
// boxes that differ by little more than the fonts' ascent and descent.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_builder.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-test-support/run_tool.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;

struct ReferenceWord {
    std::string text;
    Box box;  // pdftotext's frame: the displayed page, y down from its top
};

struct ReferencePage {
    double width = 0, height = 0;
    std::vector<ReferenceWord> words;
};

// Runs a program with an argument vector; true when it exits with 0.
bool run(const std::vector<std::string>& args) {
    return velkora::testing::run_tool(args).exit_code == 0;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        i = end;
    }
    return out;
}

double attribute(std::string_view tag, std::string_view name) {
    const auto at = tag.find(std::string(name) + "=\"");
    if (at == std::string_view::npos) return NAN;
    const auto start = at + name.size() + 2;
    const std::string_view digits = tag.substr(start, tag.find('"', start) - start);
    double value = NAN;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The pages and words of pdftotext -bbox-layout, in its order.
std::vector<ReferencePage> reference_words(const std::string& pdf, int last_page) {
    const std::string html = (fs::temp_directory_path() / ("velkora-words-" + std::to_string(getpid()) + ".html")).string();
    std::vector<std::string> args = {"pdftotext", "-bbox-layout"};
    if (last_page > 0) args.insert(args.end(), {"-l", std::to_string(last_page)});
    args.insert(args.end(), {pdf, html});
    EXPECT_TRUE(run(args)) << "pdftotext failed on " << pdf;
    const std::string xml = testing::read_file(html);
    fs::remove(html);
    std::vector<ReferencePage> pages;
    for (std::size_t pos = 0; (pos = xml.find('<', pos)) != std::string::npos;) {
        const auto close = xml.find('>', pos);
        const std::string_view tag(xml.data() + pos, close - pos);
        if (tag.starts_with("<page ")) {
            pages.push_back(ReferencePage{attribute(tag, "width"), attribute(tag, "height"), {}});
        } else if (tag.starts_with("<word ")) {
            const auto end = xml.find("</word>", close);
            pages.back().words.push_back(ReferenceWord{
                unescape(std::string_view(xml).substr(close + 1, end - close - 1)),
                Box{attribute(tag, "xMin"), attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")}});
        }
        pos = close;
    }
    return pages;
}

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

std::string describe(const Box& b) {
    return fmt::format("({:.2f} {:.2f} {:.2f} {:.2f})", b.x0, b.y0, b.x1, b.y1);
}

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
                result.problems.push_back(fmt::format("page {}: «{}» {} not found", index, theirs.text,
                                                      describe(theirs.box)));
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
                result.problems.push_back(fmt::format("page {}: our «{}» {} is not theirs", index,
                                                      (*words)[k].text,
                                                      describe(displayed_box((*words)[k].bbox, *page))));
    }
    return result;
}

void expect_same_words(const std::string& pdf, int last_page = 0) {
    const Comparison c = compare_file(pdf, last_page);
    EXPECT_GT(c.reference_words, 0u) << pdf;
    std::string report;
    for (const auto& problem : c.problems) report += "\n  " + problem;
    EXPECT_TRUE(c.problems.empty()) << pdf << ": " << c.matched << " of " << c.reference_words
                                    << " words match" << report;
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

TEST(PageWordsBesidePdftotext, ReportlabEmbeddedTrueType) {
    expect_same_words(fixture("reportlab-truetype.pdf"));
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
