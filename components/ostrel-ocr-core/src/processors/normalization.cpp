/*
 * Turns 8-bit RGB pictures into float tensors, computing value * alpha + beta for each channel.
 * The parameter builders check scale, mean and deviation once and fold them into alpha and beta,
 * so the pixel loops do no division. A batch flows from preprocess_batch_to_tensor, which converts
 * to RGB8, into normalize_batch_nchw, which checks the sizes, gives each picture its own block of
 * one buffer and wraps that buffer as a 4D array. normalize_chunk_leaf is a separate path that
 * resizes one line picture and writes it into a buffer owned by the caller.
 */
#include "ostrel-ocr-core/processors/normalization.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/processors/simd.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"

namespace ostrel::ocr {
namespace {

// Batches up to this many values stay on the calling thread.
constexpr std::size_t parallel_threshold = 0x40000;

std::string list_text(const std::array<float, 3>& values) {
    return fmt::format("[{}, {}, {}]", format_f32(values[0]), format_f32(values[1]), format_f32(values[2]));
}

}  // namespace

std::string NormalizeImage::debug() const {
    return fmt::format("NormalizeImage {{ alpha: {}, beta: {}, order: {}, color_order: {} }}", list_text(alpha_),
                       list_text(beta_), order_ == TensorLayout::CHW ? "CHW" : "HWC",
                       color_order_ == ColorOrder::RGB ? "RGB" : "BGR");
}

// Mean and deviation are taken in output channel order: element c goes with output channel c,
// whatever the colour order. Missing values fall back to the defaults below.
std::expected<NormalizeImage, OcrError> validate_normalize_params(std::optional<float> scale,
                                                                  std::optional<std::vector<float>> mean,
                                                                  std::optional<std::vector<float>> std_dev,
                                                                  TensorLayout order, ColorOrder color_order) {
    const float s = scale.value_or(1.0f / 255.0f);
    const std::vector<float> m = mean.value_or(std::vector<float>{0.485f, 0.456f, 0.406f});
    const std::vector<float> d = std_dev.value_or(std::vector<float>{0.229f, 0.224f, 0.225f});
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the deviation check below does the same.
    if (!(s > 0.0f)) return std::unexpected(OcrError::config("Scale must be greater than 0"));
    if (m.size() != 3)
        return std::unexpected(OcrError::config("Mean must have exactly 3 elements (3-channel normalization)"));
    if (d.size() != 3)
        return std::unexpected(OcrError::config("Std must have exactly 3 elements (3-channel normalization)"));
    for (std::size_t i = 0; i < 3; ++i)
        if (!(d[i] > 0.0f))
            return std::unexpected(OcrError::config(
                fmt::format("Standard deviation at index {} must be greater than 0, got {}", i, format_f32(d[i]))));
    std::array<float, 3> alpha{}, beta{};
    for (std::size_t i = 0; i < 3; ++i) {
        // (v * s - m) / d is rearranged to v * (s / d) - m / d. With the defaults, channel 0 gets
        // alpha of about 0.01712 and beta of about -2.118, so a byte of 255 becomes about 2.249,
        // the same as (1 - 0.485) / 0.229.
        alpha[i] = s / d[i];
        beta[i] = -m[i] / d[i];
    }
    return NormalizeImage(alpha, beta, order, color_order);
}

// Takes mean and deviation in red, green, blue order and brings them into output order before
// handing them on.
std::expected<NormalizeImage, OcrError> new_normalize_image(std::optional<float> scale, std::vector<float> mean,
                                                            std::vector<float> std_dev, TensorLayout order,
                                                            ColorOrder color_order) {
    // The lengths must be checked before the swaps, which index element 2.
    if (mean.size() != 3 || std_dev.size() != 3)
        return std::unexpected(OcrError::config(
            fmt::format("mean/std must have exactly 3 elements (got mean={}, std={})", mean.size(), std_dev.size())));
    // Blue becomes output channel 0 here, so its statistics move from index 2 to index 0; green
    // stays in the middle.
    if (color_order == ColorOrder::BGR) {
        std::swap(mean[0], mean[2]);
        std::swap(std_dev[0], std_dev[2]);
    }
    return validate_normalize_params(scale, std::move(mean), std::move(std_dev), order, color_order);
}

// Writes width * height * 3 floats to the front of out, which may be longer; a buffer that is too
// short on either side ends the process.
void normalize_image_into(const NormalizeImage& step, const RgbImage& image, std::span<float> out) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (out.size() < pixels * 3 || image.pixels.size() < pixels * 3) std::abort();
    const std::size_t first = step.color_order() == ColorOrder::BGR ? 2 : 0;
    // source[c] is the byte within an RGB pixel that feeds output channel c: {0, 1, 2} for RGB and
    // {2, 1, 0} for BGR. Alpha and beta are indexed by c, not by source[c].
    const std::size_t source[3] = {first, 1, 2 - first};
    const auto& alpha = step.alpha();
    const auto& beta = step.beta();
    const std::uint8_t* src = image.pixels.data();
    if (step.order() == TensorLayout::CHW) {
        // Planar output: channel c fills its own run of pixels floats, starting at c * pixels.
        for (std::size_t c = 0; c < 3; ++c)
            simd_channel_scale_shift(src, image.pixels.size(), source[c], alpha[c], beta[c], out.data() + c * pixels,
                                     pixels);
        return;
    }
    // Interleaved output: the three channels of a pixel stay side by side, so the planar kernel
    // does not fit and a plain loop is used.
    for (std::size_t p = 0; p < pixels; ++p)
        for (std::size_t c = 0; c < 3; ++c)
            out[p * 3 + c] = static_cast<float>(src[p * 3 + source[c]]) * alpha[c] + beta[c];
}

