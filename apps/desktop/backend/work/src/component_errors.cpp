/*
 * Converts the errors of the comparison, recognition and assistant components into AppError,
 * choosing the kind and, for most of them, passing on the component's formatted text.
 */
#include "velkora-work/component_errors.hpp"

namespace velkora {

AppError from_source_error(const compare::SourceReadError& error) {
    return AppError::of(ErrorKind::CompareSource, compare::source_error_to_string(error));
}

AppError from_ocr_error(const ostrel::ocr::Error& error) {
    return AppError::of(ErrorKind::Recognition, ostrel::ocr::format_ocr_error(error));
}

AppError from_ocr_engine_error(const ocr::OcrEngineError& error) {
    return AppError::of(ErrorKind::OcrEngine, ocr::format_ocr_engine_error(error));
}

// A page error is reduced to its kind, and the component's own text is not carried over.
AppError from_ocr_page_error(const ocr::OcrEngineError& error) {
    switch (error.kind) {
        case ocr::OcrEngineError::Kind::RuntimeLoad: return AppError::of(ErrorKind::OcrRuntimeNotLoaded);
        case ocr::OcrEngineError::Kind::ModelsMissing: return AppError::of(ErrorKind::OcrModelsMissing);
        case ocr::OcrEngineError::Kind::Recognition: return AppError::of(ErrorKind::PageNotRecognised);
        case ocr::OcrEngineError::Kind::ImageHandling: return AppError::of(ErrorKind::PageImageNotProcessed);
    }
    // Reached only by a value outside the enumerators, which is reported as an unrecognised page.
    return AppError::of(ErrorKind::PageNotRecognised);
}

AppError from_ai_error(const ai::AiError& error) {
    // The raw detail is attached for the log, apart from the formatted message.
    return AppError::of(ErrorKind::Assistant, ai::format_ai_error(error)).with_log_detail(error.detail);
}

}  // namespace velkora
