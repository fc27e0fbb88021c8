/*
 * Draws the current page for scan editing and hands the picture to the scanedit steps that erase a
 * word or plan its replacement. An edit starts from edit_drawing, which fixes the bytes, revision
 * and width; the PDFium lock is taken after that and held for the render. An upright page is drawn
 * only in the band of rows around the word, a turned page whole and then turned back. Errors of
 * the PDFium and scanedit components are converted to AppError on the way out.
 */
#include "velkora-documents/words/scan/page_picture.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>

#include "velkora-expected/try.hpp"
#include "velkora-image/rotations.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_underlay.hpp"
#include "velkora-pdfium/page_region.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-scanedit/scan_window.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"

namespace velkora::words {
namespace {

// Bounds on the width in pixels at which a page is drawn for editing; edit_picture_width clamps to
// them.
constexpr std::uint32_t kNarrowestEditPicture = 1600;
constexpr std::uint32_t kWidestEditPicture = 3200;

// The notes of scan editing as lines of the log.
scanedit::NoteSink log_notes(const LogSink& log) {
    // The sink holds the log by reference, so it must not outlive the LogSink it was made from.
    return [&log](std::string_view line) { log_line(log, line); };
}

// What the current page is drawn from for editing: the document's current bytes, the key of
// its revision, and the width.
struct EditDrawing {
    // Shared ownership keeps the bytes alive through the render. edit_source may move them out, so
    // one drawing serves one render.
    pdf::SharedBytes bytes;
    pdfium::RenderKey revision;
    std::uint32_t width = 0;
};

// Errors: the text of the document's bytes; PdfiumMissing.
std::expected<EditDrawing, AppError> edit_drawing(const DocumentServices& services, const OpenDocument& document) {
    // A failure to list the images is not an error here: the empty list gives the narrowest width.
    const auto pictures = pdf::list_page_images(*document.pdf, document.current_page);
    const std::uint32_t width = edit_picture_width(pictures ? *pictures : std::vector<pdf::PageImage>{});
    VELKORA_TRY(auto bytes, shared_document_bytes(document));
    if (!services.pdfium_engine) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    return EditDrawing{std::move(bytes), {document.id, document.revision}, width};
}

// Under the PDFium lock: the revision's key when PDFium holds that revision open from these very
// bytes (the window drew the page from them), so that the render reuses the open document and the
// images decoded for its page. Otherwise a key of its own: a deletion of several words changes
// the document between two renders without a new revision.
pdfium::RenderSource edit_source(const pdfium::PdfiumEngine& engine, EditDrawing& drawing) {
    // The key alone does not prove that the content is the same, so the bytes are compared too.
    // Comparing the pointers first spares a full comparison when both share one buffer.
    auto open = engine.document_cache().bytes_of(drawing.revision);
    if (open && (open == drawing.bytes || *open == *drawing.bytes))
        return pdfium::RenderSource{drawing.revision, std::move(open)};
    // The bytes move into the source, and only the width and revision of the drawing can still be
    // used.
    return pdfium::anonymous_render_source(std::move(drawing.bytes));
}

// The picture under the current page (a scan's JPEG) and the rows last read of it.
struct ScanUnderlay {
    pdf::PageUnderlay picture;
    std::optional<pdf::UnderlayRows> rows;
};

// The underlay whose rows a band is drawn over instead of PDFium decoding the whole picture;
// none for another page, also when it cannot be read (the render then finds what is wrong).
std::optional<pdfium::Underlay> scan_underlay(const OpenDocument& document) {
    auto found = pdf::page_underlay(*document.pdf, document.current_page);
    if (!found || !*found) return std::nullopt;
    // Shared with the callback below, which can be copied and called after this function has
    // returned. The picture and the rows live as long as a copy of the callback does.
    const auto scan = std::make_shared<ScanUnderlay>(ScanUnderlay{std::move(**found), std::nullopt});
    const pdf::PdfRect& box = scan->picture.box;
    return pdfium::Underlay{scan->picture.width,
                            scan->picture.height,
                            box.x0,
                            box.y0,
                            box.x1,
                            box.y1,
                            [scan](std::uint32_t first, std::uint32_t count) -> std::optional<image::PictureView> {
                                // The view returned below points into these rows, so it holds only
                                // until the next call replaces them. A caller must finish with one
                                // band before asking for another.
                                scan->rows = pdf::underlay_rows(scan->picture, first, count);
                                if (!scan->rows) return std::nullopt;
                                const pdf::UnderlayRows& rows = *scan->rows;
                                const auto* samples = reinterpret_cast<const std::uint8_t*>(rows.samples.data());
                                // One component is read as grey, and any other count as RGB.
                                return image::PictureView{
                                    rows.width, rows.rows,
                                    rows.components == 1 ? image::PictureLayout::Grey : image::PictureLayout::Rgb,
                                    std::span<const std::uint8_t>(samples, rows.samples.size())};
                            }};
}

}  // namespace

std::expected<Json, AppError> font_catalog(const DocumentServices& services) {
    // Without a font set the answer tells apart a load that failed, with its reason, and a set
    // that is simply not there yet.
    if (!services.font_set) {
        if (const auto& failed = services.fonts_error.get())
            return std::unexpected(AppError::of(ErrorKind::FontSetFailed, *failed));
        return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    }
    Json faces = Json::array();
    for (const FontFace& face : services.font_set->faces)
        faces.push_back(Json{{"id", face.key},
                             {"label", face.label},
                             {"family", pdf::font_class_name(face.font_class)},
                             {"bold", face.bold},
                             {"italic", face.italic}});
    return faces;
}

// The width of the widest image on the page, kept within the bounds, so that a scan is drawn near
// its own resolution. Widths of 1000, 2480 and 5000 give 1600, 2480 and 3200; a page without
// images gives 1600.
std::uint32_t edit_picture_width(const std::vector<pdf::PageImage>& pictures) {
    std::uint32_t widest = 0;
    for (const pdf::PageImage& picture : pictures) widest = std::max(widest, picture.width);
    return std::clamp(widest, kNarrowestEditPicture, kWidestEditPicture);
}

// The whole current page as displayed, its rotation included, unlike word_picture_for_edit, which
// answers an upright picture.
std::expected<PageRaster, AppError> page_picture_for_edit(DocumentServices& services, const OpenDocument& document) {
    VELKORA_TRY(auto drawing, edit_drawing(services, document));
    // Locked only after the bytes are ready, so that preparing them does not hold up other users
    // of PDFium. The engine can still be null behind the lock, hence the second check.
    auto pdfium = services.pdfium_engine->lock();
    if (pdfium.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    auto raster = pdfium::render_page_image(*pdfium.engine(), edit_source(*pdfium.engine(), drawing),
                                            document.current_page, drawing.width, true);
    if (!raster) return std::unexpected(from_render_error(raster.error()));
    return std::move(*raster);
}

// A copy of the page entry with its rotation set to 0, so that boxes and sizes worked out from it
// are those of the upright page. The document's own entry is left as it is.
pdf::PageEntry scan_edit_frame(const pdf::PageEntry& page) {
    pdf::PageEntry upright = page;
    upright.rotate = 0;
    return upright;
}

namespace {

// The whole current page drawn as displayed and turned back upright, as wide upright as an
// upright page is drawn. Errors: those of page_picture_for_edit.
std::expected<WordPicture, AppError> upright_page_picture(DocumentServices& services, const OpenDocument& document,
                                                          EditDrawing drawing, std::int64_t rotate) {
    // Works back from the upright size to the width to ask for. An upright page of 600 by 800
    // drawn 1600 wide, at rotation 90, is displayed 800 by 600: the width asked for is 1600 * 800
    // / 600, rounded to 2133. That picture is about 1600 high, and three quarter turns clockwise,
    // (360 - 90) / 90, make the height the upright width.
    const pdf::PageSize upright = pdf::page_box_size(scan_edit_frame(document.pdf->pages[document.current_page]));
    const bool sideways = rotate == 90 || rotate == 270;
    // The lower bound of 1.0 keeps a page box without width from dividing by zero.
    const double width = sideways ? drawing.width * upright.height / std::max(upright.width, 1.0) : drawing.width;
    auto pdfium = services.pdfium_engine->lock();
    if (pdfium.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    auto raster = pdfium::render_page_image(*pdfium.engine(), edit_source(*pdfium.engine(), drawing),
                                            document.current_page, static_cast<std::uint32_t>(std::lround(width)),
                                            true);
    if (!raster) return std::unexpected(from_render_error(raster.error()));
    // As displayed the page is its upright picture turned clockwise by its rotation.
    image::Picture turned = image::rotated_clockwise(*raster, static_cast<unsigned>((360 - rotate) / 90));
    // Read before the picture is moved: the braces below are evaluated left to right, so the move
    // comes first.
    const std::uint32_t w = turned.width, h = turned.height;
    // The picture holds the whole page, so its first row is row 0.
    return WordPicture{std::move(turned), w, h, 0};
}

}  // namespace

// Answers the upright pixels around word_box, with the size of the full page picture and the row
// at which these pixels start. An upright page yields a band of rows and a turned page the whole
// picture, so a caller must take the starting row into account.
std::expected<WordPicture, AppError> word_picture_for_edit(DocumentServices& services, const OpenDocument& document,
                                                           const pdf::PageEntry& page, const pdf::PdfRect& word_box) {
    VELKORA_TRY(auto drawing, edit_drawing(services, document));
    // The rotation is read from the document and not from the page argument, which may be the
    // upright frame of scan_edit_frame and would then hide the turn.
    if (const std::int64_t rotate = document.pdf->pages[document.current_page].rotate; rotate != 0)
        return upright_page_picture(services, document, std::move(drawing), rotate);
    // Kept in a local because the render below receives only a pointer to it.
    const std::optional<pdfium::Underlay> underlay = scan_underlay(document);
    auto pdfium = services.pdfium_engine->lock();
    if (pdfium.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    // The renderer calls this with the pixel size of the full page, which the window around the
    // word is measured in.
    const auto band_of = [&](const pdfium::PictureSize& size) {
        const scanedit::PixelRect rows = scanedit::scan_word_window(size.width, size.height, page, word_box);
        // Rows that miss the picture are never read inside it: the band is left empty.
        if (rows.y1 < rows.y0) return pdfium::PixelRegion{};
        // Both row bounds are inclusive: rows 100 to 149 make a band of 50, over the full width of
        // the picture.
        return pdfium::PixelRegion{0, static_cast<std::uint32_t>(rows.y0), size.width,
                                   static_cast<std::uint32_t>(rows.y1 - rows.y0 + 1)};
    };
    auto drawn = pdfium::render_page_region(*pdfium.engine(), edit_source(*pdfium.engine(), drawing),
                                            document.current_page, drawing.width, true, band_of,
                                            underlay ? &*underlay : nullptr);
    if (!drawn) return std::unexpected(from_render_error(drawn.error()));
    // The size is that of the full page, not of the band; region.top places the band's first row
    // within it.
    return WordPicture{std::move(drawn->pixels), drawn->page.width, drawn->page.height, drawn->region.top};
}

// Works out the patch that erases the word and returns it without applying it, so recording and
// drawing it are left to the caller. The box and the neighbours must be in the space of the page
// entry passed in.
std::expected<scanedit::ErasePatch, AppError> erase_word_on_scan(DocumentServices& services, OpenDocument& document,
                                                                 const pdf::PageEntry& page,
                                                                 const pdf::PdfRect& word_box,
                                                                 std::string_view word_text,
                                                                 const scanedit::LineNeighbours& neighbours) {
    // The box that chooses the band here is the one erased below, so the pixels read are those
    // around the word.
    auto picture = word_picture_for_edit(services, document, page, word_box);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto patch = scanedit::erase_word_patch(picture->picture(), page, word_box, word_text, neighbours,
                                            log_notes(*services.log_sink));
    if (!patch) return std::unexpected(from_scan_edit_error(patch.error()));
    return std::move(*patch);
}

// The face in the style wins over the separate one. Both \"auto\" and \"same\" mean that no
// particular face is asked for, and since the choice is made first, \"auto\" in the style also
// sets aside a named face in the other argument.
std::optional<std::string> requested_face(const TextStyle& style, const std::optional<std::string>& face) {
    const std::optional<std::string>& asked = style.face ? style.face : face;
    if (!asked || *asked == "auto" || *asked == "same") return std::nullopt;
    return asked;
}

// The direction of the baseline in degrees, counter-clockwise, from −180 to 180: a baseline going
// 10 right and 10 up is at 45. One whose ends coincide has no direction and counts as level.
double layer_word_angle(const pdf::PdfWord& word) {
    const double dx = word.baseline_end.x - word.baseline_start.x, dy = word.baseline_end.y - word.baseline_start.y;
    if (dx == 0 && dy == 0) return 0.0;
    return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

// Gathers what the planner needs to know of the word and its line. The angle is in degrees, and
// its tilt lies between −45 and 45: 88 gives −2, 93 gives 3. The boxes of the others must be in
// the same space as box.
scanedit::ScanWordRequest scan_word_request(const pdf::PageEntry& page, const std::vector<scanedit::BoxedWord>& others,
                                            const pdf::PdfRect& box, double angle, std::string old_text,
                                            std::string new_text, const TextStyle& style,
                                            const std::optional<std::string>& face) {
    // The neighbour search takes bare boxes, while words_on_line takes the words with their boxes,
    // so the boxes are copied out first.
    std::vector<pdf::PdfRect> boxes;
    boxes.reserve(others.size());
    for (const scanedit::BoxedWord& other : others) boxes.push_back(other.box);
    scanedit::ScanWordRequest request;
    request.neighbours = scanedit::nearest_line_rects(page, box, boxes);
    request.line = scanedit::words_on_line(page, box, others);
    request.word_box = box;
    // The tilt off the nearest right angle: a line turned by a quarter is read across the page.
    request.tilt = std::remainder(angle, 90.0);
    request.old_text = std::move(old_text);
    request.new_text = std::move(new_text);
    request.size = style.size;
    // Without a colour in the style the request keeps its own default.
    if (style.color) request.color = scanedit::parse_ink_color(*style.color);
    request.face = requested_face(style, face);
    return request;
}

// Plans the print of the new text over the old word and returns the plan without changing the
// document. The request must be built against the same page entry as the one passed here, because
// its word box both chooses the band to draw and is measured on it.
std::expected<scanedit::ScanWordPlan, AppError> plan_word_on_scan(DocumentServices& services, OpenDocument& document,
                                                                  const pdf::PageEntry& page,
                                                                  const scanedit::ScanWordRequest& request) {
    // Checked before the picture is drawn, so that a missing font set does not cost a render.
    if (!services.font_set) return std::unexpected(AppError::of(ErrorKind::FontSetNotLoaded));
    auto picture = word_picture_for_edit(services, document, page, request.word_box);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto plan = scanedit::plan_scan_word(picture->picture(), page, *services.font_set, request,
                                         log_notes(*services.log_sink));
    if (!plan) return std::unexpected(from_scan_edit_error(plan.error()));
    return std::move(*plan);
}

}  // namespace velkora::words
