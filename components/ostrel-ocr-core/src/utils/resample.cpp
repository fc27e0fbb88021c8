/*
 * Resizes interleaved 8-bit pictures with a choice of filters. The weights of each axis are worked
 * out once; every destination row is then built by a vertical pass over source rows into a float
 * row, and a horizontal pass over that. Keeping the middle step in floats means that values are
 * rounded only once. Destination rows do not depend on one another, so they are filled in
 * parallel.
 */
#include "ostrel-ocr-core/utils/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include <tbb/parallel_for.h>

namespace ostrel::ocr {
namespace {

// The weight takes a distance in source pixels when enlarging and in destination pixels when
// shrinking; support is the distance up to which neighbours are gathered.
struct Kernel {
    float support;
    float (*weight)(float x);
};

float sinc(float x) {
    // The limit at zero, where the division would give NaN.
    if (x == 0.0f) return 1.0f;
    const float a = x * std::numbers::pi_v<float>;
    return std::sin(a) / a;
}

float triangle(float x) { return std::max(0.0f, 1.0f - std::fabs(x)); }

// Cubic convolution with B = 0, C = 0.5.
float catmull_rom(float x) {
    const float a = std::fabs(x);
    if (a < 1.0f) return (1.5f * a - 2.5f) * a * a + 1.0f;
    if (a < 2.0f) return ((-0.5f * a + 2.5f) * a - 4.0f) * a + 2.0f;
    return 0.0f;
}

// Normal density with a standard deviation of half a pixel.
float gaussian(float x) {
    constexpr float sigma = 0.5f;
    return std::exp(-x * x / (2.0f * sigma * sigma)) / std::sqrt(2.0f * std::numbers::pi_v<float> * sigma * sigma);
}

float lanczos3(float x) { return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

Kernel kernel_of(FilterType filter) {
    switch (filter) {
        case FilterType::Triangle: return {1.0f, triangle};
        case FilterType::CatmullRom: return {2.0f, catmull_rom};
        case FilterType::Gaussian: return {3.0f, gaussian};
        case FilterType::Lanczos3: return {3.0f, lanczos3};
        // Has no weight function: axis_weights deals with Nearest before it asks for a kernel, so
        // the null pointer is not called.
        case FilterType::Nearest: break;
    }
    return {0.0f, nullptr};
}

// The source span and normalised weights of every destination position along one axis.
struct AxisWeights {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;  // `taps` per position, the first `count` of them used
    std::uint32_t taps = 0;
};

// Both lengths must be above zero, which resample checks first; the ratio and in - 1 depend on it.
AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, FilterType filter) {
    AxisWeights axis;
    axis.start.resize(out);
    axis.count.resize(out);
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    if (filter == FilterType::Nearest) {
        axis.taps = 1;
        axis.weights.assign(out, 1.0f);
        for (std::uint32_t o = 0; o < out; ++o) {
            // The centre of the destination pixel in source coordinates: going from 4 to 2, the
            // centres are 1 and 3, which pick source pixels 1 and 3.
            const float centre = (static_cast<float>(o) + 0.5f) * ratio;
            axis.start[o] = std::min(in - 1, static_cast<std::uint32_t>(centre));
            axis.count[o] = 1;
        }
        return axis;
    }
    const Kernel kernel = kernel_of(filter);
    // Shrinking widens the kernel so that the source pixels between two centres still count;
    // enlarging keeps its natural width.
    const float scale = std::max(ratio, 1.0f);
    const float support = kernel.support * scale;
    // Room for the widest span from floor to ceiling: going from 8 to 2 with Triangle, the support
    // is 4 and the taps are 10.
    axis.taps = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 2;
    axis.weights.assign(static_cast<std::size_t>(out) * axis.taps, 0.0f);
    for (std::uint32_t o = 0; o < out; ++o) {
        // Going from 4 to 2 with Triangle, position 0 has centre 1 and support 2, so the span -1
        // to 3 is cut to 0 to 3. The raw weights 0.75, 0.75 and 0.25 become 3/7, 3/7 and 1/7.
        const float centre = (static_cast<float>(o) + 0.5f) * ratio;
        const auto left = static_cast<std::int64_t>(std::floor(centre - support));
        const auto right = static_cast<std::int64_t>(std::ceil(centre + support));
        const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, in - 1));
        // The lower bound of first + 1 keeps at least one source pixel in the span.
        const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(right, first + 1, in));
        const std::uint32_t n = std::min(last - first, axis.taps);
        float* w = axis.weights.data() + static_cast<std::size_t>(o) * axis.taps;
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < n; ++k) {
            const float x = (static_cast<float>(first + k) + 0.5f - centre) / scale;
            w[k] = kernel.weight(x);
            sum += w[k];
        }
        // Weights that add up to 1 keep flat areas at their brightness, even at the borders where
        // part of the kernel is cut off.
        if (sum != 0.0f)
            for (std::uint32_t k = 0; k < n; ++k) w[k] /= sum;
        axis.start[o] = first;
        axis.count[o] = n;
    }
    return axis;
}

