/*
 * Refines the raw output of a detector, shaped as pictures, rows, depth and columns, into labelled
 * boxes per picture. make_tables first turns the label-keyed settings into tables keyed by class
 * id, shared by all pictures of the call. refine_picture then decodes the rows into Entries and
 * passes them through suppression, removal of page-sized images, containment filtering, ordering
 * by key, enlargement and the final cap. The order matters: the overlap tests must see boxes that
 * are not yet enlarged, and the cap must cut a list already in its final order.
 */
#include "ostrel-ocr-core/domain/adapters/layout_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "ostrel-ocr-core/processors/layout_postprocess.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {
namespace {

// Same-class and cross-class IoU thresholds of the layout NMS.
constexpr float same_class_iou = 0.6f;
constexpr float other_class_iou = 0.98f;
// Share of the page above which an "image" box is a page-sized picture: wide and tall pages.
constexpr float wide_page_share = 0.82f;
constexpr float tall_page_share = 0.93f;
// Share of a box that must lie inside another for it to count as contained.
constexpr float contained_share = 0.9f;

// What is fixed once per call.
struct Tables {
    // Holds just the classes with a threshold of their own; the rest use default_threshold.
    std::unordered_map<std::size_t, float> thresholds;
    std::unordered_map<std::size_t, LayoutMergeMode> merge_modes;
    std::optional<std::size_t> image_class;
    std::optional<std::size_t> formula_class;
    std::size_t key_columns = 0;  // 2 with 8 columns, 1 with 7, else 0
    float default_threshold = 0.0f;
    std::size_t cap = 1;
};

Tables make_tables(const LayoutModelConfig& model, std::size_t columns, const LayoutDetectionConfig& config) {
    Tables tables;
    // Walks the model's labels and not the settings, so a setting for a label this model does not
    // have simply drops out.
    for (const auto& [id, label] : model.class_labels) {
        if (config.class_thresholds)
            if (auto found = config.class_thresholds->find(label); found != config.class_thresholds->end())
                tables.thresholds.emplace(id, found->second);
        if (config.class_merge_modes)
            if (auto found = config.class_merge_modes->find(label); found != config.class_merge_modes->end())
                tables.merge_modes.emplace(id, found->second);
        if (label == "image") tables.image_class = id;
        if (label == "formula") tables.formula_class = id;
    }
    tables.key_columns = columns == 8 ? 2 : columns == 7 ? 1 : 0;
    // Negative general thresholds are raised to 0. Thresholds set per class are taken as given.
    tables.default_threshold = std::max(config.score_threshold, 0.0f);
    // The builder rejects a zero max_elements, but a config given for a single run does not pass
    // that check, so zero is raised to 1 here.
    tables.cap = std::max<std::size_t>(config.max_elements, 1);
    return tables;
}

// One picture's working lists, kept parallel.
struct Entries {
    std::vector<LayoutBox> boxes;
    std::vector<std::size_t> classes;
    std::vector<float> scores;
    // Ordering keys from the columns after the box, with 0 standing in for a key the output does
    // not have.
    std::vector<std::array<float, 2>> keys;

    std::size_t size() const { return boxes.size(); }
    // Moves the box out of the source, so an index may be pushed only once; a second push would
    // read a moved-from box.
    void push(Entries& from, std::size_t i) {
        boxes.push_back(std::move(from.boxes[i]));
        classes.push_back(from.classes[i]);
        scores.push_back(from.scores[i]);
        keys.push_back(from.keys[i]);
    }
    // Only the listed entries, in the listed order.
    void keep(std::span<const std::size_t> indices) {
        Entries kept;
        for (std::size_t i : indices) kept.push(*this, i);
        *this = std::move(kept);
    }
};

// A row holds class id, score, x1, y1, x2 and y2, then up to two ordering keys. The stride spans
// the full depth, so only the first depth slice of each row is read.
Entries decode_rows(const float* plane, std::size_t rows, std::size_t row_stride, const LayoutModelConfig& model,
                    const Tables& tables, float height, float width) {
    Entries entries;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = plane + r * row_stride;
        const std::int32_t id = saturating_cast<std::int32_t>(row[0]);
        // The sign has to be tested before the cast to size_t, which would turn -1 into a huge id.
        // With 17 classes, ids 0 to 16 pass.
        if (id < 0 || static_cast<std::size_t>(id) >= model.num_classes) continue;
        const auto class_id = static_cast<std::size_t>(id);
        const float score = row[1];
        const auto own = tables.thresholds.find(class_id);
        const float threshold = own != tables.thresholds.end() ? own->second : tables.default_threshold;
        // A score equal to the threshold is kept. The finiteness test is needed because comparing
        // with NaN is false and would let the row through.
        if (!std::isfinite(score) || threshold > score) continue;
        const auto c = clamp_layout_box(row[2], row[3], row[4], row[5], width, height);
        // Tested after clamping, so a box left without width or height inside the picture is
        // dropped along with non-finite ones.
        if (!std::ranges::all_of(c, [](float v) { return std::isfinite(v); }) || !(c[2] > c[0]) || !(c[3] > c[1]))
            continue;
        entries.boxes.push_back(layout_rect_box(c[0], c[1], c[2], c[3]));
        entries.classes.push_back(class_id);
        entries.scores.push_back(score);
        entries.keys.push_back({tables.key_columns >= 1 ? row[6] : 0.0f, tables.key_columns == 2 ? row[7] : 0.0f});
    }
    return entries;
}

