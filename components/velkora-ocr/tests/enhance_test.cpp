// The enhancement steps of a page raster: clean-up, colour test, contrast, background colour,
// the turn and the JPEG it is encoded to.

#include "velkora-ocr/enhance.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"

namespace velkora::ocr {
namespace {

PageRaster page(std::uint32_t w, std::uint32_t h, std::uint8_t value = 255) {
    return {w, h, image::PictureLayout::Rgb, std::vector<std::uint8_t>(std::size_t{w} * h * 3, value)};
}

void paint(PageRaster& raster, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> rgb) {
    std::copy(rgb.begin(), rgb.end(), raster.samples.begin() + (std::size_t{y} * raster.width + x) * 3);
}

std::uint8_t red_at(const PageRaster& raster, std::uint32_t x, std::uint32_t y) {
    return raster.samples[(std::size_t{y} * raster.width + x) * 3];
}

EnhancedPage only(const PageRaster& raster, EnhanceOptions options) { return enhance_page_raster(raster, options); }

TEST(CleanUp, IsolatedSpecksAndLineEndsTakeTheBackground) {
    PageRaster raster = page(20, 20, 250);
    paint(raster, 5, 5, {0, 0, 0});                                         // alone
    paint(raster, 10, 5, {0, 0, 0}), paint(raster, 11, 5, {0, 0, 0});       // a pair
    for (std::uint32_t x = 3; x < 8; ++x) paint(raster, x, 12, {0, 0, 0});  // a line of five
    paint(raster, 0, 0, {0, 0, 0}), paint(raster, 1, 1, {0, 0, 0});         // a corner pixel and its one neighbour
    const PageRaster clean = only(raster, {false, true, false, false}).raster;
    for (const auto& [x, y] : {std::pair{5u, 5u}, {10u, 5u}, {11u, 5u}, {3u, 12u}, {7u, 12u}, {0u, 0u}})
        EXPECT_EQ(red_at(clean, x, y), 250) << x << "," << y;
    for (std::uint32_t x = 4; x < 7; ++x) EXPECT_EQ(red_at(clean, x, 12), 0);
}

TEST(ColourTest, TwoColourfulSamplesInAThousandMakeAColourPage) {
    PageRaster raster = page(7000, 1);  // 1,000 samples: every seventh pixel
    paint(raster, 0, 0, {255, 0, 0});
    EXPECT_TRUE(only(raster, {false, false, false, false}).grey);
    paint(raster, 7, 0, {255, 0, 0});
    EXPECT_FALSE(only(raster, {false, false, false, false}).grey);
    EXPECT_TRUE(only(PageRaster{}, {}).grey);
}

TEST(Contrast, StretchesOnlyWhenThePercentilesLieFarEnoughApart) {
    const auto stretched = [](std::uint8_t low, std::uint8_t high) {
        PageRaster raster = page(100, 1, low);
        for (std::uint32_t x = 50; x < 100; ++x) paint(raster, x, 0, {high, high, high});
        return only(raster, {false, false, false, true}).raster.samples[0];
    };
    EXPECT_EQ(stretched(100, 108), 100);
    EXPECT_EQ(stretched(100, 109), 0);
    EXPECT_EQ(only(page(10, 10), {false, false, false, true}).raster.samples, page(10, 10).samples);
}

TEST(Deskew, FewDarkPixelsMeanNoTurn) {
    PageRaster raster = page(300, 300);
    for (std::uint32_t x = 0; x < 150; ++x) paint(raster, x, 100, {0, 0, 0});
    const EnhancedPage result = only(raster, {true, false, false, false});
    EXPECT_EQ(result.angle, 0.0f);
    EXPECT_EQ(result.raster.samples, raster.samples);
}

TEST(Turn, UncoveredCornersTakeTheBackground) {
    const PageRaster raster = page(200, 100, 230);
    const PageRaster turned = rotate_raster_by_angle(raster, 10);
    EXPECT_EQ(turned.width, 200u);
    EXPECT_EQ(red_at(turned, 0, 0), 230);
    EXPECT_EQ(red_at(turned, 199, 99), 230);
    EXPECT_EQ(estimate_background_colour(PageRaster{}), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(EncodePageJpeg, AGreyPageIsOneComponent) {
    PageRaster raster = page(40, 30, 200);
    EnhancedPage enhanced = only(raster, {false, false, false, false});
    ASSERT_TRUE(enhanced.grey);
    auto jpeg = encode_page_jpeg(enhanced, 0);  // quality 0 counts as 1
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->grey);
    EXPECT_EQ(jpeg->width, 40u);
    auto decoded = image::decode_jpeg(jpeg->bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->layout, image::PictureLayout::Grey);
    enhanced.grey = false;
    EXPECT_EQ(image::decode_jpeg(encode_page_jpeg(enhanced, 85)->bytes)->layout, image::PictureLayout::Rgb);
}

// A photographed page at 200 dpi: tinted paper with a little sensor noise and lines of dark
// strokes, turned by `angle` degrees with black where the turn uncovered the frame, then
// through a JPEG of quality 80 as a camera stores it.
PageRaster tinted_photo(float angle) {
    constexpr std::uint32_t kWidth = 1100, kHeight = 1500;
    constexpr std::array<std::uint8_t, 3> kPaper{232, 222, 196};
    std::mt19937 noise(7);
    std::normal_distribution<float> grain(0.0f, 4.0f);
    PageRaster raster = page(kWidth, kHeight);
    for (std::size_t i = 0; i < raster.samples.size(); ++i)
        raster.samples[i] = static_cast<std::uint8_t>(std::clamp(kPaper[i % 3] + grain(noise), 0.0f, 255.0f));
    for (std::uint32_t line = 0; line < 40; ++line) {
        const std::uint32_t top = 120 + line * 32;
        for (std::uint32_t x = 110; x < kWidth - 110 - (line % 4) * 90; ++x) {
            if (x % 24 > 18) continue;  // the gaps between words
            for (std::uint32_t y = top; y < top + 12; ++y)
                if ((x + y) % 5 != 0) paint(raster, x, y, {40, 36, 34});
        }
    }
    // A blue stamp makes it a colour page.
    for (std::uint32_t y = 1250; y < 1370; ++y)
        for (std::uint32_t x = 700; x < 900; ++x)
            if ((x / 6 + y / 6) % 2 == 0) paint(raster, x, y, {40, 70, 200});
    raster = rotate_raster_by_angle(raster, angle);
    const double r = angle * 3.14159265358979 / 180.0, c = std::cos(r), s = std::sin(r);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
            const double sx = c * dx + s * dy + kWidth / 2.0, sy = -s * dx + c * dy + kHeight / 2.0;
            if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) paint(raster, x, y, {0, 0, 0});
        }
    auto jpeg = image::encode_jpeg(raster, 80);
    EXPECT_TRUE(jpeg);
    auto decoded = image::decode_jpeg(*jpeg);
    EXPECT_TRUE(decoded);
    return {decoded->width, decoded->height, image::PictureLayout::Rgb, std::move(decoded->samples)};
}

struct Levels {
    double mean = 0;    // of the grey level
    double spread = 0;  // the largest standard deviation of a channel
};

// The levels of the pixels in [x0, x1) × [y0, y1).
Levels levels(const PageRaster& raster, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    std::array<double, 4> sum{}, squares{};
    double n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint8_t* p = raster.samples.data() + (std::size_t{y} * raster.width + x) * 3;
            const std::array<double, 4> v{double(p[0]), double(p[1]), double(p[2]),
                                          0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]};
            for (std::size_t c = 0; c < 4; ++c) sum[c] += v[c], squares[c] += v[c] * v[c];
            n += 1;
        }
    Levels out{sum[3] / n, 0};
    for (std::size_t c = 0; c < 3; ++c)
        out.spread = std::max(out.spread, std::sqrt(std::max(0.0, squares[c] / n - (sum[c] / n) * (sum[c] / n))));
    return out;
}