std::uint8_t to_byte(float v) {
    // Written as a negation so that NaN also gives 0. Negative filter lobes can carry sums outside
    // 0 to 255, hence both limits.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace

// The span must hold width x height x channels bytes. An empty source gives a result filled with
// zeros.
std::vector<std::uint8_t> resample(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t channels, std::uint32_t new_width, std::uint32_t new_height,
                                   FilterType filter) {
    const std::size_t out_row = static_cast<std::size_t>(new_width) * channels;
    std::vector<std::uint8_t> out(out_row * new_height, 0);
    if (width == 0 || height == 0 || out.empty()) return out;
    // An unchanged size returns a plain copy whatever the filter, so Gaussian does not blur here.
    if (width == new_width && height == new_height) return std::vector<std::uint8_t>(pixels.begin(), pixels.end());

    const AxisWeights rows = axis_weights(height, new_height, filter);
    const AxisWeights cols = axis_weights(width, new_width, filter);
    const std::size_t in_row = static_cast<std::size_t>(width) * channels;

    // Each destination row: the vertical filter into one f32 row of source width, then the
    // horizontal filter into the destination.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, new_height), [&](const auto& range) {
        // Each task has its own row buffer and reuses it for the rows of its range.
        std::vector<float> column_pass(in_row);
        for (std::uint32_t y = range.begin(); y != range.end(); ++y) {
            std::fill(column_pass.begin(), column_pass.end(), 0.0f);
            const float* wy = rows.weights.data() + static_cast<std::size_t>(y) * rows.taps;
            for (std::uint32_t k = 0; k < rows.count[y]; ++k) {
                const std::uint8_t* src = pixels.data() + (rows.start[y] + k) * in_row;
                const float w = wy[k];
                for (std::size_t i = 0; i < in_row; ++i) column_pass[i] += w * static_cast<float>(src[i]);
            }
            std::uint8_t* dst = out.data() + y * out_row;
            for (std::uint32_t x = 0; x < new_width; ++x) {
                const float* wx = cols.weights.data() + static_cast<std::size_t>(x) * cols.taps;
                // The start counts pixels while the buffer holds samples, hence the factor;
                // stepping by channels below stays on one channel.
                const float* src = column_pass.data() + static_cast<std::size_t>(cols.start[x]) * channels;
                for (std::uint32_t c = 0; c < channels; ++c) {
                    float acc = 0.0f;
                    for (std::uint32_t k = 0; k < cols.count[x]; ++k) acc += wx[k] * src[k * channels + c];
                    dst[static_cast<std::size_t>(x) * channels + c] = to_byte(acc);
                }
            }
        }
    });
    return out;
}

RgbImage resize(const RgbImage& image, std::uint32_t new_width, std::uint32_t new_height, FilterType filter) {
    return RgbImage(new_width, new_height,
                    resample(image.pixels, image.width, image.height, 3, new_width, new_height, filter));
}

// Keeps the colour type; alpha is filtered like any other channel.
DynamicImage resize(const DynamicImage& image, std::uint32_t new_width, std::uint32_t new_height, FilterType filter) {
    const std::uint32_t channels = channel_count(image.color_type());
    return DynamicImage(
        image.color_type(), new_width, new_height,
        resample(image.pixels(), image.width(), image.height(), channels, new_width, new_height, filter));
}

}  // namespace ostrel::ocr
