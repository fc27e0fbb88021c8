#pragma once
// The errors of the components the work layer adds as back-end errors: one function per
// component, each keeping the component's own text unchanged. The document layer's components
// are mapped in velkora/documents/component_errors.hpp.

#include "ostrel-ocr-core/core/error.hpp"
#include "velkora-ai/error.hpp"
#include "velkora-compare/source_error.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora {

// Kind CompareSource, "источник не прочитан: {cause}".
AppError from_source_error(const compare::SourceReadError& error);
// Kind Recognition: "распознавание: " and the pipeline's English display text, as the
// recognition engine shows it.
AppError from_ocr_error(const ostrel::ocr::Error& error);
// Kind Assistant, the text of format_ai_error.
AppError from_ai_error(const ai::AiError& error);

}  // namespace velkora
