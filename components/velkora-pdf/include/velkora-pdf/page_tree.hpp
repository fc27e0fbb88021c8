#pragma once
// The page tree and page access.
//
// A document's pages are flattened once, when it is loaded, into its page table (the `pages` of
// PdfDocument): one PageEntry per page in document order, with the MediaBox, CropBox and Rotate
// that the page has or inherits. Everything that works by page index goes through that table and
// the accessors below. Page indexes are 0-based everywhere.
//
// The accessors only read the document and may be called from any number of threads at once,
// as long as no page-tree editor changes `pages` meanwhile (editors hold the document alone).
// Results are copies owned by the caller.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/filters.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

class PdfDocument;

// A rectangle of PDF user space, in points: lower-left (x0, y0), upper-right (x1, y1).
struct PdfRect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }

    friend bool operator==(const PdfRect&, const PdfRect&) = default;
};

// The MediaBox a page gets when neither it nor an ancestor gives a usable one (US Letter).
inline constexpr PdfRect kDefaultMediaBox{0.0, 0.0, 612.0, 792.0};

// One page of the page table.
struct PageEntry {
    // The page object; (0, 0) when the page dictionary stands directly in its parent's /Kids.
    ObjectId object_id;
    // The effective MediaBox, normalised (x0 <= x1, y0 <= y1); kDefaultMediaBox when none is
    // usable (absent, unreadable, or with a width or height of zero or less).
    PdfRect media_box = kDefaultMediaBox;
    bool media_box_defaulted = false;
    // The effective CropBox, normalised, not clipped to the MediaBox; none when absent.
    std::optional<PdfRect> crop_box;
    // The effective rotation: 0, 90, 180 or 270.
    std::uint16_t rotate = 0;

    friend bool operator==(const PageEntry&, const PageEntry&) = default;
};

// One content stream of a page, decoded.
struct PageContentStream {
    ObjectId id;
    DecodedBytes content;
};

// Walks the page tree from the catalog's /Pages with an explicit stack. Nodes reached twice
// through references, nodes that are not dictionaries, /Kids that are not arrays and leaves of
// another /Type than /Page are passed over. Errors: Corrupt "в каталоге нет /Pages", "слишком
// много страниц" (more than kMaxPages); those of catalog_dictionary and of loading a node, a box,
// /Rotate or /Kids.
std::expected<std::vector<PageEntry>, PdfError> build_page_table(const PdfDocument& doc);

// A rectangle attribute of a page-tree node: present, resolving to an array of exactly four
// numbers (each resolved), normalised. None for every other value. Errors: of resolve_object.
std::expected<std::optional<PdfRect>, PdfError> read_inherited_box(const PdfDocument& doc, const PdfDictionary& node,
                                                                   std::string_view key);

// The trailer's /Root, resolved. Errors: Corrupt "в трейлере нет /Root", "каталог документа имеет
// тип {}, а не словарь"; those of resolve_object.
std::expected<PdfDictionary, PdfError> catalog_dictionary(const PdfDocument& doc);

// The entry of page `index`. Error: NoSuchPage (index, page count).
std::expected<PageEntry, PdfError> page_entry(const PdfDocument& doc, std::uint64_t index);

// The page object. Errors: NoSuchPage; of load_object; Corrupt "объект страницы имеет тип {}".
std::expected<PdfDictionary, PdfError> page_dictionary(const PdfDocument& doc, std::uint64_t index);

// The page's resource dictionary: its own /Resources, else the nearest ancestor's through
// /Parent (the page and 63 ancestors are searched); empty when none is found. Errors: of
// page_dictionary and resolve_object.
std::expected<PdfDictionary, PdfError> page_resources(const PdfDocument& doc, std::uint64_t index);

// The references of the page's /Contents in order (a stream, an array, or a reference to an
// array), whatever they refer to. Errors: of page_dictionary and load_object.
std::expected<std::vector<ObjectId>, PdfError> page_content_ids(const PdfDocument& doc, std::uint64_t index);

// The page's content streams in /Contents order (a stream, an array, or a reference to an
// array; only references count, objects that are not streams are passed over), each decoded.
// Errors: of page_dictionary, load_object and decode_stream; StreamDecode (content_too_large) for
// a stream whose decoded bytes pass kMaxDecodedStreamBytes, which is never read in part.
std::expected<std::vector<PageContentStream>, PdfError> page_content_streams(const PdfDocument& doc,
                                                                             std::uint64_t index);

// The refusal of content stream `id`, decoded past kMaxDecodedStreamBytes, when `content` is;
// none otherwise.
std::optional<PdfError> content_too_large(ObjectId id, const DecodedBytes& content);

// How many pages use content stream `id` in their /Contents (directly, in an array, or in an
// array it refers to). Pages that cannot be read do not count.
std::uint64_t count_pages_using_content(const PdfDocument& doc, ObjectId id);

// How many pages have `id` among the values of the /XObject dictionary of their resources (own
// or inherited). Pages that cannot be read do not count.
std::uint64_t count_pages_using_xobject(const PdfDocument& doc, ObjectId id);

}  // namespace velkora::pdf
