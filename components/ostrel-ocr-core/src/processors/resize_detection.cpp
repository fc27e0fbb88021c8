/*
 * Resizes pictures to the input size a text detector rule asks for and records, for each one, its
 * original size and the ratios applied. Both entry points go through resize_batch, which refuses
 * zero sides and then maps the pictures in parallel. For each picture a very small one is first
 * padded, target_size picks the new size from the rule's variant, and the resize runs only if the
 * size changes. One entry point consumes its pictures, while the other reads shared ones and
 * leaves them untouched.
 */
#include "ostrel-ocr-core/processors/resize_detection.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/parallel.hpp"

#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

using detail::Overloaded;
using Size = std::pair<std::uint32_t, std::uint32_t>;  // width, height

// Values given for a single call. Each one that is set wins over the rule's own value; only Type0
// rules read them.
struct Overrides {
    std::optional<std::uint32_t> limit_side_len;
    std::optional<LimitType> limit_type;
    std::optional<std::uint32_t> max_side_limit;
};

std::uint32_t to_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The nearest multiple of 32, halves upwards, at least 32.
std::uint32_t round_to_32(std::uint32_t x) {
    // The sum is made in 64 bits so that it cannot wrap. 47 gives 32, 48 gives 64, and 15 would
    // give 0 and is lifted to 32.
    return std::max<std::uint32_t>(32, to_u32((std::uint64_t{x} + 16) & ~std::uint64_t{31}));
}

// Goes up to the next multiple, also in 64 bits: 129 with 128 gives 256, an exact multiple stays,
// and 0 stays 0. The multiple must not be zero.
std::uint32_t round_up_to(std::uint32_t x, std::uint32_t multiple) {
    return to_u32((std::uint64_t{x} + multiple - 1) / multiple * multiple);
}

std::uint32_t scaled(std::uint32_t side, float ratio) {
    return saturating_cast<std::uint32_t>(static_cast<float>(side) * ratio);
}

// Picks a ratio from the side limit, shrinks again if the longer side passes the upper bound, and
// rounds both sides to 32 at the end. The bound therefore applies to the size before rounding.
Size limit_side_size(std::uint32_t w, std::uint32_t h, const DetResizeForTest& rule, const Overrides& overrides) {
    const auto limit = static_cast<float>(overrides.limit_side_len.value_or(rule.limit_side_len.value_or(960)));
    const LimitType type = overrides.limit_type.value_or(rule.limit_type.value_or(LimitType::Min));
    const std::uint32_t bound = overrides.max_side_limit.value_or(rule.max_side_limit);
    const auto shorter = static_cast<float>(std::min(w, h));
    const auto longer = static_cast<float>(std::max(w, h));
    float ratio = 1.0f;
    // Min only enlarges, Max only shrinks, and ResizeLong does either to bring the longer side to
    // the limit. Under Min with 960, a 1000x500 picture gets a ratio of 1.92 and ends at 1920x960.
    switch (type) {
        case LimitType::Min: ratio = shorter < limit ? limit / shorter : 1.0f; break;
        case LimitType::Max: ratio = longer > limit ? limit / longer : 1.0f; break;
        case LimitType::ResizeLong: ratio = limit / longer; break;
    }
    std::uint32_t nh = scaled(h, ratio), nw = scaled(w, ratio);
    if (std::max(nw, nh) > bound) {
        emit_diagnostic(
            DiagnosticLevel::Warn,
            fmt::format("Resized image size ({}x{}) exceeds max_side_limit of {}. Resizing to fit within limit.", nh,
                        nw, bound));
        // One factor serves both sides, so the shape of the picture is kept up to rounding.
        const float shrink = static_cast<float>(bound) / static_cast<float>(std::max(nw, nh));
        nh = scaled(nh, shrink);
        nw = scaled(nw, shrink);
    }
    return {round_to_32(nw), round_to_32(nh)};
}

