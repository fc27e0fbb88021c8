// The text run rasterizer: its masks beside pdftoppm's one-bit rendering of the same run drawn
// into a PDF with draw_text_runs, open counters, missing glyphs, the mask's size and the limits,
// and the exact pixels of squares in a small fontTools face.

#include "velkora-pdf/text_rasterizer.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "velkora-pdf/font_program.hpp"

#include "scan_text_support.hpp"
#include "text/unicode.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr const char* kFaces[] = {"dejavusans", "liberationserif", "ptsans-regular"};
constexpr const char* kMixedLine = "Съешь ещё мягких булок, quick brown fox 1984";

// The size the Part's formulas give a run: width, height and baseline in pixels.
struct RunSize {
    double width, height, baseline;
};
RunSize expected_size(const FontFace& face, std::string_view text, double size, double scale, double stretch) {
    const auto view = FontProgramView::open_sfnt(face.data);
    EXPECT_TRUE(view.has_value());
    const SfntFaceValues values = view->sfnt_values();
    const double m = size * scale / std::max<double>(view->units_per_em(), 1);
    double pen = 0;
    for (std::size_t pos = 0; pos < text.size();)
        pen += view->horizontal_advance(*view->unicode_glyph(detail::next_code_point(text, pos))).value_or(0);
    const double a = std::max<double>(values.ascender, 1) * m;
    return {std::max(1.0, std::ceil(pen * stretch * m)),
            std::max(1.0, std::ceil(a + std::max<double>(-values.descender, 0) * m)), std::ceil(a)};
}

std::size_t ink_count(const TextRunBitmap& bitmap) {
    return static_cast<std::size_t>(std::count(bitmap.pixels.begin(), bitmap.pixels.end(), 255));
}

// The regions of background that the background around the mask cannot reach: the counters.
int enclosed_regions(const TextRunBitmap& bitmap) {
    const std::uint32_t w = bitmap.width, h = bitmap.height;
    std::vector<int> label(std::size_t{w} * h, 0);
    int regions = 0;
    for (std::size_t start = 0; start < label.size(); ++start) {
        if (bitmap.pixels[start] != 0 || label[start] != 0) continue;
        bool touches_edge = false;
        std::vector<std::size_t> stack{start};
        label[start] = 1;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            const std::uint32_t x = at % w, y = at / w;
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) touches_edge = true;
            const auto visit = [&](std::size_t next) {
                if (bitmap.pixels[next] == 0 && label[next] == 0) {
                    label[next] = 1;
                    stack.push_back(next);
                }
            };
            if (x > 0) visit(at - 1);
            if (x + 1 < w) visit(at + 1);
            if (y > 0) visit(at - w);
            if (y + 1 < h) visit(at + w);
        }
        if (!touches_edge) ++regions;
    }
    return regions;
}

}  // namespace

TEST(TextRasterizer, MaskAgreesWithPdftoppmOfTheSameRun) {
    // pdftoppm puts each glyph's origin on a whole pixel, which moves glyph edges by up to half
    // a pixel against an exact layout. So the line is laid out glyph by glyph at whole-pixel
    // origins, in our masks and in the runs drawn for pdftoppm alike, and the shapes compared.
    constexpr double kPixels = 48;
    constexpr std::uint32_t kGap = 2;
    for (const char* key : kFaces) {
        SCOPED_TRACE(key);
        const FontFace& face = vendor_face(key);
        std::vector<std::pair<std::string, TextRunBitmap>> glyphs;
        std::uint32_t width = 0;
        for (std::size_t pos = 0; pos < std::string_view(kMixedLine).size();) {
            const std::size_t from = pos;
            detail::next_code_point(kMixedLine, pos);
            std::string character(kMixedLine + from, pos - from);
            if (character == " ") continue;
            auto mask = rasterize_text_run(face, character, kPixels, 1, 1);
            ASSERT_TRUE(mask.has_value()) << character;
            width += mask->width + kGap;
            glyphs.emplace_back(std::move(character), std::move(*mask));
        }
        const std::uint32_t height = glyphs.front().second.height;
        const std::uint32_t baseline = glyphs.front().second.baseline;
        std::vector<std::uint8_t> ours(std::size_t{width} * height, 0);
        std::vector<TextRun> runs;
        std::uint32_t origin = 0;
        for (const auto& [character, mask] : glyphs) {
            for (std::uint32_t y = 0; y < height; ++y)
                std::copy_n(mask.pixels.begin() + std::ptrdiff_t{y} * mask.width, mask.width,
                            ours.begin() + std::ptrdiff_t{y} * width + origin);
            runs.push_back(
                {character, static_cast<double>(origin), static_cast<double>(height - baseline), kPixels, 0, 0, 0});
            origin += mask.width + kGap;
        }

        // The same glyphs on a page as large as the mask, at one pixel per point.
        auto doc = one_report_page(width, height);
        ASSERT_TRUE(doc);
        ASSERT_OK(draw_text_runs(*doc, 0, face, runs));
        TempFolder folder;
        const auto poppler = render_mono(write_whole(*doc, folder, "run.pdf"));
        ASSERT_TRUE(poppler.has_value());
        ASSERT_EQ(poppler->width, width);
        ASSERT_EQ(poppler->height, height);

        std::size_t both = 0, either = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const bool a = ours[i] == 255, b = poppler->ink[i] != 0;
            both += a && b;
            either += a || b;
        }
        ASSERT_GT(either, 0u);
        EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.97)
            << both << " of " << either << " ink pixels shared";
    }
}