// Where the turn of deskew (by −angle about the centre) takes each pixel of the enhanced page from.
std::pair<double, double> deskew_source(const PageRaster& raster, float angle, std::uint32_t x, std::uint32_t y) {
    const double a = angle * 0.017453292, cx = raster.width * 0.5, cy = raster.height * 0.5;
    const double dx = x - cx, dy = y - cy;
    return {cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
}

// Pixels whose source lies more than 1.5 pixels outside the picture: the corners the turn uncovered.
Levels uncovered_corners(const PageRaster& raster, float angle) {
    std::array<double, 4> sum{}, squares{};
    double n = 0;
    for (std::uint32_t y = 0; y < raster.height; ++y)
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            const auto [sx, sy] = deskew_source(raster, angle, x, y);
            if (sx > -1.5 && sy > -1.5 && sx < raster.width + 0.5 && sy < raster.height + 0.5) continue;
            const std::uint8_t* p = raster.samples.data() + (std::size_t{y} * raster.width + x) * 3;
            const std::array<double, 4> v{double(p[0]), double(p[1]), double(p[2]),
                                          0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]};
            for (std::size_t c = 0; c < 4; ++c) sum[c] += v[c], squares[c] += v[c] * v[c];
            n += 1;
        }
    Levels out{n == 0 ? 0 : sum[3] / n, 0};
    for (std::size_t c = 0; c < 3 && n > 0; ++c)
        out.spread = std::max(out.spread, std::sqrt(std::max(0.0, squares[c] / n - (sum[c] / n) * (sum[c] / n))));
    return out;
}

