#pragma once
// Running a built pipeline over pictures: orientation and rectification when configured,
// detection in batches, regions cut out upright, recognition in chunks of similar aspect ratio,
// and the results in the frame of each input picture.

#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr/builder.hpp"
#include "ostrel-ocr/records.hpp"

namespace ostrel::ocr {

// One result per picture, in input order, or the error that stopped the run.
std::expected<std::vector<OcrImageResult>, OcrError> run_ocr_pipeline(const OcrPipeline& pipeline,
                                                                      std::vector<RgbImage> images);

// One region waiting for recognition.
struct RecognitionJob {
    std::size_t picture_index = 0;
    std::size_t region_index = 0;  // in the picture's polygon list
    Polygon polygon;
    SharedImage crop;
    std::optional<float> line_orientation_angle;
    float aspect_ratio = 0.0f;  // crop width / height
};

// The most jobs that wait for recognition at a time.
inline constexpr std::size_t recognition_queue_capacity = 4096;

// Recognises the jobs and stores each region at its slot; slots outside the lists are dropped.
std::expected<void, OcrError> recognize_image_regions(const OcrPipeline& pipeline, std::vector<RecognitionJob> queue,
                                                      std::vector<std::vector<std::optional<TextRegion>>>& slots);

// The region cut out of the picture upright (perspective for four points, its bounding box
// otherwise); nothing when it cannot be cut.
std::optional<SharedImage> crop_region_image(const SharedImage& image, const Polygon& polygon);

// The word boxes of a recognised region: by the recogniser's columns, else by its positions,
// else none. `chunk_ratio` is the widest aspect ratio of the region's recognition chunk.
std::optional<std::vector<Polygon>> region_word_boxes(const Polygon& polygon, std::string_view text,
                                                      const std::vector<std::size_t>& columns,
                                                      std::size_t sequence_length, const std::vector<float>& positions,
                                                      float aspect_ratio, float chunk_ratio);

}  // namespace ostrel::ocr
