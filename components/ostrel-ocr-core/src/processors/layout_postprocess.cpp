/*
 * Turns raw layout-model output into boxes with class ids and scores, and holds the later
 * adjustments to such boxes. The batch function cuts a four-dimensional array into one plane per
 * picture and handles the pictures in parallel. Each plane's rows are decoded, filtered by class
 * and score, brought into picture coordinates and thinned by non-maximum suppression. Enlarging
 * boxes and merging overlapping ones are separate steps that a caller runs on the resulting lists.
 * Boxes, class ids and scores are parallel lists throughout, matched by index.
 */
#include "ostrel-ocr-core/processors/layout_postprocess.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/parallel.hpp"

#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

// One row as read, before any filtering: class_id may still lie beyond the known classes, and box
// may hold fractions or pixels.
struct DecodedRow {
    std::size_t class_id;
    float score;
    std::array<float, 4> box;  // x1, y1, x2, y2
};

// A score value a layout may carry: finite and in 0 … 1 (up to the next f32 above 1); for
// RT-DETR any finite value, clamped.
std::optional<float> plausible_score(float value, bool rtdetr) {
    // A refusal here is how decode_row rules out a column layout. For RT-DETR every finite value
    // passes, so there the class column does most of the deciding.
    if (!std::isfinite(value)) return std::nullopt;
    if (rtdetr) return std::clamp(value, 0.0f, 1.0f);
    if (value < 0.0f || value > std::nextafter(1.0f, 2.0f)) return std::nullopt;
    return value;
}

// A class value rounded half away from zero, saturating, in 0 … num_classes + 4.
std::optional<std::int64_t> plausible_class(float value, std::size_t num_classes) {
    if (!std::isfinite(value)) return std::nullopt;
    const std::int64_t id = saturating_cast<std::int32_t>(std::round(value));
    // The sign is tested first because a negative id would turn into a huge unsigned number. Ids
    // from num_classes up to num_classes + 4 pass here but are dropped in
    // apply_layout_thresholds_and_nms.
    if (id < 0 || static_cast<std::uint64_t>(id) > num_classes + 4) return std::nullopt;
    return id;
}

// The class, score and corners of one row, or nothing when no column layout fits it.
std::optional<DecodedRow> decode_row(std::span<const float> row, std::size_t num_classes, bool rtdetr) {
    const std::size_t columns = row.size();
    // Four corners followed by one score per class: 5 classes make 9 columns, and column 6 is
    // class 2. This test comes first, so with 2 classes a row of 6 columns is read this way and
    // not as one of the layouts below.
    if (columns == num_classes + 4) {
        float best = -std::numeric_limits<float>::infinity();
        std::size_t best_class = 0;
        for (std::size_t c = 4; c < columns; ++c)
            if (row[c] > best) {
                // Only a strictly greater score gets here, so the lowest class wins a tie.
                best = row[c];
                best_class = c - 4;
            }
        return DecodedRow{best_class, best, {row[0], row[1], row[2], row[3]}};
    }
    if (columns < 6) return std::nullopt;
    struct Layout {
        std::size_t class_at, score_at, box_at;
    };
    // The first layout that fits wins, so their order matters. With 5 classes and no RT-DETR, the
    // row 10, 20, 110, 220, 0.8, 3 fails class-first because 20 is no score, then fits box-first
    // as class 3 with score 0.8. Columns past the sixth are ignored.
    constexpr Layout layouts[] = {{0, 1, 2}, {5, 4, 0}, {1, 0, 2}};  // class-first, box-first, score-first
    for (const Layout& layout : layouts) {
        const auto score = plausible_score(row[layout.score_at], rtdetr);
        const auto id = plausible_class(row[layout.class_at], num_classes);
        if (!score || !id) continue;
        const float* box = row.data() + layout.box_at;
        return DecodedRow{static_cast<std::size_t>(*id), *score, {box[0], box[1], box[2], box[3]}};
    }
    return std::nullopt;
}

// Also demands a positive width and height, which removes boxes that clamping has flattened
// against the picture's edge.
bool finite_box(const std::array<float, 4>& c) {
    return std::ranges::all_of(c, [](float v) { return std::isfinite(v); }) && c[2] > c[0] && c[3] > c[1];
}

}  // namespace

