#pragma once
// Printing the pages of a print job on a device: each page rendered at the device's resolution
// (at most 300 dots per inch) as the window shows it, turned by a quarter when its orientation
// differs from the printable area's, shrunk to fit but never enlarged, centred, one page picture
// at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/print_dialog.hpp"
#include "velkora-documents/print_pages.hpp"
#include "velkora-work/printing/print_device.hpp"

namespace velkora {

// The pages that `ranges` name, in their order, for a document of `page_count` pages: each range
// from its smaller to its larger end, the numbers outside the document left out, a page named by
// two ranges printed twice. No ranges: every page.
std::vector<std::uint64_t> pages_to_print(const std::optional<std::vector<PageRange>>& ranges,
                                          std::uint64_t page_count);

// The resolution pages are rendered at: the device's horizontal one, within 1..300.
double render_dpi(const DeviceCaps& caps);

// The width in pixels of a page `page_width` points wide rendered at `dpi`: rounded, halves away
// from zero, within 1..4294967295.
std::uint32_t picture_width(double dpi, double page_width);

struct PagePlacement {
    // Quarter turns clockwise the picture gets first: 0, 1, or 3 (a quarter counter-clockwise).
    unsigned quarter_turns = 0;
    PixelRect rect;
    friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};

// Where a page of `page` points as displayed, whose /Rotate is `rotate`, goes in the printable
// area: turned by a quarter when one of the two is landscape and the other not (a square counts
// as upright), then shrunk to fit (never enlarged) and centred; the rectangle's numbers cut
// towards zero into 32 bits, a value that is no number becoming 0. The turn is clockwise, but
// counter-clockwise for a page rotated by 90 degrees: a page the user turned by a quarter lies
// on the sheet as it was drawn, its text upright, never upside down.
PagePlacement place_page(const DeviceCaps& caps, pdf::PageSize page, std::uint16_t rotate = 0);

// Prints the listed pages of `job` (0-based, in list order, those at or beyond the page count
// skipped) as one document on `device`. A list that names no page of the document starts no
// document at all. A stop asked for through `stop` ends the printing between two pages.
// Every failure after the document started drops it (abort_doc): the printer's job is
// cancelled, no partial file is written.
// Errors: those of the device; RendererNotLoaded without PDFium; a page's render error; Cancelled.
std::expected<void, AppError> print_pages(PrintDevice& device, PrintPages job, std::span<const std::uint64_t> pages,
                                          std::stop_token stop = {});

}  // namespace velkora