// A skewed photo of tinted paper comes out straight, the corners that the turn uncovered in the
// paper's own colour (not the dark frame along the photo's edges) and its plain paper no
// grainier than it was, at a small turn and at one whose dark wedges fill the border band.
TEST(EnhancePage, ASkewedTintedPhotoKeepsEvenPaperUpToItsBorders) {
    for (const float tilt : {2.0f, 4.0f}) {
        SCOPED_TRACE(tilt);
        const PageRaster photo = tinted_photo(tilt);
        const std::uint32_t w = photo.width, h = photo.height;
        // Plain paper: the margin right of the text lines at mid-height, where the turn moves
        // neither the lines' ends nor the frame's wedges into it.
        const Levels paper_before = levels(photo, w - 90, w - 40, h / 2 - 100, h / 2 + 100);
        const EnhancedPage enhanced = enhance_page_raster(photo, {});
        EXPECT_NEAR(std::abs(enhanced.angle), tilt, 0.3f);
        EXPECT_EQ(enhanced.deskew, Deskew::Turned);
        const Levels paper = levels(enhanced.raster, w - 90, w - 40, h / 2 - 100, h / 2 + 100);
        EXPECT_FALSE(enhanced.grey);
        const Levels corners = uncovered_corners(enhanced.raster, enhanced.angle);
        EXPECT_NEAR(corners.mean, paper.mean, 1.0) << "paper " << paper.mean;
        // No grain sharpened into speckles: the contrast stretch alone spreads the levels a little.
        EXPECT_LE(paper.spread, paper_before.spread + 0.5) << "before " << paper_before.spread;
    }
}

// A scan tilted by 2° with a black bar along the middle of each edge and a box in its top-left
// corner, as a scanner's lid and a stamp leave them: after enhancement every pixel whose source
// lay inside a bar or the box is still dark, and only those whose source lies outside the
// picture take the paper's colour.
TEST(EnhancePage, DeskewKeepsWhatTheScanHoldsUpToItsEdges) {
    constexpr std::uint32_t kWidth = 1240, kHeight = 1754;
    PageRaster scan = page(kWidth, kHeight);
    for (std::uint32_t line = 0; line < 40; ++line)
        for (std::uint32_t x = 200; x < kWidth - 200; ++x)
            for (std::uint32_t y = 200 + line * 34; y < 212 + line * 34; ++y)
                if (x % 30 < 24) paint(scan, x, y, {30, 30, 30});
    scan = rotate_raster_by_angle(scan, 2.0f);
    struct Box {
        std::uint32_t x0, y0, x1, y1;
    };
    const std::array<Box, 5> dark{Box{0, kHeight / 3, 40, 2 * kHeight / 3},
                                  {kWidth - 40, kHeight / 3, kWidth, 2 * kHeight / 3},
                                  {kWidth / 3, 0, 2 * kWidth / 3, 40},
                                  {kWidth / 3, kHeight - 40, 2 * kWidth / 3, kHeight},
                                  {0, 0, 150, 150}};
    for (const Box& box : dark)
        for (std::uint32_t y = box.y0; y < box.y1; ++y)
            for (std::uint32_t x = box.x0; x < box.x1; ++x) paint(scan, x, y, {0, 0, 0});

    const EnhancedPage enhanced = enhance_page_raster(scan, {});
    ASSERT_NEAR(std::abs(enhanced.angle), 2.0f, 0.3f);
    std::size_t kept = 0, lost = 0, uncovered = 0, painted = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto [sx, sy] = deskew_source(enhanced.raster, enhanced.angle, x, y);
            const std::uint8_t value = red_at(enhanced.raster, x, y);
            if (sx < -1.5 || sy < -1.5 || sx > kWidth + 0.5 || sy > kHeight + 0.5) {
                ++uncovered;
                if (value != 255) ++painted;
                continue;
            }
            const bool inside_dark = std::any_of(dark.begin(), dark.end(), [&](const Box& box) {
                return sx >= box.x0 + 2.0 && sy >= box.y0 + 2.0 && sx + 2.0 <= box.x1 && sy + 2.0 <= box.y1;
            });
            if (!inside_dark) continue;
            ++(value < 60 ? kept : lost);
        }
    EXPECT_EQ(lost, 0u) << "kept " << kept;
    EXPECT_GT(kept, 40'000u);
    EXPECT_GT(uncovered, 1000u);
    EXPECT_EQ(painted, 0u) << "of " << uncovered;
}

