#pragma once
// Copies of the form XObjects a redaction changes, for the redacted page alone: a form that
// other pages draw too keeps its bytes for them.

#include <cstdint>
#include <expected>
#include <set>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf::detail {

// The forms of the scan whose content the areas change: those showing a glyph whose centre lies
// in an area, and those drawing a picture that overlaps one.
std::set<ObjectId> forms_changed_by(const PageTextScan& scan, const std::vector<PdfRect>& areas);

// Gives the page its own copy of every form in `changed` that another page draws as well, and of
// every such form on the way from the page down to one; the page, or the form drawing it, then
// names the copy. Answers whether a copy was made: the page must then be scanned again.
// Errors: those of load_object, next_object_number, page_resources and set_owner_xobject.
std::expected<bool, PdfError> unshare_changed_forms(PdfDocument& doc, std::uint64_t page_index,
                                                    const PageTextScan& scan,
                                                    const std::set<ObjectId>& changed);

}  // namespace velkora::pdf::detail
