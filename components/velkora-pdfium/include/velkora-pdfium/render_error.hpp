#pragma once
// The one error type of the PDFium component.

#include <string>
#include <string_view>

namespace velkora::pdfium {

enum class RenderErrorKind {
    // No candidate file could be loaded and bound; the detail lists the places searched.
    NotFound,
    // PDFium failed to open the document, load the page, create the bitmap or draw; the detail
    // describes the failure (with PDFium's error code where PDFium gives one).
    Pdfium,
    // The PNG encoder failed; the detail is its message.
    Png,
    // No PDFium engine was loaded at start-up; the detail is the load failure text.
    Unavailable,
    // A page picture for the user interface failed; the detail is the text of the inner error.
    NotRendered,
};

struct RenderError {
    RenderErrorKind kind;
    std::string detail;

    // The Russian display text, for example "PDFium: слишком большая картинка".
    std::string message() const;
};

// "библиотека PDFium не найдена (искали: {searched})".
std::string describe_pdfium_not_found(std::string_view searched);

}  // namespace velkora::pdfium
