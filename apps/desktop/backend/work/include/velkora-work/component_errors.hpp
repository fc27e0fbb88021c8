#pragma once
// The errors of the components the work layer adds as back-end errors: one function per
// component, each keeping the component's own text unchanged. The document layer's components
// are mapped in velkora-documents/component_errors.hpp.

#include "ostrel-ocr-core/core/error.hpp"
#include "velkora-ai/error.hpp"
#include "velkora-compare/source_error.hpp"
#include "velkora-ocr/ocr_engine_error.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// Kind CompareSource, "источник не прочитан: {cause}".
AppError from_source_error(const compare::SourceReadError& error);
// Kind Recognition: "распознавание: " and the pipeline's English display text, as the
// recognition engine shows it.
AppError from_ocr_error(const ostrel::ocr::Error& error);
// Kind OcrEngine, the recognition engine's whole text (format_ocr_engine_error: "модели
// распознавания не найдены: …").
AppError from_ocr_engine_error(const ocr::OcrEngineError& error);
// The engine's failure on one page by its variant, without the engine's text: OcrRuntimeNotLoaded,
// OcrModelsMissing, PageNotRecognised or PageImageNotProcessed.
AppError from_ocr_page_error(const ocr::OcrEngineError& error);
// Kind Assistant, the text of format_ai_error.
AppError from_ai_error(const ai::AiError& error);

}  // namespace velkora
