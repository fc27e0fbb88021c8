#pragma once
// What a page that no longer draws a picture leaves behind in resources it shares with other
// pages: the page-tree nodes it inherited them from, and resource dictionaries other pages refer
// to as well.

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf::detail {

// After page `page_index` stopped drawing the pictures and forms `ids` through its resources:
// every other page whose resources (own, shared or inherited) name one of them under a name its
// own content does not paint gets resources of its own without those names; every other page
// that inherits its resources from a page-tree node naming one of them gets resources of its own
// (the names it does not paint left out), and those nodes, also the one page `page_index` took
// its resources from, lose /Resources. Afterwards `ids` are reachable only from pages that paint
// them themselves. A page whose content cannot be read, or that paints a form without resources
// of its own (which draws with the page's), keeps every name. Page `page_index` itself must hold
// resources of its own by then, or get them before the document is written.
// Errors: those of page_resources, page_dictionary, load_object and resolving /XObject.
std::expected<void, PdfError> release_shared_xobjects(PdfDocument& doc, std::uint64_t page_index,
                                                      const std::vector<ObjectId>& ids);

// The objects the /XObject resources of page `page_index` (own or inherited) refer to.
std::expected<std::vector<ObjectId>, PdfError> page_xobject_ids(const PdfDocument& doc, std::uint64_t page_index);

}  // namespace velkora::pdf::detail
