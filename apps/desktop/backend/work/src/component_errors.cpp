#include "velkora/work/component_errors.hpp"

namespace velkora {

AppError from_source_error(const compare::SourceReadError& error) {
    return AppError::of(ErrorKind::CompareSource, compare::source_error_to_string(error));
}

AppError from_ocr_error(const ostrel::ocr::Error& error) {
    return AppError::of(ErrorKind::Recognition, ostrel::ocr::format_ocr_error(error));
}

AppError from_ai_error(const ai::AiError& error) {
    return AppError::of(ErrorKind::Assistant, ai::format_ai_error(error)).with_log_detail(error.detail);
}

}  // namespace velkora
