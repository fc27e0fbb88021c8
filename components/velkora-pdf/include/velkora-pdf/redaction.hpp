#pragma once
// Redaction: what lies under rectangles of a page is removed from the document for good.
//
// redact_page burns a page's areas into the parsed document:
//   1. glyphs whose box centre lies in an area (bounds included) are cut out of their
//      text-showing operations; the rest of each line keeps its place through a TJ number, and
//      /ActualText, /Alt and /E of inline marked-content dictionaries around them go;
//   2. pictures that overlap an area get their samples there (and those of an 8-bit soft mask or
//      a stencil mask) set to zero in a new Flate-compressed image object, or lose the operation
//      that draws them when that cannot be done, and then their resource entry too once nothing
//      else in the same content draws them;
//   3. annotations that overlap an area leave /Annots; a removed widget loses its appearance
//      and its field its value;
//   4. black boxes are painted over the areas, above everything the page shows, and the page's
//      thumbnail goes.
// Vector graphics and every other operation stay under the boxes. The page's own content
// streams are copied first when other pages (or the page itself twice) use them. A form XObject
// the redaction changes is copied for the drawings under the areas, down to the depth they are
// drawn, when anything else draws it too: other pages, the appearance of an annotation or a
// form field, or another drawing on the page; those keep what they showed. A picture the page
// draws more than once is blanked only in the drawings under an area.
//
// Areas are in the page's default user space (not rotated, not cropped) and are taken with
// their corners in any order. Every change goes through set_object; an error stops the call and
// leaves what was stored so far, so callers drop a document after a failed redaction.
// Runs on the caller's thread, which holds the document alone.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/content_edits.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

class PdfDocument;
struct PageTextScan;

// Burns `areas` into page `page_index`. An empty list changes nothing.
// Errors: NoSuchPage; EditFailed "страница без ссылки на объект" for a page held directly in the
// tree; those of the steps below, of extract_page_text and of the content edits.
std::expected<void, PdfError> redact_page(PdfDocument& doc, std::uint64_t page_index, std::vector<PdfRect> areas);

// Wraps the page's content in a fresh save/restore pair and appends one black box per area,
// drawn in default user space; drops /Thumb. Errors: NoSuchPage; those of page_dictionary,
// flate_stream and next_object_number.
std::expected<void, PdfError> paint_redaction_boxes(PdfDocument& doc, std::uint64_t page_index,
                                                    const std::vector<PdfRect>& areas);

// The text step: rewrites every text-showing operation that shows a glyph under an area, into
// `edits`. Errors: EditFailed "TJ без массива", "оператор {} не показывает текст"; those of
// locate_content_operator.
std::expected<void, PdfError> redact_text(const PageTextScan& scan, const std::vector<PdfRect>& areas,
                                          ContentEditSet& edits);

// The picture step over the scan's images: blanked copies are stored and pointed at by their
// owners' resources; removals are added to `edits`. Errors: of load_object, decode_stream (for
// Flate and unfiltered pictures and masks), flate_stream, set_owner_xobject and
// locate_content_operator.
std::expected<void, PdfError> redact_pictures(PdfDocument& doc, std::uint64_t page_index,
                                              const std::vector<PdfRect>& areas, const PageTextScan& scan,
                                              ContentEditSet& edits);

// Colour components of an image dictionary's /ColorSpace: 1 for DeviceGray, CalGray and
// Indexed; 3 for DeviceRGB and CalRGB; 4 for DeviceCMYK; /N of an ICCBased stream; none for
// everything else (also when the entry is missing or cannot be read).
std::optional<std::uint64_t> color_space_components(const PdfDocument& doc, const PdfDictionary& image);

// Points resource `name` of `owner`'s /XObject resources at (number, 0). The owner's resources
// and their /XObject become direct copies; a form without /Resources starts from the resources
// it was painted with. The page is stored with its inherited attributes. Errors: EditFailed
// "форма не поток"; NoSuchPage; those of load_object, resolve_object and
// page_with_inherited_attributes.
std::expected<void, PdfError> set_owner_xobject(PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan,
                                                const ContentOwner& owner, const std::string& name,
                                                std::uint32_t number);

// Adds (number, 0) to `owner`'s /XObject resources (made direct as above) under a name made from
// `base` that the owner does not use yet, and answers that name. Errors: those of
// set_owner_xobject.
std::expected<std::string, PdfError> add_owner_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                       const PageTextScan& scan, const ContentOwner& owner,
                                                       const std::string& base, std::uint32_t number);

// Takes `name` out of `owner`'s /XObject resources (made direct as above), so that a picture
// whose drawing was removed leaves the file with it unless something else still uses it.
// Errors: those of set_owner_xobject.
std::expected<void, PdfError> remove_owner_xobject(PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan,
                                                   const ContentOwner& owner, const std::string& name);

// The content operation that paints XObject resource `name`: "/name Do".
std::string xobject_painting(const std::string& name);

// Sets `name` in the /XObject dictionary of `resources` (a direct copy of the old one) to a
// reference to `id`. Errors: of resolve_object.
std::expected<void, PdfError> set_xobject_resource(const PdfDocument& doc, PdfDictionary& resources,
                                                   const std::string& name, ObjectId id);

// Takes every annotation whose /Rect overlaps an area out of the page's /Annots (a direct array
// then); removed widgets lose their field values, removed markup its text and appearance.
// Nothing is stored when nothing overlaps. Errors: of page_dictionary, resolving /Annots and
// /Rect, page_entry and loading parent fields.
std::expected<void, PdfError> remove_annotations_in_areas(PdfDocument& doc, std::uint64_t page_index,
                                                          const std::vector<PdfRect>& areas);

// A removed widget (its /Annots entry, a reference or a direct dictionary, and its dictionary):
// it loses /AP, and it and up to 15 parent fields lose /V, /RV and /DV (with their /AP).
// Errors: of loading a parent.
std::expected<void, PdfError> clear_widget_field_values(PdfDocument& doc, const PdfObject& entry,
                                                        const PdfDictionary& annotation);

}  // namespace velkora::pdf
