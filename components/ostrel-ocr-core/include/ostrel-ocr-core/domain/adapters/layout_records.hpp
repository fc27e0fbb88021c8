#pragma once
// What layout detection takes and returns: its options, the detected elements of each picture,
// and the two option types that enlarge and merge boxes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::ocr {

// A point (x, y) in picture pixels, y downward.
using LayoutPoint = std::array<float, 2>;
// A polygon; the layout post-processing always gives the four corners top-left, top-right,
// bottom-right, bottom-left of an axis-aligned rectangle.
using LayoutBox = std::vector<LayoutPoint>;

struct LayoutElement {
    LayoutBox bbox;
    std::string label;  // the class's label, or "unknown"
    float score = 0.0f;
};

struct LayoutDetectionOutput {
    std::vector<std::vector<LayoutElement>> elements;  // one list per picture, in input order
    // Set when the raw rows carried ordering values (7 or 8 per row): the elements are then in
    // the model's reading order.
    bool extended_rows = false;
};

// How two overlapping boxes of one class are fused on the general path, and which nested boxes
// go on the "pp-doclayout" path.
enum class LayoutMergeMode : std::uint8_t { Large = 0, Union = 1, Small = 2 };

// How much boxes are enlarged about their centre.
struct LayoutUnclipRatio {
    struct Uniform {
        float ratio;
    };
    struct Separate {
        float width;
        float height;
    };
    struct PerClass {
        std::unordered_map<std::size_t, std::pair<float, float>> ratios;
    };  // id → (w, h)
    std::variant<Uniform, Separate, PerClass> value;
};

struct LayoutDetectionConfig {
    float score_threshold = 0.5f;
    std::size_t max_elements = 100;
    std::optional<std::unordered_map<std::string, float>> class_thresholds;
    std::optional<std::unordered_map<std::string, LayoutMergeMode>> class_merge_modes;
    bool layout_nms = true;
    float nms_threshold = 0.5f;
    std::optional<LayoutUnclipRatio> layout_unclip_ratio;
};

}  // namespace ostrel::ocr
