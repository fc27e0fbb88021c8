#pragma once
// What printing needs of the active document: its bytes as they are written out, the sizes and
// rotations of their pages and the PDFium access through which the printing thread renders them.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct DocumentServices;

// One print job; owned by the caller, safe to hand to another thread.
struct PrintPages {
    std::string name;                       // file name of the document's path; "" when none
    std::string bytes;                      // document_bytes_for_output
    std::vector<pdf::PageSize> page_sizes;  // of `bytes`, as displayed
    // Of `bytes`: each page's /Rotate (0, 90, 180 or 270), the user's turns included.
    std::vector<std::uint16_t> page_rotations;
    pdfium::PdfiumHandle renderer;  // the application's PDFium access, shared
};

// The print job of the active document, made under its lock. Errors: "Файл не открыт"; the
// text of document_bytes_for_output; the PDF error's text when those bytes do not parse or a
// page entry is missing.
std::expected<PrintPages, AppError> prepare_print_pages(DocumentServices& services);

}  // namespace velkora