// The result is width first, while the shapes stored in the rules put height before width. Both
// sides must be nonzero because they are used as divisors; resize_batch sees to that.
Size target_size(std::uint32_t w, std::uint32_t h, const DetResizeForTest& rule, const Overrides& overrides) {
    return std::visit(Overloaded{
                          [&](const DetResizeForTest::Type0&) { return limit_side_size(w, h, rule, overrides); },
                          [&](const DetResizeForTest::Type1& t) {
                              const std::uint32_t nh = t.image_shape[0];
                              // With keep_ratio the height is taken as given and the width
                              // follows. For a height of 736, a 1000x600 picture gives 736000 /
                              // 600 = 1226, rounded up to 1248.
                              const std::uint32_t nw = t.keep_ratio ? round_up_to(to_u32(std::uint64_t{w} * nh / h), 32)
                                                                    : t.image_shape[1];
                              return Size{nw, nh};
                          },
                          [&](const DetResizeForTest::Type2& t) {
                              // Scales the longer side to resize_long, then rounds both sides up
                              // to 128. With 960, a 1000x500 picture becomes 960x480 and then
                              // 1024x512.
                              const float ratio = static_cast<float>(t.resize_long) /
                                                  static_cast<float>(std::max(w, h));
                              return Size{round_up_to(scaled(w, ratio), 128), round_up_to(scaled(h, ratio), 128)};
                          },
                          [&](const DetResizeForTest::Type3& t) {
                              // Element 0 is not used; height is element 1 and width element 2,
                              // and the aspect ratio is not kept.
                              return Size{t.input_shape[2], t.input_shape[1]};
                          },
                      },
                      rule.resize_type);
}

// The picture in the top-left corner of a black RGB canvas of at least 32 × 32; transparent
// pixels are blended over the black.
DynamicImage pad_small(const DynamicImage& image) {
    const std::uint32_t w = image.width(), h = image.height();
    RgbImage canvas(std::max<std::uint32_t>(32, w), std::max<std::uint32_t>(32, h));
    const std::uint32_t channels = channel_count(image.color_type());
    const bool has_alpha = image.color_type() == ColorType::La8 || image.color_type() == ColorType::Rgba8;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* src = image.pixels().data() + (static_cast<std::size_t>(y) * w + x) * channels;
            // One or two channels mean grey, with or without alpha, so the single grey value is
            // repeated for red, green and blue.
            const bool grey = channels <= 2;
            const std::uint8_t rgb[3] = {src[0], grey ? src[0] : src[1], grey ? src[0] : src[2]};
            const unsigned alpha = has_alpha ? src[channels - 1] : 255;
            std::uint8_t* dst = canvas.pixel(x, y);
            // Adding 127 rounds to the nearest value instead of down: 201 at alpha 100 is 78.8 and
            // gives 79. At alpha 255 the value comes through unchanged.
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((rgb[c] * alpha + 127) / 255);
        }
    return DynamicImage(std::move(canvas));
}

std::pair<DynamicImage, ResizeRecord> resize_one(DynamicImage image, const DetResizeForTest& rule,
                                                 const Overrides& overrides) {
    // Read before the padding, so the record holds the size of the picture as it came in.
    const auto source_h = static_cast<float>(image.height());
    const auto source_w = static_cast<float>(image.width());
    // The test is on the sum of the sides: 40x20 is padded to 40x32, while 10x60 is left alone.
    if (image.width() + std::uint64_t{image.height()} < 64) image = pad_small(image);
    const std::uint32_t w = image.width(), h = image.height();
    const auto [nw, nh] = target_size(w, h, rule, overrides);
    // An unchanged size skips the resize and hands the picture on with ratios of 1.
    if (nw == w && nh == h) return {std::move(image), ResizeRecord{source_h, source_w, 1.0f, 1.0f}};
    DynamicImage resized = resize(image, nw, nh, rule.filter);
    // The ratios relate to the padded size, not to the source size in the record. A 40x20 picture
    // padded to 40x32 and resized to 1216x960 has a height ratio of 960 / 32 = 30.
    const float ratio_h = static_cast<float>(nh) / static_cast<float>(h);
    const float ratio_w = static_cast<float>(nw) / static_cast<float>(w);
    return {std::move(resized), ResizeRecord{source_h, source_w, ratio_h, ratio_w}};
}

