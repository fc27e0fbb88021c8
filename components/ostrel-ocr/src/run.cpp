/*
 * Takes pictures through the whole pipeline: each is turned upright and rectified where those
 * stages exist, text is detected in batches, regions are cropped and queued, and the recognised
 * texts are gathered per picture. Recognition works in order of aspect ratio and across pictures,
 * so each job carries its picture and region index, and the shared slots put the texts back into
 * reading order. A stage's error ends the run for all pictures, except that a failed detection
 * batch is first retried picture by picture.
 */
#include <algorithm>

#include <fmt/format.h>

#include "ostrel-ocr-core/processors/geometry.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/parallel.hpp"
#include "ostrel-ocr-core/utils/rotate.hpp"
#include "ostrel-ocr/pipeline.hpp"
#include "velkora-expected/try.hpp"

namespace ostrel::ocr {
namespace {

// Crops of fewer regions are cut one after another.
constexpr std::size_t parallel_crop_threshold = 16;
// The floor of a chunk's ratio: crops with ratios 2 and 5 still give 6.67, and only a wider crop
// raises it.
constexpr float narrowest_chunk_ratio = 6.6666665f;  // 20 / 3

// A picture between preparation and result. Detection and cropping read the working picture, while
// the input is kept unchanged for the result.
struct PreparedImage {
    SharedImage input;
    std::optional<float> orientation_angle;
    // Set only when the page was not rectified, because a rotation alone cannot undo the
    // rectifier's changes. While it is empty, region points stay in the frame of the working
    // picture.
    std::optional<float> mapping_angle;
    // The size after turning and before rectifying, which is the frame map_back rotates from. An
    // 800 by 600 page of class 1 has 600 by 800 here.
    std::uint32_t oriented_width = 0;
    std::uint32_t oriented_height = 0;
    SharedImage working;
    std::optional<SharedImage> rectified;
};

using RegionSlots = std::vector<std::vector<std::optional<TextRegion>>>;

// Classes count quarter turns. Class 1 is undone counter-clockwise and class 3 clockwise; class 0
// and unknown classes share the given picture without a copy.
SharedImage turned_by_class(const SharedImage& image, std::size_t page_class) {
    switch (page_class) {
        case 1: return share_image(rotate_counter_clockwise(*image));
        case 2: return share_image(rotate_half_turn(*image));
        case 3: return share_image(rotate_clockwise(*image));
        default: return image;
    }
}

// Orientation must come before rectification, since the rectifier is given the turned page.
std::expected<PreparedImage, OcrError> prepare(const OcrPipeline& pipeline, RgbImage picture) {
    PreparedImage prepared;
    prepared.input = share_image(std::move(picture));
    SharedImage turned = prepared.input;
    if (pipeline.document_orientation) {
        VELKORA_TRY(auto classes, pipeline.document_orientation->classify(StageInput::unnamed({prepared.input})));
        // Without a class for the page it stays unturned and its angle stays empty, which differs
        // from a page classified as 0 degrees.
        if (!classes.empty() && !classes.front().empty()) {
            const std::size_t c = classes.front().front().class_id;
            prepared.orientation_angle = static_cast<float>(c) * 90.0f;
            turned = turned_by_class(prepared.input, c);
        }
    }
    prepared.oriented_width = turned->width;
    prepared.oriented_height = turned->height;
    prepared.working = turned;
    if (pipeline.rectifier) {
        VELKORA_TRY(auto rectified, pipeline.rectifier->rectify({turned}));
        // An empty answer from the rectifier leaves the turned page as the working picture, and
        // its regions are then still mapped back.
        if (!rectified.empty()) {
            prepared.working = share_image(std::move(rectified.front()));
            prepared.rectified = prepared.working;
        }
    }
    if (!prepared.rectified) prepared.mapping_angle = prepared.orientation_angle;
    return prepared;
}

// Only the polygons go on from here. A polygon's position in the returned list becomes its region
// index in jobs and slots.
std::vector<Polygon> ordered_polygons(const OcrPipeline& pipeline, std::vector<DetectedRegion> regions) {
    std::vector<Polygon> polygons;
    polygons.reserve(regions.size());
    for (DetectedRegion& region : regions) polygons.push_back(std::move(region.polygon));
    return sort_regions_reading_order(pipeline.text_type, polygons);
}

// Every picture's polygons in reading order; a failed batch is retried picture by picture.
std::expected<std::vector<std::vector<Polygon>>, OcrError> detect_all(const OcrPipeline& pipeline,
                                                                      const std::vector<PreparedImage>& prepared) {
    // Eight pictures at a time unless set otherwise. Zero is raised to 1, because the loop below
    // would never advance with a step of 0.
    const std::size_t batch = std::max<std::size_t>(pipeline.image_batch_size.value_or(8), 1);
    std::vector<std::vector<Polygon>> polygons(prepared.size());
    for (std::size_t start = 0; start < prepared.size(); start += batch) {
        const std::size_t end = std::min(start + batch, prepared.size());
        std::vector<SharedImage> pictures;
        for (std::size_t i = start; i < end; ++i) pictures.push_back(prepared[i].working);
        auto detected = pipeline.text_detection->detect(StageInput::unnamed(std::move(pictures)));
        if (detected) {
            // If the stage answers for fewer pictures than it was given, the remaining ones keep
            // an empty polygon list.
            for (std::size_t k = 0; k < end - start && k < detected->size(); ++k)
                polygons[start + k] = ordered_polygons(pipeline, std::move((*detected)[k]));
            continue;
        }
        // The batch error is only reported here, so that one bad picture does not cost the others
        // in its batch their regions.
        emit_diagnostic(DiagnosticLevel::Warn,
                        fmt::format("Batched text detection failed; falling back to per-image detection "
                                    "error=\"{}\" batch_start={} batch_end={}",
                                    format_ocr_error(detected.error()), start, end));
        for (std::size_t j = start; j < end; ++j) {
            // A picture that fails on its own as well ends the run with its error.
            VELKORA_TRY(auto alone, pipeline.text_detection->detect(StageInput::unnamed({prepared[j].working})));
            polygons[j] = ordered_polygons(pipeline,
                                           alone.empty() ? std::vector<DetectedRegion>{} : std::move(alone.front()));
        }
    }
    return polygons;
}

// Entry i belongs to polygon i on both paths. A polygon that could not be cropped leaves an empty
// entry, so the indices stay aligned.
std::vector<std::optional<SharedImage>> cut_out(const SharedImage& picture, const std::vector<Polygon>& polygons) {
    auto cut = [&](std::size_t i) { return crop_region_image(picture, polygons[i]); };
    if (polygons.size() >= parallel_crop_threshold) return parallel_map_indexed(polygons.size(), cut);
    std::vector<std::optional<SharedImage>> crops;
    crops.reserve(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) crops.push_back(cut(i));
    return crops;
}

// Width over height, where a height of 0 counts as 1 to avoid dividing by zero. A crop 480 wide
// and 48 high gives 10.
float aspect_ratio_of(const RgbImage& crop) {
    const float height = crop.height == 0 ? 1.0f : static_cast<float>(crop.height);
    return static_cast<float>(crop.width) / height;
}

// The picture's jobs, turned where the text-line stage finds them upside down.
std::expected<std::vector<RecognitionJob>, OcrError> jobs_of(const OcrPipeline& pipeline, std::size_t picture_index,
                                                             const SharedImage& picture,
                                                             const std::vector<Polygon>& polygons) {
    std::vector<std::optional<SharedImage>> crops = cut_out(picture, polygons);
    std::vector<RecognitionJob> jobs;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        // A region without a crop gets no job, but the later ones keep their own index i. Its slot
        // therefore stays empty and result_of leaves it out.
        if (!crops[i]) continue;
        jobs.push_back({picture_index, i, polygons[i], *crops[i], std::nullopt, aspect_ratio_of(**crops[i])});
    }
    if (!pipeline.text_line_orientation || jobs.empty()) return jobs;
    std::vector<SharedImage> lines;
    for (const RecognitionJob& job : jobs) lines.push_back(job.crop);
    VELKORA_TRY(auto classes, pipeline.text_line_orientation->classify(StageInput::unnamed(std::move(lines))));
    // Jobs and classes are matched by position. Jobs beyond the end of the answer, or with an
    // empty answer, keep their crop and have no angle.
    for (std::size_t i = 0; i < jobs.size() && i < classes.size(); ++i) {
        if (classes[i].empty()) continue;
        const std::size_t c = classes[i].front().class_id;
        // Class 0 gives 0 degrees and class 1 gives 180. Only class 1 turns the crop, and since a
        // half turn keeps width and height, the job's aspect ratio stays valid.
        jobs[i].line_orientation_angle = static_cast<float>(c) * 180.0f;
        if (c == 1) jobs[i].crop = share_image(rotate_half_turn(*jobs[i].crop));
    }
    return jobs;
}

// Jobs from several pictures share one queue, so that small pictures can fill recognition batches
// together. The queue is read whenever it reaches its capacity, and once more at the end for what
// is left.
std::expected<RegionSlots, OcrError> cut_and_recognize(const OcrPipeline& pipeline,
                                                       const std::vector<PreparedImage>& prepared,
                                                       const std::vector<std::vector<Polygon>>& polygons) {
    RegionSlots slots(prepared.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        // The slots need their full size before the first job is read, because store_chunk drops
        // jobs whose index lies outside them.
        slots[i].resize(polygons[i].size());
        total += polygons[i].size();
    }
    std::vector<RecognitionJob> queue;
    queue.reserve(std::min(total, recognition_queue_capacity));
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (polygons[i].empty()) continue;
        VELKORA_TRY(auto jobs, jobs_of(pipeline, i, prepared[i].working, polygons[i]));
        for (RecognitionJob& job : jobs) {
            queue.push_back(std::move(job));
            if (queue.size() < recognition_queue_capacity) continue;
            // The exchange hands the full queue over and leaves an empty one, which has lost its
            // reserved space. This may happen in the middle of a picture, because each job knows
            // its own slot.
            VELKORA_TRY_VOID(recognize_image_regions(pipeline, std::exchange(queue, {}), slots));
            queue.reserve(recognition_queue_capacity);
        }
    }
    if (!queue.empty()) VELKORA_TRY_VOID(recognize_image_regions(pipeline, std::move(queue), slots));
    return slots;
}

