#pragma once
// The CRNN text line recogniser: lines scaled to one height and padded to one width in a single
// tensor, one model run per batch, the arg-max under the session's lock and the CTC decoding
// after it.

#include <cstddef>
#include <expected>
#include <span>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr-core/processors/decode.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

struct CrnnRecognizer {
    OrtInfer session;
    std::size_t input_height = 48;
    std::size_t base_width = 320;  // the narrowest batch
    std::size_t max_width = 3200;  // the widest batch
    CtcLabelDecoder decoder;
};

// The (N, 3, input_height, W) tensor of the lines, W following the widest line's aspect ratio.
std::expected<Array, OcrError> crnn_preprocess(const CrnnRecognizer& recognizer, std::span<const SharedImage> images);

// Texts and scores (and, with `return_word_box`, the kept time steps), without any threshold.
std::expected<TextRecognitionOutput, OcrError> crnn_recognize_batch(const CrnnRecognizer& recognizer,
                                                                    std::span<const SharedImage> images,
                                                                    bool return_word_box);

}  // namespace ostrel::ocr