LayoutRect layout_bounding_rect(const LayoutBox& box) {
    if (box.empty()) return {};
    // Starts from the first point and not from zero, which would stretch the rectangle to the
    // origin.
    LayoutRect rect{box[0][0], box[0][1], box[0][0], box[0][1]};
    for (const auto& [x, y] : box) {
        rect.x1 = std::min(rect.x1, x);
        rect.y1 = std::min(rect.y1, y);
        rect.x2 = std::max(rect.x2, x);
        rect.y2 = std::max(rect.y2, y);
    }
    return rect;
}

// The corners run round the rectangle from (x1, y1), changing x first.
LayoutBox layout_rect_box(float x1, float y1, float x2, float y2) { return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}; }

float layout_iou(const LayoutRect& a, const LayoutRect& b) {
    const float w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    const float h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    // Written as a negation so that NaN also gives 0; boxes that merely touch give 0 as well.
    if (!(w > 0.0f && h > 0.0f)) return 0.0f;
    const float inter = w * h;
    // The shared part is in both areas, so it is taken off once: two 10 × 10 boxes shifted by 5
    // share 50 of 150, which gives about 0.33.
    const float uni = a.area() + b.area() - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

std::array<float, 4> clamp_layout_box(float x1, float y1, float x2, float y2, float width, float height) {
    constexpr float margin = 0.05f;
    // Tells fractions from pixels. Corners that fit 0 … 1 with a little slack are scaled by the
    // picture size, so 0.5 in a width of 800 becomes 400 and 1.03 becomes 800. Anything else is
    // taken as pixels and only clamped.
    if (width > 0.0f && height > 0.0f && x1 >= -margin && y1 >= -margin && x2 <= 1.0f + margin && y2 <= 1.0f + margin) {
        auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        return {unit(x1) * width, unit(y1) * height, unit(x2) * width, unit(y2) * height};
    }
    // std::clamp needs its upper limit not to be below the lower one, so a negative size is raised
    // to 0.
    auto in_x = [width](float v) { return std::clamp(v, 0.0f, std::max(width, 0.0f)); };
    auto in_y = [height](float v) { return std::clamp(v, 0.0f, std::max(height, 0.0f)); };
    return {in_x(x1), in_y(y1), in_x(x2), in_y(y2)};
}

std::vector<std::size_t> layout_score_order(std::span<const float> scores) {
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps input order among equal scores, which makes suppression and merging
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    return order;
}

// Greedy suppression within each class: the best remaining box is kept and removes the
// lower-scored boxes of its class that overlap it by more than the threshold. The result holds
// indices into the inputs, best score first.
std::vector<std::size_t> nms_keep_indices(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                          std::span<const float> scores, std::size_t max_detections,
                                          float nms_threshold) {
    // Lists of unequal length are cut to the shortest, so each index below is valid in all three.
    const std::size_t n = std::min({boxes.size(), class_ids.size(), scores.size()});
    const std::vector<std::size_t> order = layout_score_order(scores.first(n));
    std::vector<LayoutRect> rects;
    rects.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rects.push_back(layout_bounding_rect(boxes[i]));
    std::vector<bool> suppressed(n, false);
    std::vector<std::size_t> kept;
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t i = order[at];
        // A suppressed box removes nothing itself: if A removes B, and C overlaps only B, C is
        // kept.
        if (suppressed[i]) continue;
        kept.push_back(i);
        if (kept.size() >= max_detections) break;
        for (std::size_t later = at + 1; later < n; ++later) {
            const std::size_t j = order[later];
            if (suppressed[j] || class_ids[j] != class_ids[i]) continue;
            if (layout_iou(rects[i], rects[j]) > nms_threshold) suppressed[j] = true;
        }
    }
    return kept;
}

