#pragma once
// Stages with scripted answers that record how the run called them.

#include <functional>
#include <mutex>
#include <vector>

#include "ostrel-ocr-core/domain/adapters/stages.hpp"

namespace ostrel::ocr::testing {

// Finds the polygons `find` gives for each picture; fails a call of more than one picture while
// `fail_batches` is set.
class ScriptedDetection final : public TextDetectionStage {
public:
    explicit ScriptedDetection(std::function<std::vector<Polygon>(const RgbImage&)> find) : find_(std::move(find)) {}

    std::expected<DetectionOutput, OcrError> detect(StageInput input) const override {
        std::lock_guard lock(mutex_);
        calls.push_back(input.images.size());
        if (fail_batches && input.images.size() > 1) return std::unexpected(OcrError::invalid_input("batch refused"));
        DetectionOutput output;
        for (const SharedImage& image : input.images) {
            std::vector<DetectedRegion> regions;
            for (Polygon& p : find_(*image)) regions.push_back({std::move(p), 0.9f});
            output.push_back(std::move(regions));
        }
        return output;
    }

    bool fail_batches = false;
    mutable std::vector<std::size_t> calls;

private:
    std::function<std::vector<Polygon>(const RgbImage&)> find_;
    mutable std::mutex mutex_;
};

// Reads each crop as `read` says, with one column per character at steps 0, 2, 4, … of 40.
class ScriptedRecognition final : public TextRecognitionStage {
public:
    explicit ScriptedRecognition(std::function<std::string(const RgbImage&)> read) : read_(std::move(read)) {}

    std::expected<TextRecognitionOutput, OcrError> recognize(std::vector<SharedImage> images) const override {
        std::lock_guard lock(mutex_);
        calls.push_back(images.size());
        TextRecognitionOutput out;
        for (const SharedImage& image : images) {
            crops.push_back(image);
            std::string text = read_(*image);
            std::vector<std::size_t> columns;
            for (std::size_t i = 0; i < std::max<std::size_t>(text.size(), 1); ++i) columns.push_back(2 * i);
            out.texts.push_back(std::move(text));
            out.scores.push_back(0.75f);
            out.char_positions.push_back({});
            out.char_col_indices.push_back(std::move(columns));
            out.sequence_lengths.push_back(40);
        }
        return out;
    }

    mutable std::vector<std::size_t> calls;
    mutable std::vector<SharedImage> crops;

private:
    std::function<std::string(const RgbImage&)> read_;
    mutable std::mutex mutex_;
};

// Answers one class for every picture.
class ScriptedClassification final : public ClassificationStage {
public:
    explicit ScriptedClassification(std::size_t class_id) : class_id_(class_id) {}
    std::expected<ClassificationOutput, OcrError> classify(StageInput input) const override {
        return ClassificationOutput(input.images.size(), {{std::to_string(class_id_), class_id_, 0.9f}});
    }

private:
    std::size_t class_id_;
};

// Answers a blank picture of a fixed size.
class ScriptedRectifier final : public RectificationStage {
public:
    std::expected<std::vector<RgbImage>, OcrError> rectify(std::vector<SharedImage> images) const override {
        std::vector<RgbImage> out;
        for (std::size_t i = 0; i < images.size(); ++i) out.emplace_back(300, 200, 255, 255, 255);
        return out;
    }
};

}  // namespace ostrel::ocr::testing
