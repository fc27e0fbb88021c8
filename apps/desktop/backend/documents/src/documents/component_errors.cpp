/*
 * Turns the errors of the PDF, rendering, image, Markdown and scan-edit components into AppError,
 * choosing the kind and carrying over the component's own text where there is one.
 */
#include "velkora-documents/component_errors.hpp"

namespace velkora {

AppError from_pdf_error(const pdf::PdfError& error) {
    return AppError::of(ErrorKind::Pdf, pdf::pdf_error_to_string(error));
}

AppError from_render_error(const pdfium::RenderError& error) {
    return AppError::of(ErrorKind::Render, error.message());
}

AppError from_image_error(std::string_view text) { return AppError::of(ErrorKind::Image, text); }

AppError from_markdown_error(const pdfmd::PdfmdError& error) {
    return AppError::of(ErrorKind::Markdown,
                        fmt::format("{}: {}", pdfmd::kShortName, pdfmd::pdfmd_error_to_string(error)));
}

// A missing face, an empty font set and a word without room keep kinds of their own; FontSetEmpty
// is answered without the detail.
AppError from_scan_edit_error(const scanedit::ScanEditError& error) {
    switch (error.kind) {
        case scanedit::ScanEditErrorKind::NoSuchFace: return AppError::of(ErrorKind::NoSuchFace, error.detail);
        case scanedit::ScanEditErrorKind::FontSetEmpty: return AppError::of(ErrorKind::FontSetEmpty);
        case scanedit::ScanEditErrorKind::PatchNotEncoded:
            return AppError::of(ErrorKind::PatchNotEncoded, error.detail);
        case scanedit::ScanEditErrorKind::NoRoomForWord:
            return AppError::of(ErrorKind::NoRoomForScanWord, error.detail);
    }
    // Every case above returns, so only a kind that none of them names gets here; it carries the
    // full message instead of the bare detail.
    return AppError::of(ErrorKind::PatchNotEncoded, error.message());
}

}  // namespace velkora