LayoutDetections apply_layout_thresholds_and_nms(const LayoutPostProcess& options, const ArrayView& plane, float height,
                                                 float width) {
    LayoutDetections found;
    if (plane.ndim() != 3) return found;
    const std::size_t columns = plane.shape()[2];
    // The first two dimensions are read as one run of rows: 1 × 300 × 6 gives 300 rows of 6
    // columns.
    const std::size_t rows = plane.shape()[0] * plane.shape()[1];
    if (columns == 0 || rows == 0) return found;
    // Read in place when the plane is contiguous, else from a row-major copy.
    std::vector<float> copy;
    const float* values = plane.data();
    if (!plane.is_standard_layout()) {
        copy.reserve(rows * columns);
        for (std::size_t r = 0; r < plane.shape()[0]; ++r)
            for (std::size_t d = 0; d < plane.shape()[1]; ++d)
                for (std::size_t c = 0; c < columns; ++c) copy.push_back(plane.at({r, d, c}));
        // copy is declared outside this branch because values points into it for the rest of the
        // function.
        values = copy.data();
    }
    const bool rtdetr = options.model_type == "rtdetr";
    for (std::size_t r = 0; r < rows; ++r) {
        const auto decoded = decode_row(std::span(values + r * columns, columns), options.num_classes, rtdetr);
        // Class and score are checked before suppression, so a rejected row can't remove a good
        // one.
        if (!decoded || decoded->class_id >= options.num_classes || decoded->score < options.score_threshold) continue;
        const auto& b = decoded->box;
        // clamp_layout_box takes the width first, whereas this function takes the height first.
        const auto corners = clamp_layout_box(b[0], b[1], b[2], b[3], width, height);
        if (!finite_box(corners)) continue;
        found.boxes.push_back(layout_rect_box(corners[0], corners[1], corners[2], corners[3]));
        found.class_ids.push_back(decoded->class_id);
        found.scores.push_back(decoded->score);
    }
    if (found.boxes.empty()) return found;
    LayoutDetections kept;
    for (std::size_t i :
         nms_keep_indices(found.boxes, found.class_ids, found.scores, options.max_detections, options.nms_threshold)) {
        // Each kept index occurs once, so no box is moved from twice.
        kept.boxes.push_back(std::move(found.boxes[i]));
        kept.class_ids.push_back(found.class_ids[i]);
        kept.scores.push_back(found.scores[i]);
    }
    return kept;
}

// raw must have four dimensions, and index must be within both its first dimension and records;
// postprocess_layout_batch sees to that.
LayoutDetections postprocess_layout_image(const LayoutPostProcess& options, const Array& raw,
                                          std::span<const ResizeRecord> records, std::size_t index) {
    const Dims& dims = raw.shape();
    const std::size_t plane_size = dims[1] * dims[2] * dims[3];
    // The view borrows raw's memory, laid out row by row: dimensions 8 × 1 × 300 × 6 give planes
    // of 1800 values with strides 1800, 6 and 1.
    const ArrayView plane(raw.data() + index * plane_size, {dims[1], dims[2], dims[3]},
                          {static_cast<std::ptrdiff_t>(dims[2] * dims[3]), static_cast<std::ptrdiff_t>(dims[3]), 1});
    return apply_layout_thresholds_and_nms(options, plane, records[index][0], records[index][1]);
}

LayoutBatchDetections postprocess_layout_batch(const LayoutPostProcess& options, const Array& raw,
                                               std::vector<ResizeRecord> records) {
    LayoutBatchDetections batch;
    // An array without four dimensions yields an empty batch. Pictures without a record, or
    // records without a picture, are left out.
    const std::size_t n = raw.ndim() == 4 ? std::min(raw.shape()[0], records.size()) : 0;
    auto pictures = parallel_map_indexed(
        n, [&](std::size_t i) { return postprocess_layout_image(options, raw, records, i); });
    for (auto& picture : pictures) {
        batch.boxes.push_back(std::move(picture.boxes));
        batch.class_ids.push_back(std::move(picture.class_ids));
        batch.scores.push_back(std::move(picture.scores));
    }
    return batch;
}

std::vector<LayoutBox> unclip_layout_boxes(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                           float width_ratio, float height_ratio, const LayoutClassRatios* per_class) {
    const std::size_t n = std::min(boxes.size(), class_ids.size());
    std::vector<LayoutBox> result;
    result.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        float wr = width_ratio, hr = height_ratio;
        // A class with no entry of its own keeps the ratios passed in.
        if (per_class && !per_class->empty())
            if (auto found = per_class->find(class_ids[k]); found != per_class->end()) std::tie(wr, hr) = found->second;
        // With both ratios about 1 the box is copied with its own points; going on would replace
        // it by its bounding rectangle.
        if (std::abs(wr - 1.0f) < 1e-6f && std::abs(hr - 1.0f) < 1e-6f) {
            result.push_back(boxes[k]);
            continue;
        }
        const LayoutRect r = layout_bounding_rect(boxes[k]);
        // Scales about the centre: a width ratio of 1.5 turns 10 … 30 into centre 20 and half
        // width 15, so 5 … 35. The result isn't clamped to the picture.
        const float cx = r.x1 + (r.x2 - r.x1) * 0.5f, cy = r.y1 + (r.y2 - r.y1) * 0.5f;
        const float hw = wr * (r.x2 - r.x1) * 0.5f, hh = hr * (r.y2 - r.y1) * 0.5f;
        result.push_back(layout_rect_box(cx - hw, cy - hh, cx + hw, cy + hh));
    }
    return result;
}

