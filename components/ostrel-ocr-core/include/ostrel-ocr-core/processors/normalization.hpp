#pragma once
// 8-bit RGB pictures into f32 input tensors: the normalisation step (value = byte × alpha + beta
// per output channel, not fused), its two constructors, the batch tensor, and the per-line body
// of the recogniser's batch.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// Planar (one plane per channel) or interleaved (three values per pixel).
enum class TensorLayout : std::uint8_t { CHW, HWC };
// Which source colour each output channel reads: R, G, B, or B, G, R.
enum class ColorOrder : std::uint8_t { RGB, BGR };

class NormalizeImage {
public:
    const std::array<float, 3>& alpha() const { return alpha_; }
    const std::array<float, 3>& beta() const { return beta_; }
    TensorLayout order() const { return order_; }
    ColorOrder color_order() const { return color_order_; }
    // "NormalizeImage { alpha: [..], beta: [..], order: CHW, color_order: RGB }"
    std::string debug() const;

private:
    friend std::expected<NormalizeImage, OcrError> validate_normalize_params(std::optional<float>,
                                                                             std::optional<std::vector<float>>,
                                                                             std::optional<std::vector<float>>,
                                                                             TensorLayout, ColorOrder);
    NormalizeImage(std::array<float, 3> alpha, std::array<float, 3> beta, TensorLayout order, ColorOrder color_order)
        : alpha_(alpha), beta_(beta), order_(order), color_order_(color_order) {}

    std::array<float, 3> alpha_;
    std::array<float, 3> beta_;
    TensorLayout order_;
    ColorOrder color_order_;
};

// Absent values default to scale 1/255, ImageNet mean and std; mean[c] and std[c] serve output
// channel c whatever the colour order. Failures are `ConfigError`.
std::expected<NormalizeImage, OcrError> validate_normalize_params(std::optional<float> scale,
                                                                  std::optional<std::vector<float>> mean,
                                                                  std::optional<std::vector<float>> std_dev,
                                                                  TensorLayout order, ColorOrder color_order);

// Mean and std given for R, G, B: with BGR they are reversed first, so each colour keeps its own.
std::expected<NormalizeImage, OcrError> new_normalize_image(std::optional<float> scale, std::vector<float> mean,
                                                            std::vector<float> std_dev, TensorLayout order,
                                                            ColorOrder color_order);

// Writes one picture into its block of 3 · width · height values.
void normalize_image_into(const NormalizeImage& step, const RgbImage& image, std::span<float> out);

// One tensor of pictures of one size: [N, 3, H, W] planar or [N, H, W, 3] interleaved; an empty
// batch gives [0, 0, 0, 0]. Pictures of other sizes, or with a zero side, are `InvalidInput`.
std::expected<Array, OcrError> normalize_batch_nchw(const NormalizeImage& step,
                                                    std::span<const RgbImage* const> images);
std::expected<Array, OcrError> normalize_batch_nchw(const NormalizeImage& step, std::span<const RgbImage> images);

// Converts every picture to 8-bit RGB (moving those that are) and builds the batch tensor.
std::expected<Array, OcrError> preprocess_batch_to_tensor(const NormalizeImage& step, std::vector<DynamicImage> images);

// One line of the recogniser's batch: resized to height H (width at most W) with the triangle
// filter and written as blue, green and red planes of H × W values in [-1, 1]; columns beyond the
// line's width keep the block's zeros.
void normalize_chunk_leaf(const RgbImage& line, std::span<float> out, std::uint32_t height, std::uint32_t width);

}  // namespace ostrel::ocr