TEST(TextRasterizer, CountersStayOpen) {
    const std::pair<const char*, int> letters[] = {{"о", 1}, {"е", 1}, {"а", 1}, {"В", 2}, {"оеаВ", 5}};
    for (const char* key : kFaces) {
        for (const auto& [text, counters] : letters) {
            SCOPED_TRACE(std::string(key) + " " + text);
            const auto bitmap = rasterize_text_run(vendor_face(key), text, 40, 1, 1);
            ASSERT_TRUE(bitmap.has_value());
            EXPECT_EQ(enclosed_regions(*bitmap), counters);
        }
    }
}

TEST(TextRasterizer, ACharacterTheFaceLacksGivesNoMask) {
    // The maths face has Latin letters but no Cyrillic; no face has a private-use character.
    EXPECT_TRUE(rasterize_text_run(vendor_face("dejavumathtexgyre-regular"), "ab", 20, 1, 1));
    EXPECT_FALSE(rasterize_text_run(vendor_face("dejavumathtexgyre-regular"), "abЖ", 20, 1, 1));
    EXPECT_FALSE(rasterize_text_run(vendor_face("dejavusans"), "a\U0010FFFDb", 20, 1, 1));
    FontFace damaged = vendor_face("dejavusans");
    damaged.data = FontBytes::hold("not a font");
    EXPECT_FALSE(rasterize_text_run(damaged, "a", 20, 1, 1));
}

TEST(TextRasterizer, SizeFollowsTheFaceMetrics) {
    struct Case {
        const char* face;
        const char* text;
        double size, scale, stretch;
    };
    const Case cases[] = {
        {"dejavusans", kMixedLine, 48, 1, 1},     {"liberationserif", kMixedLine, 12, 2.5, 1},
        {"ptsans-regular", kMixedLine, 30, 1, 1}, {"ptsans-regular", "В", 30, 1, 2},
        {"dejavusans", "   ", 20, 1, 1},          {"dejavusans", "", 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " «" + c.text + "»");
        const FontFace& face = vendor_face(c.face);
        const auto bitmap = rasterize_text_run(face, c.text, c.size, c.scale, c.stretch);
        ASSERT_TRUE(bitmap.has_value());
        const RunSize expected = expected_size(face, c.text, c.size, c.scale, c.stretch);
        EXPECT_EQ(bitmap->width, expected.width);
        EXPECT_EQ(bitmap->height, expected.height);
        EXPECT_EQ(bitmap->baseline, expected.baseline);
        EXPECT_EQ(bitmap->pixels.size(), std::size_t{bitmap->width} * bitmap->height);
        EXPECT_TRUE(std::all_of(bitmap->pixels.begin(), bitmap->pixels.end(),
                                [](std::uint8_t p) { return p == 0 || p == 255; }));
    }
    // Spaces and the empty text draw nothing; the empty text is one pixel wide.
    EXPECT_EQ(ink_count(*rasterize_text_run(vendor_face("dejavusans"), "   ", 20, 1, 1)), 0u);
    EXPECT_EQ(rasterize_text_run(vendor_face("dejavusans"), "", 20, 1, 1)->width, 1u);
}

TEST(TextRasterizer, StretchWidensGlyphsButNotLines) {
    const FontFace& face = vendor_face("liberationserif");
    const auto normal = rasterize_text_run(face, kMixedLine, 32, 1, 1);
    const auto wide = rasterize_text_run(face, kMixedLine, 32, 1, 2);
    ASSERT_TRUE(normal && wide);
    EXPECT_EQ(wide->height, normal->height);
    EXPECT_EQ(wide->baseline, normal->baseline);
    EXPECT_NEAR(wide->width, 2.0 * normal->width, 1.0);
    EXPECT_NEAR(static_cast<double>(ink_count(*wide)) / static_cast<double>(ink_count(*normal)), 2.0, 0.1);
}

