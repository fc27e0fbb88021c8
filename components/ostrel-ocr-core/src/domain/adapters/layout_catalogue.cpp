// The fifteen layout models, their label tables, the accepted spellings of their names, and the
// labels of the fixed element types.

#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "utils/unicode_lower.hpp"

namespace ostrel::ocr {
namespace {

using Labels = std::span<const std::string_view>;

// Maps model names to layout model configs, class ids to label text, and label text to fixed
// element types, all by scanning static tables. A name is lowered and its hyphens folded, looked
// up among the accepted spellings, and the entry number found there selects a catalogue row that
// make_config copies into an owning config. The position of a label in its table is the class id
// the config gives it, so reordering, inserting or removing a label renumbers the classes of the
// models sharing that table. Label lookups fall back to "unknown" or Other, while an unknown model
// name is an error.
constexpr std::string_view table_a[] = {"paragraph_title", "image",        "text",        "number", "abstract",
                                        "content",         "figure_title", "formula",     "table",  "table_title",
                                        "reference",       "doc_title",    "footnote",    "header", "algorithm",
                                        "footer",          "seal",         "chart_title", "chart",  "formula_number",
                                        "header_image",    "footer_image", "aside_text"};
constexpr std::string_view table_b[] = {
    "abstract",       "algorithm",         "aside_text", "chart",          "content",  "display_formula",
    "doc_title",      "figure_title",      "footer",     "footer_image",   "footnote", "formula_number",
    "header",         "header_image",      "image",      "inline_formula", "number",   "paragraph_title",
    "reference",      "reference_content", "seal",       "table",          "text",     "vertical_text",
    "vision_footnote"};
constexpr std::string_view table_c[] = {
    "paragraph_title", "image", "text",      "number",         "abstract",   "content",          "figure_title",
    "formula",         "table", "reference", "doc_title",      "footnote",   "header",           "algorithm",
    "footer",          "seal",  "chart",     "formula_number", "aside_text", "reference_content"};
constexpr std::string_view table_e[] = {"text", "title", "list", "table", "figure"};
// Tables F and G differ only in the first label, "figure" against "image". Thresholds and merge
// modes are looked up by label text, so a setting for "image" does not reach a model using table
// F, although both labels map to LayoutElementType::Image.
constexpr std::string_view table_f[] = {"figure", "table", "seal"};
constexpr std::string_view table_g[] = {"image", "table", "seal"};
constexpr std::string_view table_h[] = {"region"};
constexpr std::string_view table_i[] = {"table"};
// Table D is the first seventeen entries of table A.
constexpr Labels table_d = Labels(table_a).first(17);

// A row owns nothing: its views and span point at literals and constexpr arrays that live for the
// whole program, which lets the catalogue itself be constexpr.
struct CatalogueEntry {
    std::string_view model_name;
    std::string_view model_type;
    // Height comes before width. The order shows only in the two picodet_layout_1x rows, which are
    // 800 high and 608 wide.
    std::uint32_t height;
    std::uint32_t width;
    Labels labels;
};

// Entries 1 to 15, in catalogue order.
constexpr CatalogueEntry catalogue[] = {
    {"pp-doclayout-l", "pp-doclayout", 640, 640, table_a},
    {"pp-doclayout-m", "pp-doclayout", 640, 640, table_a},
    {"pp-doclayout-s", "pp-doclayout", 480, 480, table_a},
    {"pp-doclayoutv2", "pp-doclayout", 800, 800, table_b},
    {"pp-doclayoutv3", "pp-doclayout", 800, 800, table_b},
    {"picodet_layout_1x", "picodet", 800, 608, table_e},
    {"pp-docblocklayout", "pp-doclayout", 640, 640, table_h},
    {"pp-doclayout_plus-l", "pp-doclayout", 800, 800, table_c},
    {"rt-detr-h_layout_3cls", "rtdetr", 640, 640, table_f},
    {"picodet-l_layout_3cls", "picodet", 640, 640, table_g},
    {"picodet-s_layout_3cls", "picodet", 480, 480, table_g},
    {"rt-detr-h_layout_17cls", "rtdetr", 640, 640, table_d},
    {"picodet-l_layout_17cls", "picodet", 640, 640, table_d},
    {"picodet-s_layout_17cls", "picodet", 480, 480, table_d},
    {"picodet_layout_1x_table", "picodet", 800, 608, table_i},
};

// The accepted names with their entry numbers, in the order the error message lists them.
constexpr std::pair<std::string_view, int> accepted_names[] = {
    {"picodet_layout_1x", 6},       {"picodet_layout_1x_table", 15}, {"picodet_s_layout_3cls", 11},
    {"picodet_l_layout_3cls", 10},  {"picodet_s_layout_17cls", 14},  {"picodet_l_layout_17cls", 13},
    {"rtdetr_h_layout_3cls", 9},    {"rt_detr_h_layout_3cls", 9},    {"rtdetr_h_layout_17cls", 12},
    {"rt_detr_h_layout_17cls", 12}, {"pp_docblocklayout", 7},        {"pp_doclayout_s", 3},
    {"pp_doclayout_m", 2},          {"pp_doclayout_l", 1},           {"pp_doclayout_plus_l", 8},
    {"pp_doclayoutv2", 4},          {"pp_doclayout_v2", 4},          {"pp_doclayoutv3", 5},
    {"pp_doclayout_v3", 5},
};

// Copies the static row into strings and a map the config owns. The class count is taken from the
// label span, so the two cannot disagree: table D gives 17 classes with ids 0 to 16, the last
// being "seal".
LayoutModelConfig make_config(const CatalogueEntry& entry) {
    LayoutModelConfig config;
    config.model_name = std::string(entry.model_name);
    config.num_classes = entry.labels.size();
    for (std::size_t id = 0; id < entry.labels.size(); ++id) config.class_labels.emplace(id, entry.labels[id]);
    config.model_type = std::string(entry.model_type);
    // build_detector reads element 0 as the height and element 1 as the width, so this order must
    // stay.
    config.input_size = std::array{entry.height, entry.width};
    return config;
}

// An initializer_list refers to its array without owning it. The arrays here last as long as
// type_labels, because that is aggregate-initialised at namespace scope; a row built in a function
// would not give its labels that lifetime.
struct TypeLabels {
    LayoutElementType type;
    std::initializer_list<std::string_view> labels;
};

// Labels must be written in lower case, since the lookup compares them with a lowered key. The
// first matching row wins, so a label repeated further down would have no effect there.
const TypeLabels type_labels[] = {
    {LayoutElementType::DocTitle, {"doc_title"}},
    {LayoutElementType::ParagraphTitle, {"title", "paragraph_title"}},
    {LayoutElementType::Text, {"text", "paragraph", "vertical_text"}},
    {LayoutElementType::Content, {"content"}},
    {LayoutElementType::Abstract, {"abstract"}},
    {LayoutElementType::Image, {"image", "figure"}},
    {LayoutElementType::Table, {"table"}},
    {LayoutElementType::Chart, {"chart", "flowchart"}},
    {LayoutElementType::Formula, {"formula", "equation", "inline_formula", "display_formula"}},
    {LayoutElementType::FigureTitle, {"figure_title"}},
    {LayoutElementType::TableTitle, {"table_title"}},
    {LayoutElementType::ChartTitle, {"chart_title"}},
    {LayoutElementType::FigureTableChartTitle, {"caption", "figure_table_chart_title"}},
    {LayoutElementType::Header, {"header"}},
    {LayoutElementType::HeaderImage, {"header_image"}},
    {LayoutElementType::Footer, {"footer"}},
    {LayoutElementType::FooterImage, {"footer_image"}},
    {LayoutElementType::Footnote, {"footnote", "vision_footnote"}},
    {LayoutElementType::Seal, {"seal"}},
    {LayoutElementType::Number, {"number"}},
    {LayoutElementType::Reference, {"reference"}},
    {LayoutElementType::ReferenceContent, {"reference_content"}},
    {LayoutElementType::Algorithm, {"algorithm"}},
    {LayoutElementType::FormulaNumber, {"formula_number"}},
    {LayoutElementType::AsideText, {"aside_text"}},
    {LayoutElementType::List, {"list"}},
    {LayoutElementType::Region, {"region"}},
};

}  // namespace

// An id without a label gives "unknown" instead of an error. No row of type_labels holds that
// word, so such an element later maps to LayoutElementType::Other.
std::string layout_class_label(const std::unordered_map<std::size_t, std::string>& labels, std::size_t class_id) {
    const auto found = labels.find(class_id);
    return found == labels.end() ? std::string("unknown") : found->second;
}

// For example "PP-DocLayout-L" becomes "pp_doclayout_l", which has entry number 1 and so selects
// catalogue[0]. Several spellings may share one number, as "pp_doclayoutv2" and "pp_doclayout_v2"
// do with 4.
std::expected<LayoutModelConfig, OcrError> layout_model_config_for_name(std::string_view name) {
    std::string key = detail::unicode_lower(name);
    // The accepted names use underscores alone while the catalogue's own model names contain
    // hyphens; without this step those model names would not be found.
    std::ranges::replace(key, '-', '_');
    for (const auto& [accepted, entry] : accepted_names)
        if (key == accepted) return make_config(catalogue[entry - 1]);
    // The list is built only after the search has failed. It includes the alternative spellings,
    // and the message quotes the name as the caller wrote it, not the folded key.
    std::string supported;
    for (const auto& [accepted, entry] : accepted_names) {
        if (!supported.empty()) supported += ", ";
        supported += accepted;
    }
    return std::unexpected(
        OcrError::config(fmt::format("Unknown model name: '{}'. Supported models: {}", name, supported)));
}

// Case is ignored but hyphens are not folded as they are for model names: "Doc_Title" gives
// DocTitle, while "doc-title" gives Other.
LayoutElementType layout_element_type_from_label(std::string_view label) {
    const std::string key = detail::unicode_lower(label);
    for (const auto& row : type_labels)
        if (std::ranges::find(row.labels, std::string_view(key)) != row.labels.end()) return row.type;
    return LayoutElementType::Other;
}

}  // namespace ostrel::ocr
