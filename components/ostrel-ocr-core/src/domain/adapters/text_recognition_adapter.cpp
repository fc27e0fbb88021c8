/*
 * Recognizes the text in cropped pictures and blanks results that score too low. The recognize
 * method forwards to run_text_recognition, which runs the CRNN batch and passes its raw output
 * through apply_threshold. Entries are blanked rather than removed, so each text keeps its index
 * in the parallel lists.
 */
#include "ostrel-ocr-core/domain/adapters/text_recognition_adapter.hpp"

#include <fmt/format.h>

namespace ostrel::ocr {
namespace {

// Texts scoring below the threshold (NaN too) become empty with their positions; every list gets
// one entry per text.
TextRecognitionOutput apply_threshold(TextRecognitionOutput raw, float threshold) {
    TextRecognitionOutput out;
    const std::size_t n = raw.texts.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A text without a score counts as 0.0, so it is kept only when the threshold is 0 or
        // lower.
        const float score = i < raw.scores.size() ? raw.scores[i] : 0.0f;
        const bool kept = score >= threshold;
        // With a threshold of 0.5, a text scored 0.4 becomes "" and loses its positions, but the
        // 0.4 and its sequence length stay in the output.
        out.texts.push_back(kept ? std::move(raw.texts[i]) : std::string());
        out.scores.push_back(score);
        out.char_positions.push_back(kept && i < raw.char_positions.size() ? std::move(raw.char_positions[i])
                                                                           : std::vector<float>{});
        out.char_col_indices.push_back(kept && i < raw.char_col_indices.size() ? std::move(raw.char_col_indices[i])
                                                                               : std::vector<std::size_t>{});
        out.sequence_lengths.push_back(i < raw.sequence_lengths.size() ? raw.sequence_lengths[i] : 0);
    }
    return out;
}

}  // namespace

TextRecognitionAdapter::TextRecognitionAdapter(CrnnRecognizer recognizer, TextRecognitionConfig config)
    : recognizer_(std::move(recognizer)),
      info_("text_recognition", TaskType::TextRecognition, "Recognizes text content from image regions"),
      config_(config) {}

std::expected<TextRecognitionOutput, OcrError> TextRecognitionAdapter::recognize(
    std::vector<SharedImage> images) const {
    return run_text_recognition(*this, images);
}

std::expected<TextRecognitionOutput, OcrError> run_text_recognition(
    const TextRecognitionAdapter& adapter, std::span<const SharedImage> images,
    const std::optional<TextRecognitionConfig>& config) {
    // Word boxes follow the adapter's own config even when an override is passed; the override
    // supplies the score threshold alone.
    const bool word_boxes = adapter.config().return_word_box;
    auto raw = crnn_recognize_batch(adapter.recognizer(), images, word_boxes);
    if (!raw)
        return std::unexpected(
            wrap_adapter_error("TextRecognitionAdapter",
                               fmt::format("forward (batch_size={}, return_word_box={})", images.size(), word_boxes),
                               std::move(raw.error())));
    const float threshold = config ? config->score_threshold : adapter.config().score_threshold;
    // The raw output is moved in because apply_threshold moves the kept strings and position lists
    // out of it.
    return apply_threshold(std::move(*raw), threshold);
}

}  // namespace ostrel::ocr
