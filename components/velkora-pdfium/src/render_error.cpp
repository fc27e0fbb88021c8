/*
 * Turns a render error into display text: the kind picks a format string and the detail fills its
 * placeholder.
 */
#include "velkora-pdfium/render_error.hpp"

#include <fmt/format.h>

namespace velkora::pdfium {
namespace {

// The display text of each kind; {} stands for the detail.
constexpr std::string_view message_format(RenderErrorKind kind) {
    switch (kind) {
        case RenderErrorKind::NotFound: return "библиотека PDFium не найдена (искали: {})";
        case RenderErrorKind::Pdfium: return "PDFium: {}";
        case RenderErrorKind::Png: return "PNG: {}";
        case RenderErrorKind::Unavailable: return "Растр недоступен: {}";
        case RenderErrorKind::NotRendered: return "Страница не отрисована: {}";
    }
    return "{}";
}

}  // namespace

// fmt::runtime is needed because the format is chosen at run time, so fmt cannot check it while
// compiling: a format with a second {} would throw here.
std::string RenderError::message() const { return fmt::format(fmt::runtime(message_format(kind)), detail); }

std::string describe_pdfium_not_found(std::string_view searched) {
    return RenderError{RenderErrorKind::NotFound, std::string(searched)}.message();
}

}  // namespace velkora::pdfium