std::expected<Array, OcrError> normalize_batch_nchw(const NormalizeImage& step,
                                                    std::span<const RgbImage* const> images) {
    // An empty batch is not an error. Returning here also keeps images[0] below from being read
    // when there is none.
    if (images.empty()) return new_zeroed_array4({0, 0, 0, 0});
    const std::uint32_t width = images[0]->width;
    const std::uint32_t height = images[0]->height;
    // Every picture is checked before memory is taken. The zero-side test comes first, so an empty
    // picture is reported as such and not as a size mismatch.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const RgbImage& image = *images[i];
        if (image.width == 0 || image.height == 0)
            return std::unexpected(
                OcrError::invalid_input(fmt::format("Image {} has a zero side: {}x{}", i, image.width, image.height)));
        if (image.width != width || image.height != height)
            return std::unexpected(OcrError::invalid_input(
                fmt::format("All images in batch must have the same dimensions. Image 0: {}x{}, Image {}: {}x{}", width,
                            height, i, image.width, image.height)));
    }
    // A tensor whose byte size does not fit a machine word cannot be made: that ends the process.
    std::size_t block = 0, total = 0, bytes = 0;
    // block counts the floats of one picture and total those of the batch; bytes exists only for
    // the overflow check. Eight pictures of 224x224 give a block of 150528 and a total of 1204224
    // floats.
    if (__builtin_mul_overflow(std::size_t{3} * width, height, &block) ||
        __builtin_mul_overflow(block, images.size(), &total) || __builtin_mul_overflow(total, sizeof(float), &bytes))
        std::abort();
    std::vector<float> values(total, 0.0f);
    // Picture k writes only to its own block, so calls for different k can run at the same time
    // without a lock.
    auto fill = [&](std::size_t k) {
        normalize_image_into(step, *images[k], std::span(values).subspan(k * block, block));
    };
    // A single picture has nothing to share out. One 224x224 picture has 150528 values and two
    // have 301056, so a pair already passes the threshold of 262144 and runs in parallel.
    if (images.size() == 1 || values.size() <= parallel_threshold) {
        for (std::size_t k = 0; k < images.size(); ++k) fill(k);
    } else {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, images.size()), [&](const auto& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) fill(k);
        });
    }
    const std::size_t n = images.size();
    // The shape must match the layout written by normalize_image_into. Despite the method's name,
    // HWC gives {n, height, width, 3}.
    const std::array<std::size_t, 4> dims = step.order() == TensorLayout::CHW
                                                ? std::array<std::size_t, 4>{n, 3, height, width}
                                                : std::array<std::size_t, 4>{n, height, width, 3};
    auto tensor = check_array4_shape(dims, std::move(values));
    if (!tensor)
        return std::unexpected(tensor_creation_error("Failed to create batch normalization tensor", tensor.error()));
    return std::move(*tensor);
}

std::expected<Array, OcrError> normalize_batch_nchw(const NormalizeImage& step, std::span<const RgbImage> images) {
    // Only addresses are gathered and no pixels are copied; the pictures stay with the caller for
    // the whole call.
    std::vector<const RgbImage*> pointers;
    pointers.reserve(images.size());
    for (const auto& image : images) pointers.push_back(&image);
    return normalize_batch_nchw(step, std::span<const RgbImage* const>(pointers));
}

std::expected<Array, OcrError> preprocess_batch_to_tensor(const NormalizeImage& step,
                                                          std::vector<DynamicImage> images) {
    std::vector<RgbImage> rgb;
    rgb.reserve(images.size());
    // The input vector is owned here, so each picture is given up to its conversion.
    for (auto& image : images) rgb.push_back(std::move(image).into_rgb8());
    return normalize_batch_nchw(step, std::span<const RgbImage>(rgb));
}

// Fits a line picture to the given height and writes three planes of height * width floats.
// Columns to the right of the resized picture are not written, so whatever out held there stays.
void normalize_chunk_leaf(const RgbImage& line, std::span<float> out, std::uint32_t height, std::uint32_t width) {
    const std::size_t plane = static_cast<std::size_t>(height) * width;
    if (out.size() < plane * 3) std::abort();
    const float aspect = static_cast<float>(line.width) / static_cast<float>(line.height);
    // The width follows the aspect ratio, rounded up and capped. With height 48 and width 320, a
    // 100x25 line becomes 192 wide, while a 1000x25 line would need 1920 and is squeezed to 320.
    const std::uint32_t new_width = std::min(
        width, saturating_cast<std::uint32_t>(std::ceil(aspect * static_cast<float>(height))));
    if (new_width == 0) return;
    const RgbImage resized = resize(line, new_width, height, FilterType::Triangle);
    const std::size_t row_bytes = static_cast<std::size_t>(new_width) * 3;
    // The recogniser reads blue, green, red.
    const std::size_t colour_of_plane[3] = {2, 1, 0};
    // Rows in out are width floats apart, not new_width. With height 48 and width 320, row 2 of
    // plane 1 starts at (48 + 2) * 320 = 16000. Each call gets one source row, so the kernel's
    // length check covers just that row.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::uint32_t r = 0; r < height; ++r)
            simd_channel_to_pm1(resized.pixels.data() + r * row_bytes, row_bytes, colour_of_plane[p],
                                out.data() + (p * height + r) * width, new_width);
}

}  // namespace ostrel::ocr