// IoU with one pixel added to every side length.
float pixel_iou(const LayoutRect& a, const LayoutRect& b) {
    // With the added pixel, boxes that merely touch still overlap by one. For (0, 0, 9, 9) and (0,
    // 0, 9, 4) the intersection is 10 * 5 = 50 and the union 100 + 50 - 50 = 100, giving 0.5.
    const float w = std::max(std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.0f, 0.0f);
    const float h = std::max(std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.0f, 0.0f);
    const float inter = w * h;
    const float uni = (a.width() + 1.0f) * (a.height() + 1.0f) + (b.width() + 1.0f) * (b.height() + 1.0f) - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

// Greedy suppression: walking the order from layout_score_order, each box still standing is kept
// and strikes out later ones that overlap it too much. A struck box strikes out nothing itself.
void layout_nms(Entries& entries) {
    const std::vector<std::size_t> order = layout_score_order(entries.scores);
    std::vector<LayoutRect> rects;
    for (const auto& box : entries.boxes) rects.push_back(layout_bounding_rect(box));
    std::vector<bool> suppressed(entries.size(), false);
    std::vector<std::size_t> kept;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t i = order[at];
        if (suppressed[i]) continue;
        kept.push_back(i);
        for (std::size_t later = at + 1; later < order.size(); ++later) {
            const std::size_t j = order[later];
            if (suppressed[j]) continue;
            // At an IoU of 0.7 the later box goes if the classes match and stays if they differ;
            // boxes of different classes must nearly coincide before one is dropped.
            const float limit = entries.classes[i] == entries.classes[j] ? same_class_iou : other_class_iou;
            if (pixel_iou(rects[i], rects[j]) >= limit) suppressed[j] = true;
        }
    }
    // Leaves the entries in score order, no longer in row order.
    entries.keep(kept);
}

// Drops "image" boxes that cover nearly the whole picture, unless that would drop every box.
void drop_page_pictures(Entries& entries, std::size_t image_class, float height, float width) {
    // A 1000 by 800 picture gives 800000 * 0.82 = 656000, and an 800 by 1000 one 744000. A square
    // picture takes the tall share because the width is not greater.
    const float threshold = width * height * (width > height ? wide_page_share : tall_page_share);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries.classes[i] == image_class) {
            LayoutRect r = layout_bounding_rect(entries.boxes[i]);
            r = {std::clamp(r.x1, 0.0f, width), std::clamp(r.y1, 0.0f, height), std::clamp(r.x2, 0.0f, width),
                 std::clamp(r.y2, 0.0f, height)};
            if (!(r.area() <= threshold)) continue;
        }
        kept.push_back(i);
    }
    if (!kept.empty()) entries.keep(kept);
}