// Deskew over a table of tilts: within the range the page ends within 0.3° of straight; beyond it
// the page is left as it came, never turned further; a recognised text skew that disagrees with
// the estimate, or lies beyond the range, leaves the page too.
TEST(Deskew, NeverTurnsAPageFurtherFromStraight) {
    PageRaster upright = page(1000, 1400);
    for (std::uint32_t line = 0; line < 30; ++line)
        for (std::uint32_t x = 120; x < 880 - (line % 3) * 60; ++x)
            for (std::uint32_t y = 150 + line * 36; y < 161 + line * 36; ++y)
                if (x % 28 < 22) paint(upright, x, y, {20, 20, 20});
    for (const float tilt : {-15.0f, -12.0f, -9.0f, -7.0f, -6.0f, -5.0f, -3.0f, -1.0f, 1.5f, 4.0f, 5.2f, 6.0f, 7.0f,
                             8.0f, 10.0f, 12.0f, 15.0f}) {
        SCOPED_TRACE(tilt);
        const PageRaster tilted = rotate_raster_by_angle(upright, tilt);
        const EnhancedPage page = enhance_page_raster(tilted, {true, false, false, false});
        if (std::fabs(tilt) <= kSkewRange) {
            EXPECT_EQ(page.deskew, Deskew::Turned);
            EXPECT_NEAR(page.angle, tilt, 0.3f);
        } else {
            EXPECT_EQ(page.deskew, Deskew::BeyondRange) << "estimated " << page.estimated;
            EXPECT_EQ(page.angle, 0.0f);
            EXPECT_EQ(page.raster.samples, tilted.samples);
        }
    }
    // The page's estimate against the recognised text's skew, also on a page that is straight by
    // the estimate.
    const PageRaster tilted = rotate_raster_by_angle(upright, 3.0f);
    struct Case {
        const PageRaster& picture;
        float estimated, text_skew;
        Deskew outcome;
    };
    for (const Case& c :
         {Case{tilted, 3.0f, 3.4f, Deskew::Turned}, Case{tilted, 3.0f, 1.5f, Deskew::DisagreesWithText},
          Case{tilted, 3.0f, -3.0f, Deskew::DisagreesWithText}, Case{tilted, 3.0f, 8.0f, Deskew::BeyondRange},
          Case{upright, 0.0f, 2.0f, Deskew::DisagreesWithText}, Case{upright, 0.0f, 0.6f, Deskew::Straight}}) {
        SCOPED_TRACE(testing::Message() << c.estimated << " against " << c.text_skew);
        const EnhancedPage page = enhance_page_raster(c.picture, {true, false, false, false, c.text_skew});
        EXPECT_EQ(page.deskew, c.outcome);
        EXPECT_NEAR(page.estimated, c.estimated, 0.3f);
        EXPECT_EQ(page.raster.samples == c.picture.samples, c.outcome != Deskew::Turned);
    }
}

}  // namespace
}  // namespace velkora::ocr
