// The detector resize rule's sizes and records, and the resampler against Pillow.

#include <cstdlib>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"

#include "fixture_files.hpp"

namespace ostrel::ocr {
namespace {

// Checks the detector's resize rules on sizes, records, warnings and refusals, and then the
// resampler against pictures made by Pillow. `limit_rule` and `shape_rule` build the rules, and
// batches pass through `resize_images_for_detection`, which takes its pictures over, or
// `resize_kept_images_for_detection`, which leaves shared ones alone. Both give the new images and
// one record per picture, in input order. The resampler tests call `resize` directly.
DetResizeForTest limit_rule(LimitType type = LimitType::Min, std::uint32_t limit = 960) {
    DetResizeForTest rule;
    rule.resize_type = DetResizeForTest::Type0{};
    rule.limit_side_len = limit;
    rule.limit_type = type;
    rule.max_side_limit = 4000;
    return rule;
}

// Sets only the type; all other fields keep the defaults of `DetResizeForTest`.
DetResizeForTest shape_rule(decltype(DetResizeForTest::resize_type) type) {
    DetResizeForTest rule;
    rule.resize_type = type;
    return rule;
}

TEST(DetectorResizeTest, SizesAndRecords) {
    // A record holds the original height and width, then the height ratio and the width ratio.
    // Height comes first there, while the sizes in this struct put width first.
    struct Case {
        DetResizeForTest rule;
        std::uint32_t width, height;
        std::uint32_t new_width, new_height;
        ResizeRecord record;
    };
    // Under a limit rule sides go to the nearest multiple of 32, halves upwards: 2000 / 32 = 62.5
    // gives 63 × 32 = 2016. The 20 × 10 picture is first padded to 32 × 32 and then scaled by 960
    // / 32 = 30, yet its record keeps the original 10 and 20. With Type1 and a kept ratio, 100 ×
    // 32 grows by 48 / 32 = 1.5 to a width of 150, which becomes 160.
    const Case cases[] = {
        {limit_rule(), 2000, 3000, 2016, 3008, {3000, 2000, 3008.0f / 3000.0f, 2016.0f / 2000.0f}},
        {limit_rule(), 500, 300, 1600, 960, {300, 500, 3.2f, 3.2f}},
        {limit_rule(), 300, 6000, 192, 4000, {6000, 300, 4000.0f / 6000.0f, 0.64f}},
        {limit_rule(), 20, 10, 960, 960, {10, 20, 30, 30}},
        {limit_rule(LimitType::Max), 2000, 1000, 960, 480, {1000, 2000, 0.48f, 0.48f}},
        {limit_rule(LimitType::Max), 800, 600, 800, 608, {600, 800, 608.0f / 600.0f, 1}},
        {limit_rule(LimitType::ResizeLong, 1008), 1008, 1000, 1024, 992, {1000, 1008, 0.992f, 1024.0f / 1008.0f}},
        {limit_rule(LimitType::Max), 64, 64, 64, 64, {64, 64, 1, 1}},
        {shape_rule(DetResizeForTest::Type1{{48, 320}, true}), 100, 32, 160, 48, {32, 100, 1.5f, 1.6f}},
        {shape_rule(DetResizeForTest::Type1{{48, 320}, false}), 100, 32, 320, 48, {32, 100, 1.5f, 3.2f}},
        {shape_rule(DetResizeForTest::Type2{960}), 1000, 500, 1024, 512, {500, 1000, 1.024f, 1.024f}},
        {shape_rule(DetResizeForTest::Type3{{3, 512, 512}}),
         700,
         300,
         512,
         512,
         {300, 700, 512.0f / 300.0f, 512.0f / 700.0f}},
    };
    for (const auto& c : cases) {
        std::vector<DynamicImage> pictures;
        pictures.emplace_back(RgbImage(c.width, c.height, 200, 100, 50));
        auto result = resize_images_for_detection(std::move(pictures), c.rule);
        ASSERT_TRUE(result.has_value());
        const DynamicImage& out = result->images.at(0);
        EXPECT_EQ(out.width(), c.new_width) << c.width << "x" << c.height;
        EXPECT_EQ(out.height(), c.new_height) << c.width << "x" << c.height;
        // The ratios are computed in floating point, so the comparison allows a few units in the
        // last place.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(result->records[0][i], c.record[i]) << c.width << "x" << c.height << " " << i;
    }
}

TEST(DetectorResizeTest, OversizeIsShrunkWithAWarning) {
    // The capture has to exist before the resize, or the warning would be missed.
    DiagnosticCapture capture;
    std::vector<DynamicImage> pictures;
    // The short side asks for 960 / 300 = 3.2, which makes the long side 6000 × 3.2 = 19200, far
    // above 4000. The warning gives the height first.
    pictures.emplace_back(RgbImage(300, 6000));
    ASSERT_TRUE(resize_images_for_detection(std::move(pictures), limit_rule()).has_value());
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, DiagnosticLevel::Warn);
    EXPECT_EQ(events[0].text,
              "Resized image size (19200x960) exceeds max_side_limit of 4000. Resizing to fit within limit.");
}

TEST(DetectorResizeTest, BatchOrderOverridesAndPassThrough) {
    std::vector<DynamicImage> pictures;
    const std::uint32_t sizes[][2] = {{500, 300}, {64, 64}, {1000, 736}, {10, 10}};
    for (auto [w, h] : sizes) pictures.emplace_back(RgbImage(w, h, 9, 9, 9));
    // Taken before the batch is moved. Moving the vector does not move the pixel buffers, so
    // finding the same address afterwards proves that the picture was passed through without a
    // copy.
    const std::uint8_t* untouched = pictures[1].pixels().data();
    // The call's limit wins over the rule's; Max leaves 64 × 64 as it is.
    auto result = resize_images_for_detection(std::move(pictures), limit_rule(LimitType::Max, 960), 736);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->images.size(), 4u);
    EXPECT_EQ(result->images[0].width(), 512u);   // not above 736: only rounded
    EXPECT_EQ(result->images[0].height(), 288u);  // 300 rounds to 288
    EXPECT_EQ(result->images[1].pixels().data(), untouched);
    EXPECT_EQ(result->images[2].width(), 736u);
    EXPECT_EQ(result->images[2].height(), 544u);  // 736 × 0.736 = 541.7 → 541 → 544
    EXPECT_EQ(result->images[3].width(), 32u);    // padded to 32 × 32, no scaling under Max
    // The record keeps the size before padding, and the ratios are 1 because padding is not
    // scaling.
    EXPECT_EQ(result->records[3], (ResizeRecord{10, 10, 1, 1}));

