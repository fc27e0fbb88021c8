#pragma once
// What word editing on scans stands on: the font catalogue the user interface offers for a
// correction, the picture of the page being edited, large enough to find and erase the ink of
// single words, the band of that picture around one word, and the erase patches and print plans
// of scan editing made on that band.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-scanedit/scan_word_plan.hpp"
#include "velkora-scanedit/word_erasing.hpp"
#include "velkora-scanedit/word_ink.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/scan_raster.hpp"
#include "velkora-documents/words/layer/text_style.hpp"

namespace velkora {
struct DocumentServices;
struct OpenDocument;
}  // namespace velkora

namespace velkora::words {

// The faces of the loaded font set in its order: {"id", "label", "family", "bold", "italic"}
// each. Errors: the text recorded when the font set did not load (FontSetFailed), else
// FontSetNotLoaded.
std::expected<Json, AppError> font_catalog(const DocumentServices& services);

// The width to render a page for editing: its widest picture, within 1600 .. 3200 pixels.
std::uint32_t edit_picture_width(const std::vector<pdf::PageImage>& pictures);

// The document's current page as displayed (rotation applied), RGB, drawn with forms from the
// document's current bytes. Takes the PDFium lock for the drawing only; the caller holds the
// document. Errors: the text of the document's bytes; PdfiumMissing; the rendering text.
std::expected<PageRaster, AppError> page_picture_for_edit(DocumentServices& services, const OpenDocument& document);

// The frame in which words are measured, erased and printed on a scan: the page's own, upright as
// its picture was scanned, whatever its /Rotate (`page` with no rotation). Boxes of user space
// are the same in it; its pictures and patches stand as the page's picture does.
pdf::PageEntry scan_edit_frame(const pdf::PageEntry& page);

// The part of the current page's picture for editing that the work on one word reads: the rows
// of scanedit::scan_word_window for the word's box (user space) across the whole width, drawn
// alone, with the same pixels as page_picture_for_edit gives there. `page` is the page's entry in
// the frame of scan_edit_frame. On a scan whose JPEG lies under the page pixel for pixel, only the
// band's rows of the JPEG are decoded, also when PDFium already holds the page drawn with its
// picture decoded. A page turned by its /Rotate is drawn whole, then turned back upright, as wide
// as the page would be drawn upright.
struct WordPicture {
    PageRaster band;          // the rows top .. top + band.height − 1 of the whole picture
    std::uint32_t width = 0;  // the whole picture's size
    std::uint32_t height = 0;
    std::int64_t top = 0;

    scanedit::ScanPicture picture() const { return {band, width, height, 0, top}; }
};
// Errors: those of page_picture_for_edit.
std::expected<WordPicture, AppError> word_picture_for_edit(DocumentServices& services, const OpenDocument& document,
                                                           const pdf::PageEntry& page, const pdf::PdfRect& word_box);

// The erase patch for the word's box (user space) on the document's current page, `page` its
// entry, its notes logged. Errors: those of word_picture_for_edit and of the patch.
std::expected<scanedit::ErasePatch, AppError> erase_word_on_scan(DocumentServices& services, OpenDocument& document,
                                                                 const pdf::PageEntry& page,
                                                                 const pdf::PdfRect& word_box,
                                                                 std::string_view word_text,
                                                                 const scanedit::LineNeighbours& neighbours);

// The face asked for: the style's, else the command's; "auto" and "same" ask for none.
std::optional<std::string> requested_face(const TextStyle& style, const std::optional<std::string>& face);

// The request that prints `new_text` (trimmed) over the old word in `box` (user space) of page
// `page`, whose other words with text are `others`: the word's neighbours and line among them,
// its tilt off the nearest right angle from its `angle` (degrees, counter-clockwise, user space),
// the style's size and colour, and the face requested_face gives.
scanedit::ScanWordRequest scan_word_request(const pdf::PageEntry& page, const std::vector<scanedit::BoxedWord>& others,
                                            const pdf::PdfRect& box, double angle, std::string old_text,
                                            std::string new_text, const TextStyle& style,
                                            const std::optional<std::string>& face);

// The angle (degrees, counter-clockwise, user space) of a word of a text layer: that of its
// baseline; 0 for a word of no advance.
double layer_word_angle(const pdf::PdfWord& word);

// The plan for the request on the document's current page (`page` its entry), its notes logged.
// Errors: FontSetNotLoaded; those of word_picture_for_edit; NoSuchFace; FontSetEmpty; the patch
// encoder's, when ink was found.
std::expected<scanedit::ScanWordPlan, AppError> plan_word_on_scan(DocumentServices& services, OpenDocument& document,
                                                                  const pdf::PageEntry& page,
                                                                  const scanedit::ScanWordRequest& request);

}  // namespace velkora::words