// Removes boxes nested in class-C boxes (`Large`) or holding them (`Small`).
void filter_contained(Entries& entries, const Tables& tables) {
    const std::size_t n = entries.size();
    std::vector<LayoutRect> rects;
    for (const auto& box : entries.boxes) rects.push_back(layout_bounding_rect(box));
    // Marks build up over all merge modes and boxes are removed only at the end. Every mode thus
    // compares the full set, and the map's unspecified iteration order cannot change the result.
    std::vector<bool> keep(n, true);
    for (const auto& [class_c, mode] : tables.merge_modes) {
        if (mode == LayoutMergeMode::Union) continue;
        std::vector<bool> contained(n, false), containing(n, false);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                // A formula inside a box of another class does not count as contained, so inline
                // formulas survive within their text. A formula inside another formula is still
                // compared.
                if (tables.formula_class && entries.classes[i] == *tables.formula_class &&
                    entries.classes[j] != *tables.formula_class)
                    continue;
                // The configured class is the outer box for Large and the inner box for Small.
                if (mode == LayoutMergeMode::Large && entries.classes[j] != class_c) continue;
                if (mode == LayoutMergeMode::Small && entries.classes[i] != class_c) continue;
                const float area = rects[i].area();
                if (!(area > 0.0f)) continue;
                const float w = std::max(std::min(rects[i].x2, rects[j].x2) - std::max(rects[i].x1, rects[j].x1), 0.0f);
                const float h = std::max(std::min(rects[i].y2, rects[j].y2) - std::max(rects[i].y1, rects[j].y1), 0.0f);
                // The overlap is measured against the area of box i alone, so the test is
                // one-sided: a small box within a large one counts as contained, but not the
                // reverse.
                if (w * h / area >= contained_share) {
                    contained[i] = true;
                    containing[j] = true;
                }
            }
        for (std::size_t i = 0; i < n; ++i) {
            if (mode == LayoutMergeMode::Large && contained[i]) keep[i] = false;
            // A box that holds others yet is itself contained stays. With A around B around C, all
            // of the configured class, only A is removed.
            if (mode == LayoutMergeMode::Small && containing[i] && !contained[i]) keep[i] = false;
        }
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) kept.push_back(i);
    entries.keep(kept);
}

// Stable, by the ordering keys in IEEE 754 total order; the second key only with 8 columns.
void order_by_keys(Entries& entries, std::size_t key_columns) {
    // Sorts indices so that the parallel lists can be rearranged together by keep. decode_rows
    // does not check the keys for NaN, and a total order keeps the comparison valid for the sort
    // even then.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto first = total_order(entries.keys[a][0], entries.keys[b][0]);
        if (first != 0 || key_columns < 2) return first < 0;
        return total_order(entries.keys[a][1], entries.keys[b][1]) < 0;
    });
    entries.keep(order);
}

std::vector<LayoutElement> refine_picture(const LayoutModelConfig& model, const Array& raw, std::size_t picture,
                                          const Tables& tables, const LayoutDetectionConfig& config, float height,
                                          float width) {
    const Dims& dims = raw.shape();
    const std::size_t rows = dims[1], depth = dims[2], columns = dims[3];
    // Six columns are the least that hold a class, a score and a box. The empty list returned
    // still takes this picture's place in the result.
    if (columns < 6 || depth == 0 || rows == 0) return {};
    // With 300 rows, depth 1 and 8 columns, picture 1 starts 2400 floats into the data.
    const float* plane = raw.data() + picture * rows * depth * columns;
    Entries entries = decode_rows(plane, rows, depth * columns, model, tables, height, width);

    if (config.layout_nms && entries.size() > 0) layout_nms(entries);
    // A lone box needs no test, since drop_page_pictures never empties the list.
    if (tables.image_class && entries.size() > 1) drop_page_pictures(entries, *tables.image_class, height, width);
    if (!tables.merge_modes.empty() && entries.size() > 0) filter_contained(entries, tables);
    if (tables.key_columns > 0 && entries.size() > 0) order_by_keys(entries, tables.key_columns);
    if (config.layout_unclip_ratio) {
        const LayoutUnclipArguments args = layout_unclip_arguments(*config.layout_unclip_ratio);
        entries.boxes = unclip_layout_boxes(entries.boxes, entries.classes, args.width_ratio, args.height_ratio,
                                            args.per_class);
    }
    std::vector<LayoutElement> elements;
    // The cap takes the first boxes in the final order. When the output has ordering keys, these
    // are the first by key and not necessarily the best scored.
    const std::size_t n = std::min({entries.boxes.size(), entries.classes.size(), entries.scores.size(), tables.cap});
    elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        elements.push_back({std::move(entries.boxes[i]), layout_class_label(model.class_labels, entries.classes[i]),
                            entries.scores[i]});
    return elements;
}

}  // namespace

std::vector<std::vector<LayoutElement>> apply_layout_detection_config(const LayoutModelConfig& model, const Array& raw,
                                                                      std::span<const ResizeRecord> records,
                                                                      const LayoutDetectionConfig& config) {
    std::vector<std::vector<LayoutElement>> result;
    // The result then has no entry per picture at all, unlike a picture without boxes, which gets
    // an empty list.
    if (raw.ndim() != 4) return result;
    const Tables tables = make_tables(model, raw.shape()[3], config);
    // A picture needs a record for its original size, so pictures beyond the last record are left
    // out. Each record holds the height first and the width second.
    const std::size_t pictures = std::min(raw.shape()[0], records.size());
    for (std::size_t p = 0; p < pictures; ++p)
        result.push_back(refine_picture(model, raw, p, tables, config, records[p][0], records[p][1]));
    return result;
}

}  // namespace ostrel::ocr
