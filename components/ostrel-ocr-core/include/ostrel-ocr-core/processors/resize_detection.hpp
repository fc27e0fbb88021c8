#pragma once
// The detector input resize: a rule that scales pages to the size a detector sees (sides rounded
// to multiples of 32, or of 128 for the long-side rule), and the batch operation that records how
// to map results back onto each source picture.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"

namespace ostrel::ocr {

struct DetResizeForTest {
    // The limit-side rule.
    struct Type0 {};
    // A fixed height [height, width]; with keep_ratio the width follows the aspect, rounded up to 32.
    struct Type1 {
        std::array<std::uint32_t, 2> image_shape;
        bool keep_ratio = false;
    };
    // The longer side scaled to resize_long, both sides rounded up to 128.
    struct Type2 {
        std::uint32_t resize_long;
    };
    // Exactly [channels, height, width] (the channel count unused).
    struct Type3 {
        std::array<std::uint32_t, 3> input_shape;
    };

    std::variant<Type0, Type1, Type2, Type3> resize_type;
    std::optional<std::uint32_t> limit_side_len;  // Type0 only; absent means 960
    std::optional<LimitType> limit_type;          // Type0 only; absent means Min
    std::uint32_t max_side_limit = 4000;          // Type0 only
    FilterType filter = FilterType::Triangle;

    std::string debug() const;
};

// Per picture: source height, source width (before padding), height ratio, width ratio.
using ResizeRecord = std::array<float, 4>;

struct DetectionResizeResult {
    std::vector<DynamicImage> images;
    std::vector<ResizeRecord> records;
};

// Resizes every picture by the rule (the three optional values override the rule's own), in
// parallel, results in input order. Pictures whose sides add up to less than 64 are padded to
// at least 32 × 32 first; a picture already at its size is passed through. A picture with a zero
// side is `InvalidInput`.
std::expected<DetectionResizeResult, OcrError> resize_images_for_detection(
    std::vector<DynamicImage> images, const DetResizeForTest& rule, std::optional<std::uint32_t> limit_side_len = {},
    std::optional<LimitType> limit_type = {}, std::optional<std::uint32_t> max_side_limit = {});

// The same for pictures the caller keeps: each is read where it lies, and only one already at its
// size (or one padded) is copied. No override of the rule.
std::expected<DetectionResizeResult, OcrError> resize_kept_images_for_detection(std::span<const SharedRgbImage> images,
                                                                                const DetResizeForTest& rule);

}  // namespace ostrel::ocr
