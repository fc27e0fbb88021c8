#pragma once
// The errors of the components as back-end errors: one function per component, each keeping the
// component's own text unchanged.

#include "velkora-ai/error.hpp"
#include "velkora-compare/source_error.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdfium/render_error.hpp"
#include "velkora-pdfmd/error.hpp"
#include "ostrel-ocr-core/core/error.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora-scanedit/error.hpp"

namespace velkora {

// Kind Pdf, the text of pdf_error_to_string.
AppError from_pdf_error(const pdf::PdfError& error);
// Kind Render, the text of RenderError::message.
AppError from_render_error(const pdfium::RenderError& error);
// Kind Image: a picture codec's own text, unchanged.
AppError from_image_error(std::string_view text);
// Kind CompareSource, "источник не прочитан: {cause}".
AppError from_source_error(const compare::SourceReadError& error);
// Kind Markdown: the converter's short name, a colon and its text ("pdfmd: страница 2: …").
AppError from_markdown_error(const pdfmd::PdfmdError& error);
// Kind Recognition: "распознавание: " and the pipeline's English display text, as the
// recognition engine shows it.
AppError from_ocr_error(const ostrel::ocr::Error& error);
// Kinds NoSuchFace, FontSetEmpty and PatchNotEncoded, the texts of scan editing unchanged.
AppError from_scan_edit_error(const scanedit::ScanEditError& error);
// Kind Assistant, the text of format_ai_error.
AppError from_ai_error(const ai::AiError& error);

}  // namespace velkora