LayoutUnclipArguments layout_unclip_arguments(const LayoutUnclipRatio& ratio) {
    return std::visit(detail::Overloaded{
                          [](const LayoutUnclipRatio::Uniform& u) {
                              return LayoutUnclipArguments{u.ratio, u.ratio, nullptr};
                          },
                          [](const LayoutUnclipRatio::Separate& s) {
                              return LayoutUnclipArguments{s.width, s.height, nullptr};
                          },
                          [](const LayoutUnclipRatio::PerClass& p) {
                              // The pointer refers into ratio, which must outlive the returned
                              // arguments. The ratios of 1 leave classes without an entry
                              // unchanged.
                              return LayoutUnclipArguments{1.0f, 1.0f, &p.ratios};
                          },
                      },
                      ratio.value);
}

LayoutBox merge_box_pair(const LayoutBox& a, const LayoutBox& b, LayoutMergeMode mode) {
    const LayoutRect ra = layout_bounding_rect(a), rb = layout_bounding_rect(b);
    switch (mode) {
        // Large and Small return one of the two boxes whole, with its own points, and a on equal
        // areas. Union builds a new rectangle around both.
        case LayoutMergeMode::Large: return ra.area() >= rb.area() ? a : b;
        case LayoutMergeMode::Small: return rb.area() < ra.area() ? b : a;
        case LayoutMergeMode::Union:
            return layout_rect_box(std::min(ra.x1, rb.x1), std::min(ra.y1, rb.y1), std::max(ra.x2, rb.x2),
                                   std::max(ra.y2, rb.y2));
    }
    return a;
}

// Merges boxes of one class around the best-scored one left. Each group keeps the highest score
// and the lowest input index of its members, and the result comes back in order of that index.
LayoutDetections merge_layout_boxes(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                    std::span<const float> scores,
                                    const std::unordered_map<std::size_t, std::string>& class_labels,
                                    const LayoutMergeModes* modes, float iou_threshold, std::size_t group_limit) {
    if (boxes.empty())
        return {{boxes.begin(), boxes.end()}, {class_ids.begin(), class_ids.end()}, {scores.begin(), scores.end()}};
    const std::size_t n = std::min({boxes.size(), class_ids.size(), scores.size()});
    const std::vector<std::size_t> order = layout_score_order(scores.first(n));
    std::vector<bool> processed(n, false);
    struct Group {
        LayoutBox box;
        std::size_t class_id;
        float score;
        std::size_t index;
    };
    std::vector<Group> groups;
    for (std::size_t p : order) {
        if (processed[p]) continue;
        processed[p] = true;
        // Large applies when no modes are given or the label has no entry.
        LayoutMergeMode mode = LayoutMergeMode::Large;
        if (modes) {
            const std::string label = layout_class_label(class_labels, class_ids[p]);
            if (auto found = modes->find(label); found != modes->end()) mode = found->second;
        }
        Group group{boxes[p], class_ids[p], scores[p], p};
        for (std::size_t q : order) {
            if (q == p || processed[q] || class_ids[q] != class_ids[p]) continue;
            // Overlap is measured against the group's current box, which may change with each
            // merge. The scan runs once, so a box passed over earlier isn't tried again for this
            // group and is left for a later one.
            if (layout_iou(layout_bounding_rect(group.box), layout_bounding_rect(boxes[q])) > iou_threshold) {
                group.box = merge_box_pair(group.box, boxes[q], mode);
                group.score = std::max(group.score, scores[q]);
                group.index = std::min(group.index, q);
                processed[q] = true;
            }
        }
        groups.push_back(std::move(group));
    }
    // The groups still stand by descending score here, so the cut drops the weakest; it has to
    // come before the sort by index.
    if (groups.size() > group_limit) groups.resize(group_limit);
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.index < b.index; });
    LayoutDetections merged;
    for (auto& group : groups) {
        merged.boxes.push_back(std::move(group.box));
        merged.class_ids.push_back(group.class_id);
        merged.scores.push_back(group.score);
    }
    return merged;
}

}  // namespace ostrel::ocr