// Rotates the region's polygons from the turned page back to the input picture. All of them need
// the same angle and size, or the word boxes would no longer lie on their region.
void map_back(TextRegion& region, float angle, std::uint32_t width, std::uint32_t height) {
    region.bounding_box = rotate_polygon_points(region.bounding_box, angle, width, height);
    if (region.detection_polygon)
        region.detection_polygon = rotate_polygon_points(*region.detection_polygon, angle, width, height);
    if (region.recognition_polygon)
        region.recognition_polygon = rotate_polygon_points(*region.recognition_polygon, angle, width, height);
    if (region.word_boxes)
        for (Polygon& box : *region.word_boxes) box = rotate_polygon_points(box, angle, width, height);
}

// Moves the regions and pictures out of its arguments, so it can be called only once for each
// picture. Empty slots are dropped here, which closes the gaps while keeping the reading order.
OcrImageResult result_of(std::size_t index, PreparedImage& prepared, std::vector<std::optional<TextRegion>>& slots) {
    OcrImageResult result;
    for (auto& slot : slots)
        if (slot) result.text_regions.push_back(std::move(*slot));
    if (prepared.mapping_angle && !result.text_regions.empty())
        for (TextRegion& region : result.text_regions)
            map_back(region, *prepared.mapping_angle, prepared.oriented_width, prepared.oriented_height);
    result.input_name = std::make_shared<const std::string>(fmt::format("image_{}", index));
    result.index = index;
    result.input_image = std::move(prepared.input);
    result.orientation_angle = prepared.orientation_angle;
    result.rectified_image = std::move(prepared.rectified);
    return result;
}

