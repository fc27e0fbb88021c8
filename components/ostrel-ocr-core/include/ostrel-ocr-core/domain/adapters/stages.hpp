#pragma once
// The stages a pipeline runs, as the pipeline sees them: each stage adapter implements one of
// these, and tests put scripted stages in their place.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/domain/stage_input.hpp"
#include "ostrel-ocr-core/utils/point.hpp"

namespace ostrel::ocr {

struct DetectedRegion {
    Polygon polygon;  // in the pixels of the picture passed in
    float score = 0.0f;
};

// Per picture, in input order.
using DetectionOutput = std::vector<std::vector<DetectedRegion>>;

// One entry per recognised picture in every list, in input order.
struct TextRecognitionOutput {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::vector<float>> char_positions;  // kept time step / sequence length
    std::vector<std::vector<std::size_t>> char_col_indices;
    std::vector<std::size_t> sequence_lengths;
};

struct Classification {
    std::string label;
    std::size_t class_id = 0;
    float score = 0.0f;
};

// Per classified picture, best first.
using ClassificationOutput = std::vector<std::vector<Classification>>;

class TextDetectionStage {
public:
    virtual ~TextDetectionStage() = default;
    virtual std::expected<DetectionOutput, OcrError> detect(StageInput input) const = 0;
};

class TextRecognitionStage {
public:
    virtual ~TextRecognitionStage() = default;
    virtual std::expected<TextRecognitionOutput, OcrError> recognize(std::vector<SharedImage> images) const = 0;
};

// Page orientation or text-line orientation.
class ClassificationStage {
public:
    virtual ~ClassificationStage() = default;
    virtual std::expected<ClassificationOutput, OcrError> classify(StageInput input) const = 0;
};

class RectificationStage {
public:
    virtual ~RectificationStage() = default;
    virtual std::expected<std::vector<RgbImage>, OcrError> rectify(std::vector<SharedImage> images) const = 0;
};

}  // namespace ostrel::ocr
