#pragma once
// The errors of the components the document layer uses as back-end errors: one function per
// component, each keeping the component's own text unchanged.

#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdfium/render_error.hpp"
#include "velkora-pdfmd/error.hpp"
#include "velkora-scanedit/error.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// Kind Pdf, the text of pdf_error_to_string.
AppError from_pdf_error(const pdf::PdfError& error);
// Kind Render, the text of RenderError::message.
AppError from_render_error(const pdfium::RenderError& error);
// Kind Image: a picture codec's own text, unchanged.
AppError from_image_error(std::string_view text);
// Kind Markdown: the converter's short name, a colon and its text ("pdfmd: страница 2: …").
AppError from_markdown_error(const pdfmd::PdfmdError& error);
// Kinds NoSuchFace, FontSetEmpty and PatchNotEncoded, the texts of scan editing unchanged.
AppError from_scan_edit_error(const scanedit::ScanEditError& error);

}  // namespace velkora
