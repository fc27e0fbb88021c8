/*
 * Builds the Russian message for an engine error by putting a prefix chosen by its kind before the
 * error's own text.
 */
#include "velkora-ocr/ocr_engine_error.hpp"

#include <fmt/format.h>

namespace velkora::ocr {

std::string format_ocr_engine_error(const OcrEngineError& error) {
    switch (error.kind) {
        case OcrEngineError::Kind::RuntimeLoad: return fmt::format("ONNX Runtime не загрузился: {}", error.text);
        case OcrEngineError::Kind::ModelsMissing: return fmt::format("модели распознавания не найдены: {}", error.text);
        case OcrEngineError::Kind::Recognition: return fmt::format("распознавание: {}", error.text);
        case OcrEngineError::Kind::ImageHandling: return fmt::format("обработка изображения: {}", error.text);
    }
    // Reached only when the kind matches none of the cases above; the text then goes out without a
    // prefix.
    return error.text;
}

}  // namespace velkora::ocr