    // An empty batch is a success with nothing in it, not an error.
    auto empty = resize_images_for_detection({}, limit_rule());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->images.empty() && empty->records.empty());
}

// A picture whose every pixel differs from its neighbours, so that any resampling shows.
RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    RgbImage picture(width, height);
    // Neighbouring bytes differ by 7 or 8 and the cast wraps at 256: byte 37 is 259 + 7 = 266,
    // stored as 10. The result depends only on the size, so a test can build the same picture
    // again.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
    return picture;
}

TEST(DetectorResizeTest, KeptPicturesGiveWhatOwnedOnesGiveAndStayAsTheyWere) {
    // The sizes mix pictures that are scaled, only rounded, padded, and left as they are, so the
    // two functions are compared on each of these paths.
    const std::uint32_t sizes[][2] = {{500, 300}, {64, 64}, {1000, 736}, {10, 10}, {640, 640}};
    for (const DetResizeForTest& rule :
         {limit_rule(LimitType::Max, 960), shape_rule(DetResizeForTest::Type1{{640, 640}, false})}) {
        std::vector<DynamicImage> owned;
        std::vector<SharedRgbImage> kept;
        for (auto [w, h] : sizes) {
            owned.emplace_back(gradient(w, h));
            // Built separately from the owned picture, so the two calls share no pixels.
            kept.push_back(std::make_shared<const RgbImage>(gradient(w, h)));
        }
        auto from_owned = resize_images_for_detection(std::move(owned), rule);
        auto from_kept = resize_kept_images_for_detection(kept, rule);
        ASSERT_TRUE(from_owned.has_value() && from_kept.has_value());
        ASSERT_EQ(from_kept->images.size(), std::size(sizes));
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            EXPECT_EQ(from_kept->images[i].width(), from_owned->images[i].width()) << i;
            EXPECT_EQ(from_kept->images[i].height(), from_owned->images[i].height()) << i;
            EXPECT_EQ(from_kept->images[i].pixels(), from_owned->images[i].pixels()) << i;
            EXPECT_EQ(from_kept->records[i], from_owned->records[i]) << i;
            // The gradient is built afresh as the reference, because `owned` has been moved away
            // and comparing `kept` with itself would prove nothing.
            EXPECT_EQ(kept[i]->pixels, gradient(sizes[i][0], sizes[i][1]).pixels) << i;
        }
    }
    // The bad picture comes second, which shows that the index in the message counts from 0 and
    // that one zero side fails the whole batch.
    const SharedRgbImage refused[] = {std::make_shared<const RgbImage>(5, 5), std::make_shared<const RgbImage>(0, 5)};
    auto result = resize_kept_images_for_detection(refused, limit_rule());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(format_ocr_error(result.error()), "invalid input: Image 1 has a zero side: 0x5");
}

