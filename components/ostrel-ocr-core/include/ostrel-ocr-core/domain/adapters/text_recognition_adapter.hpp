#pragma once
// The text recognition stage: the CRNN recogniser with its score threshold and word-box flag.

#include <expected>
#include <optional>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr-core/models/recognition/crnn.hpp"

namespace ostrel::ocr {

struct TextRecognitionConfig {
    float score_threshold = 0.0f;  // texts scoring below it come back empty
    bool return_word_box = false;  // also return the time step of every kept character
};

class TextRecognitionAdapter final : public TextRecognitionStage {
public:
    TextRecognitionAdapter(CrnnRecognizer recognizer, TextRecognitionConfig config);

    const AdapterInfo& info() const { return info_; }
    const TextRecognitionConfig& config() const { return config_; }
    const CrnnRecognizer& recognizer() const { return recognizer_; }

    std::expected<TextRecognitionOutput, OcrError> recognize(std::vector<SharedImage> images) const override;

private:
    CrnnRecognizer recognizer_;
    AdapterInfo info_;
    TextRecognitionConfig config_;
};

// A given configuration replaces the threshold only; the word-box flag is always the adapter's.
std::expected<TextRecognitionOutput, OcrError> run_text_recognition(
    const TextRecognitionAdapter& adapter, std::span<const SharedImage> images,
    const std::optional<TextRecognitionConfig>& config = {});

}  // namespace ostrel::ocr
