// The layout detectors' pre-processing presets and the check of the scale-aware settings.

#include "ostrel-ocr-core/models/layout_preprocess.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace ostrel::ocr {
namespace {

// Pins the values of the pre-processing presets, then the helper that changes a preset's input
// size, then the order in which a configuration's faults are reported. The refused cases start
// from a preset, alter one or two fields and compare the full error text, so both the wording and
// the precedence are fixed. The last loop holds unusual values that are still accepted.
TEST(LayoutPreprocess, PresetsPerFamily) {
    const auto pp = pp_doclayout_preprocess_preset();
    EXPECT_EQ(pp.image_shape, (std::array<std::uint32_t, 2>{800, 800}));
    EXPECT_EQ(pp.limit_side_len, 800u);
    // About 1/255, which brings bytes into 0 … 1; the comparison is exact, so this very float is
    // expected.
    EXPECT_EQ(pp.scale, 0.003921569f);
    EXPECT_EQ(pp.mean, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(pp.std, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(pp.resize_filter, FilterType::CatmullRom);
    EXPECT_EQ(pp.color_order, ColorOrder::RGB);
    EXPECT_FALSE(pp.keep_ratio);

    const auto pico = picodet_preprocess_preset();
    EXPECT_EQ(pico.image_shape, (std::array<std::uint32_t, 2>{800, 608}));
    EXPECT_EQ(pico.mean, (std::vector<float>{0.485f, 0.456f, 0.406f}));
    EXPECT_EQ(pico.std, (std::vector<float>{0.229f, 0.224f, 0.225f}));
    EXPECT_EQ(pico.resize_filter, FilterType::Lanczos3);
    EXPECT_EQ(pico.color_order, ColorOrder::BGR);

    const auto rt = rtdetr_preprocess_preset();
    EXPECT_EQ(rt.image_shape, (std::array<std::uint32_t, 2>{640, 640}));
    EXPECT_EQ(rt.limit_side_len, 640u);

    const auto classifier = imagenet_normalize_config();
    EXPECT_EQ(classifier.resize_short, 256u);
    EXPECT_EQ(classifier.input_size, (std::array<std::uint32_t, 2>{224, 224}));
    EXPECT_EQ(classifier.filter, FilterType::Triangle);
}

TEST(LayoutPreprocess, InputSizeSetsShapeAndSideLimit) {
    const auto wide = with_input_size(picodet_preprocess_preset(), 600, 1000);
    EXPECT_EQ(wide.image_shape, (std::array<std::uint32_t, 2>{600, 1000}));
    // The side limit follows the larger of the two sides: 1000 out of 600 and 1000.
    EXPECT_EQ(wide.limit_side_len, 1000u);
    // Without a configuration the picodet preset is the base.
    const auto none = with_input_size(std::nullopt, 480, 480);
    EXPECT_EQ(none.mean, picodet_preprocess_preset().mean);
    EXPECT_EQ(none.limit_side_len, 480u);
    EXPECT_EQ(with_input_size(pp_doclayout_preprocess_preset(), 640, 640).resize_filter, FilterType::CatmullRom);
}

TEST(LayoutPreprocess, ChecksInOrder) {
    auto with = [](auto change) {
        auto config = pp_doclayout_preprocess_preset();
        change(config);
        return config;
    };
    using C = ScaleAwareDetectorPreprocessConfig;
    const float nan = std::nanf("");
    struct Case {
        C config;
        std::string_view message;
    };
    const Case cases[] = {
        {with([](C& c) {
             c.image_shape = {0, 608};
         }),
         "ScaleAwareDetectorPreprocessConfig: image dimensions must be positive, got 0x608"},
        {with([](C& c) {
             c.image_shape = {32769, 10};
         }),
         "ScaleAwareDetectorPreprocessConfig: image dimensions exceed maximum of 32768x32768, got 32769x10"},
        {with([](C& c) { c.limit_side_len = 0; }), "Parameter 'limit_side_len' must be positive, got: 0"},
        {with([](C& c) {
             // Two faults at once show the order: the side limit is checked before the scale.
             c.scale = -1;
             c.limit_side_len = 0;
         }),
         "Parameter 'limit_side_len' must be positive, got: 0"},
        {with([](C& c) { c.scale = -1; }), "Parameter 'scale' must be positive, got: -1"},
        {with([](C& c) {
             // The empty std would also mismatch the three means, yet the scale is reported first.
             c.scale = 0;
             c.std = {};
         }),
         "Parameter 'scale' must be positive, got: 0"},
        {with([](C& c) {
             c.std = {0.2f, 0.2f};
         }),
         "Length mismatch: mean has 3 elements, but std has 2 elements"},
        {with([](C& c) {
             // Both lists are emptied so that the length check passes (0 = 0) and the check for an
             // empty mean is reached.
             c.mean = {};
             c.std = {};
         }),
         "Parameter 'mean' cannot be empty"},
        {with([](C& c) {
             c.std = {0.2f, 0.0f, 0.2f};
         }),
         "Parameter 'std[1]' must be positive, got: 0"},
        {with([](C& c) {
             c.std = {0.2f, 0.2f, -0.5f};
         }),
         "Parameter 'std[2]' must be positive, got: -0.5"},
    };
    for (const auto& c : cases) {
        auto checked = validate_scale_aware_preprocess(c.config);
        // Reading error() needs a failed result, so a success must end the test here.
        ASSERT_FALSE(checked.has_value()) << c.message;
        EXPECT_EQ(format_ocr_error(checked.error()), "invalid input: " + std::string(c.message));
    }
    // 32768 is the largest side allowed, one less than the refused 32769, and a negative mean is
    // valid. NaN passes too, as it does not compare as less than or equal to 0.
    for (const C& fine : {with([](C& c) {
                              c.image_shape = {32768, 32768};
                          }),
                          with([](C& c) {
                              c.mean = {-100, 0, 0};
                          }),
                          with([&](C& c) {
                              c.scale = nan;
                              c.std = {nan, 1, 1};
                          })})
        EXPECT_TRUE(validate_scale_aware_preprocess(fine).has_value());
}

}  // namespace
}  // namespace ostrel::ocr
