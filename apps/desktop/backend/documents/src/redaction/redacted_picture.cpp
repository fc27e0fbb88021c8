/*
 * Makes the picture that stands for a page with areas blacked out, together with the invisible
 * words outside them. The page is rendered, turned to page orientation, blackened and then encoded
 * as JPEG, so the encoder only receives pixels that are already black. The words come from the
 * parsed document, not from the picture, and are filtered by the same areas. Those must be in PDF
 * page coordinates.
 */
#include "velkora-documents/redaction/redacted_picture.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/redaction/areas.hpp"
#include "velkora-documents/scan_raster.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

std::expected<PageRaster, AppError> render_for_redaction(DocumentServices& services, DocumentLock& document,
                                                         std::uint64_t page, std::uint32_t width) {
    auto bytes = document.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The document id and revision travel with the bytes, identifying which state of the document
    // is rendered.
    const pdfium::RenderSource source{{document->id, bytes->revision}, std::move(bytes->bytes)};
    // The engine stays locked until this function returns, which covers the whole rendering;
    // rotating and encoding happen afterwards without it.
    auto pdfium = services.pdfium_engine->lock();
    if (pdfium.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::PdfiumMissing));
    auto raster = pdfium::render_page_image(*pdfium.engine(), source, page, width, false);
    if (!raster) return std::unexpected(from_render_error(raster.error()));
    return std::move(*raster);
}

}  // namespace

std::expected<PagePicture, AppError> redacted_page_picture(DocumentServices& services, DocumentLock& document,
                                                           std::uint64_t page, const std::vector<pdf::PdfRect>& areas) {
    const pdf::PdfDocument& pdf = *document->pdf;
    auto entry = pdf::page_entry(pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    const auto pictures = pdf::list_page_images(pdf, page);
    // If the page's images can't be listed, an empty list is passed and the width is chosen
    // without them; this doesn't fail the call.
    const std::uint32_t width = scan_render_width(*entry, pictures ? *pictures : std::vector<pdf::PageImage>{});

    VELKORA_TRY(auto rendered, render_for_redaction(services, document, page, width));
    // blacken_areas maps the page box straight onto rows and columns and knows nothing of
    // rotation, so the raster has to be brought into page orientation first.
    PageRaster raster = rotate_image(std::move(rendered), entry->rotate);
    blacken_areas(raster, pdf::page_visible_box(*entry), areas);

    // Read after the rotation, because a quarter turn swaps the sides; the encoder and the stored
    // image must get the same numbers.
    const std::uint32_t w = raster.width, h = raster.height;
    auto jpeg = image::encode_jpeg({w, h, image::PictureLayout::Rgb, raster.samples}, kRedactedPictureQuality);
    if (!jpeg) return std::unexpected(from_image_error(jpeg.error().text));

    const auto words = pdf::page_words(pdf, page);
    PagePicture picture;
    picture.image = std::make_shared<const pdf::JpegImage>(pdf::JpegImage{std::move(*jpeg), w, h, false});
    // If the words can't be read, the picture is returned without any and no error is raised.
    if (words) picture.words = filter_words_outside_areas(*words, areas);
    return picture;
}

}  // namespace velkora
