#pragma once
// New PDF files to start from: an empty document, and a document of blank pages.
//
// Both are complete files in a fixed form (line-feed line ends, a classic cross-reference table,
// generation 0 everywhere, no /Info and no /ID), written from fixed text so that their bytes never
// change. Callers parse them like any other file and change them through the object layer.
// Pure functions; they cannot fail and may be called from any thread.

#include <string>
#include <vector>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora::pdf {

// Page sizes are PageSize values of page_geometry.hpp: width and height in PDF points.

// The width and height of an A4 page, the page of a blank file made from no sizes.
inline constexpr PageSize kA4PageSize{595.276, 841.89};

// The 243 bytes of a file whose page tree is empty.
std::string write_empty_pdf();

// A file with one blank page per size, in order. Widths and heights below 1 point, and values
// that are not finite numbers, become 1; no sizes at all give one A4 page.
std::string write_blank_pages_pdf(const std::vector<PageSize>& sizes);

// The shortest text of `value` with at most 3 decimals ("595.276", "841.89", "612"); values that
// round to nothing, not-a-number and the infinities give "0".
std::string format_pdf_number(double value);

}  // namespace velkora::pdf
