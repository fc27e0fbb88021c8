// Input tensors: the normalisation step's construction, batch tensors and the recogniser's line
// body against numpy's float32 results in every kernel build, and the kernels themselves.

#include "ostrel-ocr-core/processors/normalization.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/processors/simd.hpp"

#include "fixture_files.hpp"

namespace ostrel::ocr {
namespace {

using testing::read_f32;
using testing::read_picture;
using testing::same_bits;

// Builds normalisation steps, runs pictures through them and compares the tensors bit for bit with
// stored reference values, once for each kernel build that can be forced on the processor.
// make_step() throws when the parameters are refused, so a test with a bad setup fails at once
// instead of reading a missing result. The tests outside the fixture force no build and cover
// parameter checks, channel order, batch sizes, conversion of other picture types and the width of
// a recognition line.
NormalizeImage make_step(std::optional<float> scale, std::optional<std::vector<float>> mean,
                         std::optional<std::vector<float>> std_dev, TensorLayout order, ColorOrder colours) {
    auto step = validate_normalize_params(scale, std::move(mean), std::move(std_dev), order, colours);
    if (!step) throw std::runtime_error(format_ocr_error(step.error()));
    return *step;
}

// Every kernel build the processor has, each forced in turn.
class KernelBuildTest : public ::testing::TestWithParam<SimdBuild> {
protected:
    void SetUp() override {
        // simd_force_build reports false for a build the processor cannot run; the test is then
        // skipped, not failed.
        if (!simd_force_build(GetParam())) GTEST_SKIP() << "the processor lacks " << simd_build_name(GetParam());
    }
    // The forced build outlives the fixture object, so it is released here; otherwise later tests
    // would still run in the last build forced.
    void TearDown() override { simd_force_build(std::nullopt); }
};

TEST_P(KernelBuildTest, DetectorTensorsEqualNumpy) {
    const std::vector<RgbImage> pictures = {read_picture("det_0.ppm"), read_picture("det_1.ppm")};
    struct Case {
        NormalizeImage step;
        const char* expected;
        std::vector<std::size_t> shape;
    };
    // The cases cover the default parameters, a bare 1/255 scaling with blue first, and channels
    // stored last. The third goes through new_normalize_image, which reverses the lists for BGR,
    // so 0.406 becomes the mean of the blue channel.
    const Case cases[] = {
        {make_step({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB), "det_imagenet_chw_rgb.f32", {2, 3, 48, 64}},
        {make_step(1.0f / 255.0f, std::vector<float>{0, 0, 0}, std::vector<float>{1, 1, 1}, TensorLayout::CHW,
                   ColorOrder::BGR),
         "det_rectifier_chw_bgr.f32",
         {2, 3, 48, 64}},
        {*new_normalize_image({}, {0.485f, 0.456f, 0.406f}, {0.229f, 0.224f, 0.225f}, TensorLayout::HWC,
                              ColorOrder::BGR),
         "det_layout_hwc_bgr.f32",
         {2, 48, 64, 3}},
    };
    for (const auto& c : cases) {
        auto tensor = normalize_batch_nchw(c.step, std::span<const RgbImage>(pictures));
        ASSERT_TRUE(tensor.has_value()) << format_ocr_error(tensor.error());
        EXPECT_EQ(tensor->shape(), c.shape) << c.expected;
        // Bits are compared, not values within a tolerance, so a build that rounds one step
        // differently fails.
        EXPECT_TRUE(same_bits(tensor->values(), read_f32(c.expected))) << c.expected;
    }
}

TEST_P(KernelBuildTest, SerialAndParallelBatchesEqualNumpy) {
    std::vector<DynamicImage> ten;
    for (int i = 0; i < 10; ++i) ten.emplace_back(read_picture("batch_" + std::to_string(i) + ".ppm"));
    const std::vector<float> expected = read_f32("batch_imagenet_chw_rgb.f32");
    const NormalizeImage step = make_step({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB);
    // 4 pictures of 100 × 100 (120,000 values) stay on the caller; 10 (300,000) go to the pool.
    std::vector<DynamicImage> four(ten.begin(), ten.begin() + 4);
    auto serial = preprocess_batch_to_tensor(step, std::move(four));
    auto parallel = preprocess_batch_to_tensor(step, std::move(ten));
    ASSERT_TRUE(serial.has_value() && parallel.has_value());
    // Pictures lie one after another in the tensor, so the first four fill the first 4 × 3 × 100 ×
    // 100 = 120000 expected values.
    EXPECT_TRUE(same_bits(serial->values(), std::span(expected).first(4 * 3 * 100 * 100)));
    EXPECT_TRUE(same_bits(parallel->values(), expected));
}

TEST_P(KernelBuildTest, RecognitionLineEqualsNumpy) {
    const RgbImage line = read_picture("line.ppm");
    // Three planes of 48 × 320, zeroed first because the line may be narrower than the block.
    std::vector<float> block(3 * 48 * 320, 0.0f);
    normalize_chunk_leaf(line, block, 48, 320);
    EXPECT_TRUE(same_bits(block, read_f32("line_pm1_bgr.f32")));
}

TEST_P(KernelBuildTest, KernelValues) {
    const std::uint8_t bytes[] = {0, 1, 2, 255, 7, 8, 128, 9, 10};
    float pm1[3];
    // Three pixels of three bytes; channel 0 is 0, 255, 128. Mapped by v / 127.5 - 1 they give -1,
    // 1 and 0.0039.
    simd_channel_to_pm1(bytes, sizeof bytes, 0, pm1, 3);
    EXPECT_EQ(pm1[0], -1.0f);
    EXPECT_EQ(pm1[1], 1.0f);
    EXPECT_NEAR(pm1[2], 0.003922f, 1e-6f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float three[] = {nan, -3.0f, nan};
    // NaN is skipped rather than passed on, even as the first value; with no number left the
    // result is minus infinity, as for an empty row.
    EXPECT_EQ(simd_max_f32(three, 3), -3.0f);
    EXPECT_EQ(simd_max_f32(nullptr, 0), -inf);
    const float only_nan[] = {nan, nan, nan, nan, nan, nan, nan, nan, nan};
    EXPECT_EQ(simd_max_f32(only_nan, 9), -inf);
    // 1003 = 125 × 8 + 3, so a kernel working on eight floats at a time has a remainder to handle.
    std::vector<float> long_row(1003);
    for (std::size_t i = 0; i < long_row.size(); ++i) long_row[i] = i % 7 == 0 ? nan : std::sin(static_cast<float>(i));
    // The other numbers are sines, at most 1, and 517 is no multiple of 7, so 4 is the single
    // maximum among the NaNs.
    long_row[517] = 4.0f;
    EXPECT_EQ(simd_max_f32(long_row.data(), long_row.size()), 4.0f);

    float scaled[3];
    // Channel 2 is 2, 8, 10: halved and lowered by 1 it gives 0, 3, 4.
    simd_channel_scale_shift(bytes, sizeof bytes, 2, 0.5f, -1.0f, scaled, 3);
    EXPECT_EQ(scaled[0], 0.0f);
    EXPECT_EQ(scaled[1], 3.0f);
    EXPECT_EQ(scaled[2], 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Builds, KernelBuildTest,
                         ::testing::Values(SimdBuild::Baseline, SimdBuild::Sse4, SimdBuild::Avx2),
                         [](const auto& build) { return std::string(simd_build_name(build.param)); });

TEST(KernelDispatchTest, ShortSourceAborts) {
    // Three pixels need 9 bytes; channel 0 of the third sits at index 6, one past the end of these
    // 6.
    const std::uint8_t bytes[6] = {};
    float out[3];
    EXPECT_DEATH(simd_channel_to_pm1(bytes, sizeof bytes, 0, out, 3), "");
}

TEST(NormalizeImageTest, ConstructionChecksInOrder) {
    struct Case {
        std::optional<float> scale;
        std::optional<std::vector<float>> mean, std_dev;
        const char* text;
    };
    // The first case also has a mean of the wrong length, yet the scale is reported, because it is
    // checked first. The index in the std messages counts from 0.
    const Case cases[] = {
        {0.0f, std::vector<float>{1}, {}, "configuration: Scale must be greater than 0"},
        {-1.0f, {}, {}, "configuration: Scale must be greater than 0"},
        {{},
         std::vector<float>{1, 2},
         {},
         "configuration: Mean must have exactly 3 elements (3-channel normalization)"},
        {{}, {}, std::vector<float>{1}, "configuration: Std must have exactly 3 elements (3-channel normalization)"},
        {{},
         {},
         std::vector<float>{0.2f, 0.0f, 0.2f},
         "configuration: Standard deviation at index 1 must be greater than 0, got 0"},
        {{},
         {},
         std::vector<float>{0.2f, 0.2f, -0.5f},
         "configuration: Standard deviation at index 2 must be greater than 0, got -0.5"},
    };
    for (const auto& c : cases) {
        auto step = validate_normalize_params(c.scale, c.mean, c.std_dev, TensorLayout::CHW, ColorOrder::RGB);
        ASSERT_FALSE(step.has_value()) << c.text;
        EXPECT_EQ(format_ocr_error(step.error()), c.text);
    }
    // new_normalize_image reports both lengths in one message, unlike the separate texts above.
    auto short_mean = new_normalize_image({}, {0.1f, 0.2f}, {1, 1, 1}, TensorLayout::CHW, ColorOrder::RGB);
    ASSERT_FALSE(short_mean.has_value());
    EXPECT_EQ(format_ocr_error(short_mean.error()),
              "configuration: mean/std must have exactly 3 elements (got mean=2, std=3)");
}

TEST(NormalizeImageTest, DefaultsAndChannelOrder) {
    const NormalizeImage defaults = make_step({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB);
    // alpha is scale / std and beta is -mean / std: for the first channel 1 / (255 × 0.229) =
    // 0.017125 and -0.485 / 0.229 = -2.1179.
    const float alpha[] = {0.017125f, 0.017507f, 0.017429f};
    const float beta[] = {-2.117904f, -2.035714f, -1.804444f};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(defaults.alpha()[c], alpha[c], 1e-6f);
        EXPECT_NEAR(defaults.beta()[c], beta[c], 1e-6f);
    }
    // Lists given for R, G, B are reversed for blue first; the plain constructor keeps them.
    auto bgr = new_normalize_image({}, {0.1f, 0.2f, 0.3f}, {1, 1, 1}, TensorLayout::CHW, ColorOrder::BGR);
    ASSERT_TRUE(bgr.has_value());
    EXPECT_EQ(bgr->beta(), (std::array<float, 3>{-0.3f, -0.2f, -0.1f}));
    EXPECT_EQ(make_step({}, std::vector<float>{0.1f, 0.2f, 0.3f}, std::vector<float>{1, 1, 1}, TensorLayout::CHW,
                        ColorOrder::BGR)
                  .beta(),
              (std::array<float, 3>{-0.1f, -0.2f, -0.3f}));

    // Pure red, blue first: plane 0 and 1 hold only beta, plane 2 the red value.
    const NormalizeImage step = make_step({}, {}, {}, TensorLayout::CHW, ColorOrder::BGR);
    // Each plane of the 2 × 2 picture holds 4 values, so indices 0, 4 and 8 are the first values
    // of the three planes.
    const RgbImage red(2, 2, 255, 0, 0);
    std::vector<float> out(12);
    normalize_image_into(step, red, out);
    EXPECT_EQ(out[0], step.beta()[0]);
    EXPECT_EQ(out[4], step.beta()[1]);
    EXPECT_EQ(out[8], 255.0f * step.alpha()[2] + step.beta()[2]);
    EXPECT_TRUE(step.debug().starts_with("NormalizeImage { alpha: [")) << step.debug();
    EXPECT_TRUE(step.debug().ends_with("order: CHW, color_order: BGR }")) << step.debug();
}

TEST(NormalizeBatchTest, SizesOfTheBatch) {
    const NormalizeImage step = make_step({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB);
    // An empty batch is no error; it yields a tensor with four zero dimensions.
    auto empty = normalize_batch_nchw(step, std::span<const RgbImage>());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->shape(), (Dims{0, 0, 0, 0}));

    const std::vector<RgbImage> mixed = {RgbImage(100, 50), RgbImage(101, 50)};
    auto refused = normalize_batch_nchw(step, std::span<const RgbImage>(mixed));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_ocr_error(refused.error()),
              "invalid input: All images in batch must have the same dimensions. Image 0: 100x50, Image 1: 101x50");

    // Both pictures have the same size, so the size comparison passes and the zero width itself
    // must be refused.
    const std::vector<RgbImage> flat = {RgbImage(0, 5), RgbImage(0, 5)};
    auto zero = normalize_batch_nchw(step, std::span<const RgbImage>(flat));
    ASSERT_FALSE(zero.has_value());
    EXPECT_NE(zero.error().as<OcrError::InvalidInput>(), nullptr);
}

TEST(NormalizeBatchTest, GreyAndAlphaPicturesAreConvertedFirst) {
    // Scale 1, mean 0 and std 1 let the bytes through unchanged, so the output shows the
    // conversion alone: grey 7 is repeated three times, and an alpha of 0 is dropped without
    // darkening the colours.
    const NormalizeImage step = make_step(1.0f, std::vector<float>{0, 0, 0}, std::vector<float>{1, 1, 1},
                                          TensorLayout::HWC, ColorOrder::RGB);
    std::vector<DynamicImage> pictures;
    pictures.emplace_back(ColorType::L8, 1, 1, std::vector<std::uint8_t>{7});
    pictures.emplace_back(ColorType::Rgba8, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 0});
    auto tensor = preprocess_batch_to_tensor(step, std::move(pictures));
    ASSERT_TRUE(tensor.has_value());
    EXPECT_EQ(std::vector<float>(tensor->values().begin(), tensor->values().end()),
              (std::vector<float>{7, 7, 7, 1, 2, 3}));
}

TEST(NormalizeLineTest, WidthFollowsTheAspectUpToTheBlock) {
    struct Case {
        std::uint32_t width, height, resized;
    };
    // The width is scaled along with the height to 48: 100 × 48 / 32 = 150, while 2000 × 48 / 32 =
    // 3000 is limited to the block's 320.
    const Case cases[] = {{100, 32, 150}, {2000, 32, 320}, {96, 48, 96}};
    for (const auto& c : cases) {
        RgbImage line(c.width, c.height, 255, 255, 255);
        std::vector<float> block(3 * 48 * 320, 0.0f);
        normalize_chunk_leaf(line, block, 48, 320);
        for (std::size_t plane = 0; plane < 3; ++plane)
            for (std::size_t row = 0; row < 48; ++row) {
                const float* r = block.data() + (plane * 48 + row) * 320;
                // White maps to 1, so a 1 in the line's last column and the 0 just after it fix
                // the width exactly.
                ASSERT_EQ(r[c.resized - 1], 1.0f) << c.width;
                if (c.resized < 320) {
                    ASSERT_EQ(r[c.resized], 0.0f) << c.width;
                }
                ASSERT_EQ(r[319], c.resized == 320 ? 1.0f : 0.0f);
            }
    }
}

}  // namespace
}  // namespace ostrel::ocr