// The texts of queue[start, end) as one batch, and the widest aspect ratio the batch was padded to.
struct ChunkRead {
    TextRecognitionOutput out;
    float chunk_ratio = narrowest_chunk_ratio;
};

// Only reads the queue, since several chunks are recognised from it at the same time. The texts
// come back in the order of the crops, so text j belongs to job start + j.
std::expected<ChunkRead, OcrError> recognize_chunk(const OcrPipeline& pipeline,
                                                   const std::vector<RecognitionJob>& queue, std::size_t start,
                                                   std::size_t end) {
    ChunkRead read;
    std::vector<SharedImage> crops;
    for (std::size_t j = start; j < end; ++j) {
        // The widest crop decides: ratios 3, 8 and 12 give 12. The column boxes need this to tell
        // how much of the padded width belongs to their own line.
        read.chunk_ratio = std::max(read.chunk_ratio, queue[j].aspect_ratio);
        crops.push_back(queue[j].crop);
    }
    VELKORA_TRY(auto recognized, pipeline.text_recognition->recognize(std::move(crops)));
    read.out = std::move(recognized);
    return read;
}

// The regions of the jobs queue[start, end), each in its picture's slot.
void store_chunk(const OcrPipeline& pipeline, std::vector<RecognitionJob>& queue, std::size_t start, std::size_t end,
                 ChunkRead read, RegionSlots& slots) {
    const TextRecognitionOutput& out = read.out;
    // Regions for which the stage returned no text keep an empty slot.
    for (std::size_t j = 0; j < end - start && j < out.texts.size(); ++j) {
        RecognitionJob& job = queue[start + j];
        if (job.picture_index >= slots.size() || job.region_index >= slots[job.picture_index].size()) continue;
        TextRegion region;
        if (pipeline.return_word_box) {
            // Empty lists with static lifetime let both arms of the conditionals below name an
            // existing vector, so no vector is copied.
            static const std::vector<std::size_t> no_columns;
            static const std::vector<float> no_positions;
            region.word_boxes = region_word_boxes(
                job.polygon, out.texts[j], j < out.char_col_indices.size() ? out.char_col_indices[j] : no_columns,
                j < out.sequence_lengths.size() ? out.sequence_lengths[j] : 0,
                j < out.char_positions.size() ? out.char_positions[j] : no_positions, job.aspect_ratio,
                read.chunk_ratio);
        }
        region.detection_polygon = job.polygon;
        region.recognition_polygon = job.polygon;
        // The polygon is moved last, because the word boxes and the two copies above still need
        // it.
        region.bounding_box = std::move(job.polygon);
        // A missing score is stored as 0, so a region with a text always has a confidence.
        region.confidence = j < out.scores.size() ? out.scores[j] : 0.0f;
        region.line_orientation_angle = job.line_orientation_angle;
        region.text = std::make_shared<const std::string>(out.texts[j]);
        slots[job.picture_index][job.region_index] = std::move(region);
    }
}

}  // namespace