// resize_one of a picture the caller keeps: the resize reads it where it lies.
std::pair<DynamicImage, ResizeRecord> resize_kept_one(const RgbImage& image, const DetResizeForTest& rule) {
    // Padding needs a picture of its own, so a small one is copied and takes the usual path. This
    // limit has to stay the same as the one in resize_one.
    if (image.width + std::uint64_t{image.height} < 64) return resize_one(DynamicImage(RgbImage(image)), rule, {});
    const auto [nw, nh] = target_size(image.width, image.height, rule, {});
    // The result must own its pixels, so a copy is needed even when the size stays the same.
    if (nw == image.width && nh == image.height) return resize_one(DynamicImage(RgbImage(image)), rule, {});
    const auto source_h = static_cast<float>(image.height);
    const auto source_w = static_cast<float>(image.width);
    DynamicImage resized(resize(image, nw, nh, rule.filter));
    return {std::move(resized),
            ResizeRecord{source_h, source_w, static_cast<float>(nh) / source_h, static_cast<float>(nw) / source_w}};
}

// Results in input order, after a check that no picture has a zero side.
template <class Pictures, class Side, class ResizeOne>
std::expected<DetectionResizeResult, OcrError> resize_batch(Pictures& images, Side sides, ResizeOne one) {
    // All sizes are checked before any work starts, so a bad picture fails the whole batch and the
    // divisions further on never see a zero side.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto [width, height] = sides(images[i]);
        if (width == 0 || height == 0)
            return std::unexpected(
                OcrError::invalid_input(fmt::format("Image {} has a zero side: {}x{}", i, width, height)));
    }
    // Calls may overlap, so one must touch nothing shared except for reading; each call gets a
    // different picture.
    auto resized = parallel_map_indexed(images.size(), [&](std::size_t i) { return one(images[i]); });
    DetectionResizeResult result;
    result.images.reserve(resized.size());
    result.records.reserve(resized.size());
    // Both lists are filled in step, so images[i] and records[i] belong together.
    for (auto& [image, record] : resized) {
        result.images.push_back(std::move(image));
        result.records.push_back(record);
    }
    return result;
}

const char* filter_name(FilterType filter) {
    switch (filter) {
        case FilterType::Nearest: return "Nearest";
        case FilterType::Triangle: return "Triangle";
        case FilterType::CatmullRom: return "CatmullRom";
        case FilterType::Gaussian: return "Gaussian";
        case FilterType::Lanczos3: return "Lanczos3";
    }
    return "Triangle";
}

}  // namespace

std::string DetResizeForTest::debug() const {
    // These tables are indexed by the variant's position and the enum's value, so their order must
    // follow the declarations.
    const char* types[] = {"Type0", "Type1", "Type2", "Type3"};
    const char* limits[] = {"Min", "Max", "ResizeLong"};
    return fmt::format(
        "DetResizeForTest {{ resize_type: {}, limit_side_len: {}, limit_type: {}, max_side_limit: {}, filter: {} }}",
        types[resize_type.index()], limit_side_len ? std::to_string(*limit_side_len) : "None",
        limit_type ? limits[static_cast<int>(*limit_type)] : "None", max_side_limit, filter_name(filter));
}

std::expected<DetectionResizeResult, OcrError> resize_images_for_detection(
    std::vector<DynamicImage> images, const DetResizeForTest& rule, std::optional<std::uint32_t> limit_side_len,
    std::optional<LimitType> limit_type, std::optional<std::uint32_t> max_side_limit) {
    // Lives until resize_batch returns, which is why the callback can hold it by reference.
    const Overrides overrides{limit_side_len, limit_type, max_side_limit};
    return resize_batch(
        images,
        [](const DynamicImage& image) {
            return std::pair{image.width(), image.height()};
        },
        [&](DynamicImage& image) { return resize_one(std::move(image), rule, overrides); });
}

// Takes no overrides, so the rule's own limits apply. The pointers are followed without a check
// and must not be null.
std::expected<DetectionResizeResult, OcrError> resize_kept_images_for_detection(std::span<const SharedRgbImage> images,
                                                                                const DetResizeForTest& rule) {
    return resize_batch(
        images,
        [](const SharedRgbImage& image) {
            return std::pair{image->width, image->height};
        },
        [&](const SharedRgbImage& image) { return resize_kept_one(*image, rule); });
}

}  // namespace ostrel::ocr
