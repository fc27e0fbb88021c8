#pragma once
// The error of the program's OCR component: a variant and its text, shown behind the variant's
// Russian prefix.

#include <cstdint>
#include <string>

namespace velkora::ocr {

struct OcrEngineError {
    enum class Kind : std::uint8_t {
        RuntimeLoad,    // "ONNX Runtime не загрузился: …"
        ModelsMissing,  // "модели распознавания не найдены: …"
        Recognition,    // "распознавание: …", the OCR pipeline's own text
        ImageHandling,  // "обработка изображения: …"
    };
    Kind kind;
    std::string text;
};

std::string format_ocr_engine_error(const OcrEngineError& error);

}  // namespace velkora::ocr
