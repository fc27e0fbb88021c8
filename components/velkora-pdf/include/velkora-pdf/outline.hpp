#pragma once
// Outlines (bookmarks) and destinations: reading a document's outline into OutlineItem records,
// writing a new outline from such records, and finding the page a destination points to.
//
// Destinations are resolved to page objects and never kept as names: an outline read here holds
// pages, and the outline written here points at pages directly ([page /Fit]). Every item written
// is closed (/Count is minus the number of its children).
//
// Reading is bounded whatever the file holds: at most kMaxOutlineItems items and levels 0 to
// kMaxOutlineLevel, each item object read once per reading; a name-tree lookup goes at most
// kMaxNameTreeDepth levels below the root and visits each node once; a destination is followed
// through at most kMaxDestinationSteps named destinations and /D entries. The readers never
// fail: damage ends the reading where it is and gives what was read.
//
// Threads: the readers only read the document; write_outline stores objects with set_object and
// is called on one thread at a time per document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"
#include "velkora-pdf/outline_item.hpp"

namespace velkora::pdf {

inline constexpr int kMaxOutlineLevel = 32;
inline constexpr std::uint32_t kMaxOutlineItems = 10'000;
inline constexpr int kMaxNameTreeDepth = 32;
inline constexpr int kMaxDestinationSteps = 32;

// The catalog's id: the trailer's /Root, which must be a reference.
// Error: Corrupt "каталог не ссылка".
std::expected<ObjectId, PdfError> catalog_object_id(const PdfDocument& doc);

// The page a destination points to: a /Dest value, an action's /D, a name-tree value. A string
// is looked up in the catalog's /Names /Dests tree, a name in the catalog's /Dests dictionary,
// a dictionary is followed through its /D; an array gives its first element's page (a reference
// as it is, an integer as a zero-based index into the page table). None for everything that does
// not lead to a page, also after kMaxDestinationSteps names and /D entries (a name that names
// itself).
std::optional<ObjectId> resolve_destination(const PdfDocument& doc, const PdfObject& value);

// The destination value of an outline item or a link annotation, as stored: its /Dest, else the
// /D of its /GoTo action (/A); none when it has neither, such as a link to a web address.
std::optional<PdfObject> destination_value(const PdfDocument& doc, const PdfDictionary& item);

// The value stored for `key` in the name tree at `node` (a reference or a dictionary, at level
// `depth`; the root is 0), as stored, not resolved. Each /Names array is searched for a string
// key of exactly these bytes, then the /Kids in order; /Limits is not consulted. Nodes below
// kMaxNameTreeDepth, and nodes met before in this lookup, are not searched.
std::optional<PdfObject> find_in_name_tree(const PdfDocument& doc, const PdfObject& node, std::string_view key,
                                           int depth = 0);

// The top-level items of the document's outline with their children inside; an empty list when
// the document has no readable outline. An item with /Dest takes its page from /Dest alone;
// otherwise a /GoTo action's /D gives it. Titles are the /Title bytes as stored.
std::vector<OutlineItem> collect_outline(const PdfDocument& doc);

// Replaces the document's outline by one built from `items` (an empty list removes /Outlines
// from the catalog). New numbers: the root first, then each level's items before their
// children, depth first. The old outline's objects are left unreferenced.
// Errors: those of catalog_object_id and catalog_dictionary (nothing stored then), and of
// next_object_number.
std::expected<void, PdfError> write_outline(PdfDocument& doc, const std::vector<OutlineItem>& items);

}  // namespace velkora::pdf
