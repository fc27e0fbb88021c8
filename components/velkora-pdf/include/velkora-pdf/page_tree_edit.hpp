#pragma once
// Page tree editing: rotation, a new page order, removal of pages, blank pages, and the services
// that page import builds on.
//
// Every change is stored with set_object in the document's changed objects; nothing is written
// to bytes here. After a change of the page set or order the tree is flat: every page is a
// direct kid of the root /Pages node and holds the attributes it inherited (/Resources,
// /MediaBox, /CropBox, /Rotate), so the intermediate nodes can be dropped without changing how
// a page looks. The intermediate nodes stay in the changed objects, unreferenced; the whole-
// document writer leaves them out.
//
// Threads: the editors change the document's page table in place and need the document to
// themselves for the whole call. After an error a document may hold some of the changes; callers
// drop such a document and never write it.

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

// Sets page `index`'s /Rotate to the absolute value (degrees / 90, truncated toward zero, taken
// modulo 4 into 0..3) × 90, so -90 gives 270 and 45 gives 0, and updates its page table entry.
// Errors: NoSuchPage; EditFailed "страница без ссылки на объект"; those of page_dictionary.
std::expected<void, PdfError> set_page_rotation(PdfDocument& doc, std::uint64_t index, std::int64_t degrees);

// Puts the pages into a new order: position k of `order` holds the old index of the page that
// becomes page k. Each page gets the root as parent and its inherited attributes; the root keeps
// its own. The page table is permuted, not read again. The length and the indexes are checked
// before anything changes. Errors: EditFailed "порядок из {} страниц для документа из {}",
// "страница {} в порядке дважды или её нет" (the index plus one), "страница без ссылки на
// объект"; Corrupt "корень /Pages не ссылка", "корень /Pages не словарь"; those of the catalog
// and of loading pages.
std::expected<void, PdfError> reorder_page_tree(PdfDocument& doc, const std::vector<std::uint64_t>& order);

// Removes the listed pages (indexes past the end are ignored, repeats count once) and flattens
// the tree, also for an empty list. Error: EditFailed "нельзя удалить все страницы" when no page
// would remain (nothing is changed then); those of push_down_page_attributes and set_page_list.
std::expected<void, PdfError> remove_pages(PdfDocument& doc, const std::vector<std::uint64_t>& pages);

// Inserts an empty page (MediaBox 0 0 max(width, 1) max(height, 1), a side that is not a number
// counts as 1; empty resources; an empty content stream) at min(at, page count). Takes two new
// object numbers, the content stream's first. Returns the page's id. Errors: those of
// root_pages_id, next_object_number, push_down_page_attributes and set_page_list.
std::expected<ObjectId, PdfError> add_blank_page(PdfDocument& doc, std::uint64_t at, double width, double height);

// The root /Pages node. Error: Corrupt "корень /Pages не ссылка"; those of catalog_dictionary.
std::expected<ObjectId, PdfError> root_pages_id(const PdfDocument& doc);
// The dictionary of the root node `root`. Error: Corrupt "корень /Pages не словарь"; those of
// load_object.
std::expected<PdfDictionary, PdfError> root_pages_dictionary(const PdfDocument& doc, ObjectId root);

// Stores the objects of an empty page with `parent` as its /Parent, as add_blank_page makes
// them, without placing it in the page tree or the page table. Returns the page's id. Errors:
// those of next_object_number (the content stream may then stay, unreferenced).
std::expected<ObjectId, PdfError> store_blank_page(PdfDocument& doc, ObjectId parent, double width, double height);
// The MediaBox of a blank page: 0 0 max(width, 1) max(height, 1), a side that is not a number
// counting as 1.
PdfRect blank_page_box(double width, double height);

// Page `index`'s dictionary with the inherited attributes it lacks filled in; nothing stored.
// A key the page has is kept, whatever its value; a defaulted MediaBox and a rotation of 0 are
// not filled in. Errors: NoSuchPage; those of page_dictionary and page_resources.
std::expected<PdfDictionary, PdfError> page_with_inherited_attributes(const PdfDocument& doc, std::uint64_t index);

// Stores every page with its inherited attributes filled in and returns the page ids in page
// order. Error: EditFailed "страница без ссылки на объект" for a page that is not an indirect
// object; those of page_with_inherited_attributes.
std::expected<std::vector<ObjectId>, PdfError> push_down_page_attributes(PdfDocument& doc);

// Makes `pages`, in this order, the whole page tree: each gets the root as /Parent (ids that are
// not dictionaries are left as they are but still listed), the root gets /Kids and /Count and
// loses /MediaBox, /CropBox, /Rotate and /Resources, and the page table is rebuilt from the
// catalog. Errors: Corrupt "корень /Pages не словарь"; those of root_pages_id, load_object and
// build_page_table.
std::expected<void, PdfError> set_page_list(PdfDocument& doc, const std::vector<ObjectId>& pages);

}  // namespace velkora::pdf