// Sorting by aspect ratio puts crops of similar shape into one chunk, which keeps padding small.
// The queue is taken by value because it is reordered here and emptied of its polygons while
// storing.
std::expected<void, OcrError> recognize_image_regions(const OcrPipeline& pipeline, std::vector<RecognitionJob> queue,
                                                      RegionSlots& slots) {
    if (queue.empty()) return {};
    std::stable_sort(queue.begin(), queue.end(),
                     [](const RecognitionJob& a, const RecognitionJob& b) { return a.aspect_ratio < b.aspect_ratio; });
    // Zero is raised to 1, since the next line divides by it.
    const std::size_t chunk_size = std::max<std::size_t>(pipeline.region_batch_size.value_or(64), 1);
    // Rounds up: 130 jobs in chunks of 64 make three chunks, with 64, 64 and 2 jobs.
    const std::size_t chunks = (queue.size() + chunk_size - 1) / chunk_size;
    // The chunks are read side by side; each is the same batch, and gives the same texts, as when
    // they were read one after another. The first failed chunk in queue order is the error.
    const auto end_of = [&](std::size_t chunk) { return std::min((chunk + 1) * chunk_size, queue.size()); };
    auto read = parallel_map_indexed(
        chunks, [&](std::size_t chunk) { return recognize_chunk(pipeline, queue, chunk * chunk_size, end_of(chunk)); });
    // Storing starts after all chunks have been read and runs one chunk at a time, so the slots
    // need no lock. Chunks before a failed one are already in the slots when the error is
    // returned.
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        if (!read[chunk]) return std::unexpected(std::move(read[chunk].error()));
        store_chunk(pipeline, queue, chunk * chunk_size, end_of(chunk), std::move(*read[chunk]), slots);
    }
    return {};
}

// Result i belongs to image i. The images are consumed, and an empty list is an error instead of
// an empty result.
std::expected<std::vector<OcrImageResult>, OcrError> run_ocr_pipeline(const OcrPipeline& pipeline,
                                                                      std::vector<RgbImage> images) {
    if (images.empty())
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Validation failed in {}: field '{}' expected {}, but got '{}'",
                                                "OCR Pipeline", "images", "non-empty slice", "empty slice")));
    std::vector<PreparedImage> prepared;
    prepared.reserve(images.size());
    // All pictures are prepared before detection starts, because a detection batch spans several
    // of them.
    for (RgbImage& image : images) {
        VELKORA_TRY(auto one, prepare(pipeline, std::move(image)));
        prepared.push_back(std::move(one));
    }
    VELKORA_TRY(auto polygons, detect_all(pipeline, prepared));
    VELKORA_TRY(auto slots, cut_and_recognize(pipeline, prepared, polygons));
    std::vector<OcrImageResult> results;
    results.reserve(prepared.size());
    for (std::size_t i = 0; i < prepared.size(); ++i) results.push_back(result_of(i, prepared[i], slots[i]));
    return results;
}

}  // namespace ostrel::ocr