TEST(DetectorResizeTest, PaddingBlendsTransparencyOverBlack) {
    std::vector<DynamicImage> pictures;
    // Two pixels of the same colour, the first opaque and the second fully transparent, so any
    // difference after padding comes from alpha alone.
    pictures.emplace_back(ColorType::Rgba8, 2, 1, std::vector<std::uint8_t>{200, 100, 50, 255, 200, 100, 50, 0});
    // Padding already gives 32 × 32, which is also the target, so no scaling blurs the pixels read
    // below.
    auto result = resize_images_for_detection(std::move(pictures), shape_rule(DetResizeForTest::Type3{{3, 32, 32}}));
    ASSERT_TRUE(result.has_value());
    const DynamicImage& padded = result->images[0];
    ASSERT_EQ(padded.color_type(), ColorType::Rgb8);
    EXPECT_EQ(padded.pixels()[0], 200);
    EXPECT_EQ(padded.pixels()[3], 0);
    // 32 × 3 × 5 = 480 is the first byte of row 5, below the one-row picture, so it shows the
    // colour of the padding.
    EXPECT_EQ(padded.pixels()[32 * 3 * 5], 0);
}

TEST(DetectorResizeTest, ZeroSideIsRefused) {
    std::vector<DynamicImage> pictures;
    pictures.emplace_back(RgbImage(5, 5));
    pictures.emplace_back(RgbImage(0, 5));
    auto result = resize_images_for_detection(std::move(pictures), limit_rule());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(format_ocr_error(result.error()), "invalid input: Image 1 has a zero side: 0x5");
}

TEST(ResampleTest, WithinTwoOfPillow) {
    const RgbImage page = testing::read_picture("page.ppm");
    // Pairs each name in the picture files with its filter. Pillow's bicubic uses the same curve
    // as Catmull-Rom.
    const std::pair<const char*, FilterType> filters[] = {
        {"bilinear", FilterType::Triangle}, {"bicubic", FilterType::CatmullRom}, {"lanczos", FilterType::Lanczos3}};
    const std::uint32_t sizes[][2] = {{64, 48}, {500, 371}, {211, 60}};
    for (auto [name, filter] : filters)
        for (auto [w, h] : sizes) {
            const std::string file = std::string("pillow_") + name + "_" + std::to_string(w) + "x" + std::to_string(h) +
                                     ".ppm";
            const RgbImage pillow = testing::read_picture(file);
            const RgbImage ours = resize(page, w, h, filter);
            ASSERT_EQ(ours.pixels.size(), pillow.pixels.size()) << file;
            // Only the largest difference is kept, so a bad picture gives one failure naming its
            // file and not one per byte.
            int worst = 0;
            for (std::size_t i = 0; i < ours.pixels.size(); ++i)
                worst = std::max(worst, std::abs(int{ours.pixels[i]} - int{pillow.pixels[i]}));
            EXPECT_LE(worst, 2) << file;
        }
}

TEST(ResampleTest, SameSizeIsACopyAndNearestPicksPixels) {
    const RgbImage page = testing::read_picture("page.ppm");
    for (FilterType filter : {FilterType::Nearest, FilterType::Triangle, FilterType::CatmullRom, FilterType::Gaussian,
                              FilterType::Lanczos3})
        EXPECT_EQ(resize(page, page.width, page.height, filter).pixels, page.pixels);
    // At double size, pixel (7, 9) comes from (7 / 2, 9 / 2) = (3, 4) in whole numbers.
    const RgbImage doubled = resize(page, page.width * 2, page.height * 2, FilterType::Nearest);
    EXPECT_EQ(std::vector<std::uint8_t>(doubled.pixel(7, 9), doubled.pixel(7, 9) + 3),
              std::vector<std::uint8_t>(page.pixel(3, 4), page.pixel(3, 4) + 3));
    // A flat picture stays flat under every filter, also the Gaussian.
    const RgbImage flat(40, 30, 90, 120, 150);
    for (FilterType filter : {FilterType::Gaussian, FilterType::Lanczos3})
        EXPECT_EQ(resize(flat, 17, 61, filter).pixels, RgbImage(17, 61, 90, 120, 150).pixels);
}

}  // namespace
}  // namespace ostrel::ocr
