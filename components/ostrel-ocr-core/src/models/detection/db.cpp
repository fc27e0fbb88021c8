/*
 * Finds text polygons with a DB model for pictures of mixed sizes. db_detect_batch resizes the
 * pictures, groups those of equal resized size and runs one forward pass and one postprocessing
 * step per group. Each group remembers the input positions of its members, which is how the
 * results get back into input order.
 */
#include "ostrel-ocr-core/models/detection/db.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-expected/try.hpp"

#include "models/forward.hpp"

namespace ostrel::ocr {
namespace {

constexpr const char* model_name = "DB";

// Pictures of equal resized size, in input order, with their input positions.
struct SizeGroup {
    std::uint32_t width, height;
    std::vector<std::size_t> members;
};

// Groups appear in the order their size is first met. Resized sizes A, B, A give group A with
// members {0, 2} and group B with {1}. Pictures in one tensor must agree in size, which is why the
// grouping looks at sizes after resizing.
std::vector<SizeGroup> group_by_size(const std::vector<DynamicImage>& resized) {
    std::vector<SizeGroup> groups;
    for (std::size_t i = 0; i < resized.size(); ++i) {
        const std::uint32_t w = resized[i].width(), h = resized[i].height();
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const SizeGroup& g) { return g.width == w && g.height == h; });
        if (group == groups.end()) groups.push_back({w, h, {i}});
        else group->members.push_back(i);
    }
    return groups;
}

}  // namespace

std::expected<Array, OcrError> db_forward(const DbDetector& detector, const Array& input) {
    VELKORA_TRY(auto output, forward_first_output(detector.session, input, model_name));
    auto map = extract_f32_output_4d(std::move(output));
    if (!map) return std::unexpected(output_rank_error(model_name, 4, std::move(map.error())));
    return std::move(*map);
}

std::expected<DbBoxes, OcrError> db_detect_batch(const DbDetector& detector, std::vector<RgbImage> images,
                                                 const DbThresholds& thresholds) {
    DbBoxes result;
    if (images.empty()) return result;
    // The count is taken before the pictures are moved into the resize step.
    const std::size_t count = images.size();
    VELKORA_TRY(auto resized, resize_images_for_detection(wrap_rgb_images(std::move(images)), detector.resize));
    const std::vector<SizeGroup> groups = group_by_size(resized.images);
    emit_diagnostic(DiagnosticLevel::Debug,
                    fmt::format("DB forward: {} images grouped into {} shape batch(es)", count, groups.size()));
    // Sizing both lists up front lets groups write to their positions in any order, and leaves an
    // empty entry where postprocessing returns nothing for a picture.
    result.polygons.resize(count);
    result.scores.resize(count);
    for (const SizeGroup& group : groups) {
        std::vector<DynamicImage> members;
        std::vector<ResizeRecord> records;
        for (std::size_t i : group.members) {
            // Every index belongs to exactly one group, so each resized picture is moved out only
            // once. Records are pushed in the same order, which keeps them matched to the tensor's
            // pictures.
            members.push_back(std::move(resized.images[i]));
            records.push_back(resized.records[i]);
        }
        VELKORA_TRY(auto tensor, preprocess_batch_to_tensor(detector.normalize, std::move(members)));
        // An error in one group ends the call, and results of groups already finished are
        // discarded.
        VELKORA_TRY(auto map, db_forward(detector, tensor));
        VELKORA_TRY(auto boxes, db_postprocess_boxes(detector.postprocess, map.view(), records, thresholds));
        for (std::size_t k = 0; k < group.members.size(); ++k) {
            // Position k within the group is mapped back to input position i; in a group with
            // members {0, 2}, result 1 goes to picture 2.
            const std::size_t i = group.members[k];
            if (k < boxes.polygons.size()) result.polygons[i] = std::move(boxes.polygons[k]);
            if (k < boxes.scores.size()) result.scores[i] = std::move(boxes.scores[k]);
        }
    }
    return result;
}

}  // namespace ostrel::ocr
