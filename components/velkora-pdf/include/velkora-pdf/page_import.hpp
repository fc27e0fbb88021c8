#pragma once
// Copying pages of one document into another: the pages with everything they use, their
// annotations and the form fields of their widgets.
//
// The copy is deep: every object the chosen pages reach (contents, resources, fonts, pictures,
// annotations, fields, appearance streams) is copied once under a fresh number of the
// destination. References to pages that are not copied and to the source's page tree become
// null; the source's structure tree and private data (/StructParents, /StructParent, /PieceInfo,
// article beads) are cut. Links keep working when their target page is copied too (their
// destination becomes an explicit one on the new page) and are dropped when it is not; links
// without a destination, such as web links, stay. The top-level fields of the copied widgets join
// the destination's form, a clashing name getting "_2", "_3", … (up to "_999"); the source form's
// direct /DR entries missing from the destination's are added and its /NeedAppearances true is
// carried over. Nothing else of the source's catalog comes along: the outline is carried over by
// the callers (outline.hpp, with `page_map`).
//
// Threads: the source is only read; the destination is changed through set_object and its page
// table is replaced, so the call needs the destination to itself. The two must be different
// documents. After an error the destination may hold part of the copy; callers drop it.

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

struct ImportedPages {
    // The new page objects, one per requested index, in request order.
    std::vector<ObjectId> new_pages;
    // Source page to its new page; a page requested twice maps to the copy of its later request.
    PageMap page_map;
};

// Copies source pages `indices` (zero-based, in this order, repeats giving separate copies) and
// inserts them before destination page `at` (at the end when `at` is past the last page). The
// new page numbers are taken first, in request order. The destination's page tree comes out flat
// (every page a kid of the root, holding its inherited attributes), also for an empty list.
// Errors: NoSuchPage for an index past the source's pages (nothing stored then); those of
// root_pages_id, page_with_inherited_attributes, push_down_page_attributes, set_page_list and
// next_object_number; on the way into the destination's form, Corrupt "каталог не ссылка" and
// those of catalog_dictionary and of loading the form and its fields.
std::expected<ImportedPages, PdfError> import_pages(PdfDocument& destination, const PdfDocument& source,
                                                    const std::vector<std::uint64_t>& indices, std::uint64_t at);

}  // namespace velkora::pdf
