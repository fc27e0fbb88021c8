#pragma once
// Two services that word editing on scans stands on: the font catalogue the user interface
// offers for a correction, and the picture of the page being edited, large enough to find and
// erase the ink of single words.

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/page_pictures.hpp"
#include "velkora/documents/scan_raster.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora {
struct AppState;
struct OpenDocument;
}  // namespace velkora

namespace velkora::scanprint {

// The faces of the loaded font set in its order: {"id", "label", "family", "bold", "italic"}
// each. Errors: the text recorded when the font set did not load (FontSetFailed), else
// FontSetNotLoaded.
std::expected<Json, AppError> font_catalog(const AppState& state);

// The width to render a page for editing: its widest picture, within 1600 .. 3200 pixels.
std::uint32_t edit_picture_width(const std::vector<pdf::PageImage>& pictures);

// The document's current page as displayed (rotation applied), RGB, drawn with forms from the
// document's current bytes. Takes the PDFium lock for the drawing only; the caller holds the
// document. Errors: the text of the document's bytes; PdfiumMissing; the rendering text.
std::expected<PageRaster, AppError> page_picture_for_edit(AppState& state, const OpenDocument& document);

}  // namespace velkora::scanprint
