/*
 * Turns a converter error into its Russian message; the page number appears only in page errors.
 */
#include "velkora-pdfmd/error.hpp"

#include <fmt/format.h>

namespace velkora::pdfmd {

std::string pdfmd_error_to_string(const PdfmdError& error) {
    switch (error.kind) {
        case PdfmdErrorKind::Document: return fmt::format("документ не читается: {}", error.cause);
        case PdfmdErrorKind::Page: return fmt::format("страница {}: {}", error.page, error.cause);
    }
    // Reached only by a value outside the enumerators.
    return error.cause;
}

}  // namespace velkora::pdfmd