TEST(TextRasterizer, MasksBeyondTheLimitsAreNotDrawn) {
    const FontFace& face = vendor_face("dejavusans");
    // As many Ш at 2,600 pixels per em as fit into 32,767 columns: about 3,000 rows, so each
    // side is within its limit and the whole beyond 64 MiB.
    const double letter = expected_size(face, "Ш", 2600, 1, 1).width;
    std::string wide_line;
    for (int i = 0; i < static_cast<int>(32000 / letter); ++i) wide_line += "Ш";
    const RunSize large = expected_size(face, wide_line, 2600, 1, 1);
    ASSERT_LE(large.width, kMaxTextRunSide);
    ASSERT_LE(large.height, kMaxTextRunSide);
    ASSERT_GT(large.width * large.height, static_cast<double>(kMaxTextRunBytes));

    struct Case {
        const char* what;
        std::string text;
        double size;
    };
    const Case cases[] = {
        {"taller than 32,767 rows", "a", 40000},
        // About 59,000 columns of 700 rows: 41 million pixels.
        {"wider than 32,767 columns",
         wide_line + wide_line + wide_line + wide_line + wide_line + wide_line + wide_line + wide_line, 600},
        {"more than 64 MiB", wide_line, 2600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rasterize_text_run(face, c.text, c.size, 1, 1).has_value());
    }
    EXPECT_TRUE(rasterize_text_run(face, "Ш", 2600, 1, 1).has_value());
}

TEST(GlyphOutline, ContoursAsMoveStepsAndClose) {
    const auto view = FontProgramView::open_sfnt(vendor_face("dejavusans").data);
    ASSERT_TRUE(view);
    // о: an outer and an inner contour of quadratic curves, in font units.
    const auto o = view->glyph_outline(*view->unicode_glyph(U'о'));
    ASSERT_TRUE(o && !o->empty());
    const auto count = [&](OutlineStepKind kind) {
        return std::count_if(o->begin(), o->end(), [&](const OutlineStep& s) { return s.kind == kind; });
    };
    EXPECT_EQ(o->front().kind, OutlineStepKind::Move);
    EXPECT_EQ(o->back().kind, OutlineStepKind::Close);
    EXPECT_EQ(count(OutlineStepKind::Move), 2);
    EXPECT_EQ(count(OutlineStepKind::Close), 2);
    EXPECT_GT(count(OutlineStepKind::Quadratic), 4);
    for (const OutlineStep& step : *o)
        if (step.kind == OutlineStepKind::Move) {
            EXPECT_GE(step.points[0].y, -50);   // on the baseline, not below it
            EXPECT_LE(step.points[0].y, 1200);  // within the x-height of 2,048 units
        }
    // A space has no contour; a glyph beyond the face has no outline at all.
    const auto space = view->glyph_outline(*view->unicode_glyph(U' '));
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->empty());
    EXPECT_FALSE(view->glyph_outline(view->glyph_count()));
}

TEST(TextRasterizer, SquaresOfAFaceWithARaisedDescender) {
    // 100 pixels per em: 0.1 pixel per unit, so the squares' edges fall on pixel boundaries.
    auto faces = scan_font_dir(fixture_path("scan-text/faces"));
    ASSERT_OK(faces);
    const FontFace& face = faces->faces.at(0);
    struct Case {
        const char* text;
        std::uint32_t width;
        std::size_t ink;
        int counters;
    };
    const Case cases[] = {
        {"A", 60, 40 * 40, 0},
        {"B", 80, 2 * 40 * 40 - 20 * 20, 0},  // overlapping squares filled once
        {"O", 80, 60 * 60 - 20 * 20, 1},      // the inner square, wound the other way, stays empty
        {"AB", 140, 40 * 40 + 2 * 40 * 40 - 20 * 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto bitmap = rasterize_text_run(face, c.text, 100, 1, 1);
        ASSERT_TRUE(bitmap);
        // A descender of +100 adds nothing below the baseline, which is the last row boundary.
        EXPECT_EQ(bitmap->height, 80u);
        EXPECT_EQ(bitmap->baseline, 80u);
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(ink_count(*bitmap), c.ink);
        EXPECT_EQ(enclosed_regions(*bitmap), c.counters);
    }
    // A: columns 10 to 49, rows 10 to 49 (y 700 is row 80 - 70).
    const auto a = rasterize_text_run(face, "A", 100, 1, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pixels[10 * 60 + 10], 255);
    EXPECT_EQ(a->pixels[49 * 60 + 49], 255);
    EXPECT_EQ(a->pixels[9 * 60 + 10], 0);
    EXPECT_EQ(a->pixels[50 * 60 + 49], 0);
    EXPECT_EQ(a->pixels[10 * 60 + 50], 0);
}
