#pragma once
// Copies of the form XObjects a redaction changes, for the drawings under the areas alone: a
// form that other pages draw too, that an annotation or a form field shows, or that the page
// draws again elsewhere keeps its bytes there.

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

// Gives every drawing of a form that the areas change on page `page_index`, and every drawing
// on the way from the page down to one, a copy of its form wherever the form is drawn anywhere
// else too: on another page, by an annotation's or a field's appearance, or by a drawing on this
// page that the areas leave alone. The content painting such a drawing then names the copy, under
// a name of its own when it paints the same name more than once. A form that only the changed
// drawings draw is kept by the first of them. Answers whether anything was copied: the page must
// then be scanned again.
// Errors: those of extract_page_drawings, load_object, next_object_number, set_owner_xobject,
// add_owner_xobject, locate_content_operator and apply_content_edits.
std::expected<bool, PdfError> unshare_changed_forms(PdfDocument& doc, std::uint64_t page_index,
                                                    const std::vector<PdfRect>& areas);

}  // namespace velkora::pdf::detail
