#pragma once
// The layout models the layout detector knows: for a model name, its family, fixed input shape,
// class count and class labels; and the fixed element type of a layout label.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ostrel-ocr-core/core/error.hpp"

namespace ostrel::ocr {

struct LayoutModelConfig {
    std::string model_name;  // as the catalogue spells it, e.g. "pp-doclayout-l"
    std::size_t num_classes = 0;
    std::unordered_map<std::size_t, std::string> class_labels;  // looked up by id only
    std::string model_type;                                     // "pp-doclayout", "picodet" or "rtdetr"
    std::optional<std::array<std::uint32_t, 2>> input_size;     // height, width
};

// The label of a class id, or "unknown" when the labels lack it.
std::string layout_class_label(const std::unordered_map<std::size_t, std::string>& labels, std::size_t class_id);

// The name lower-cased (full Unicode mapping), hyphens read as underscores, looked up among the
// accepted names; anything else is `ConfigError` "Unknown model name: '{}'. Supported models: {}".
std::expected<LayoutModelConfig, OcrError> layout_model_config_for_name(std::string_view name);

enum class LayoutElementType : std::uint8_t {
    DocTitle,
    ParagraphTitle,
    Text,
    Content,
    Abstract,
    Image,
    Table,
    Chart,
    Formula,
    FigureTitle,
    TableTitle,
    ChartTitle,
    FigureTableChartTitle,
    Header,
    HeaderImage,
    Footer,
    FooterImage,
    Footnote,
    Seal,
    Number,
    Reference,
    ReferenceContent,
    Algorithm,
    FormulaNumber,
    AsideText,
    List,
    Region,
    Other,
};

// The label lower-cased (full Unicode mapping, hyphens kept) and matched exactly; `Other` for
// anything else, the empty label included.
LayoutElementType layout_element_type_from_label(std::string_view label);

}  // namespace ostrel::ocr
