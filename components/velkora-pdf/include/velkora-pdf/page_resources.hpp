#pragma once
// Named resources of a page: fonts, pictures and graphics states that new page content uses.

#include <cstdint>
#include <expected>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

class PdfDocument;

// Registers `object` under `name` in the category dictionary `category` ("Font", "XObject",
// "ExtGState", ...) of page `page_index`'s resources, replacing an entry of that name. Both names
// are bytes without the slash. The page always ends up with direct resources of its own: where
// its resources or the category dictionary are an indirect object, or are inherited from a
// /Pages node, the page gets a direct copy with the new entry and the shared object stays as it
// was, so pages that share resources never see one another's additions. Only the page dictionary
// is stored, so a failure leaves the page as it was.
// Errors: NoSuchPage; those of page_dictionary, page_resources and load_object.
// Not atomic: callers serialise the edits of one document.
std::expected<void, PdfError> add_page_resource(PdfDocument& doc, std::uint64_t page_index, std::string_view category,
                                                std::string_view name, PdfObject object);

}  // namespace velkora::pdf
