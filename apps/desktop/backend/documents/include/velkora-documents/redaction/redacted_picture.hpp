#pragma once
// The new picture of a whole-page scan under redaction: the page rendered as it stands, rotated
// back into its user space, the areas painted black, encoded as JPEG, with the words of its text
// layer that lie outside the areas.
//
// Threads: called with the document's lock held; takes the PDFium lock for the render alone
// (document lock first, then the PDFium lock).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-documents/edits/page_records.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {

struct DocumentServices;

// The JPEG quality of a redacted page picture.
inline constexpr int kRedactedPictureQuality = 90;

// The picture of page `page` with `areas` (user space) blacked out, rendered at
// scan_render_width with forms left out. Errors: that of the document's bytes; PdfiumMissing;
// the PDFium error; the JPEG encoder's. The page's pictures and
// words that cannot be read count as none.
std::expected<PagePicture, AppError> redacted_page_picture(DocumentServices& services, DocumentLock& document,
                                                           std::uint64_t page, const std::vector<pdf::PdfRect>& areas);

}  // namespace velkora
