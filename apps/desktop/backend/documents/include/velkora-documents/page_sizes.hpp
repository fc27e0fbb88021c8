#pragma once
// The sizes of all pages of a document as displayed: the visible box (the CropBox clipped to the
// MediaBox, or the MediaBox), width and height exchanged for a rotation of 90 or 270. Only the
// page table is read; no content is parsed.

#include <expected>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct OpenDocument;

// One size per page, in page order. Error: the NoSuchPage text should a page entry be missing.
std::expected<std::vector<pdf::PageSize>, AppError> page_sizes_pt(const pdf::PdfDocument& document);
std::expected<std::vector<pdf::PageSize>, AppError> page_sizes_pt(const OpenDocument& document);

// [[width, height], ...].
Json page_sizes_json(const std::vector<pdf::PageSize>& sizes);

}  // namespace velkora
