#include "velkora-documents/page_renders.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdf/content_verdicts.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/page_address.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

// The text PDFium failed to load with at start-up, "" when none was kept.
std::string pdfium_load_failure(DocumentServices& services) {
    return services.pdfium_error.get().value_or(std::string());
}

// What a drawing of the page starts from, taken under the document's lock: the render source of
// the current revision, checked against the page count, the page's entry and why it is not to be
// handed to PDFium.
struct PageDrawing {
    pdfium::RenderSource source;
    pdf::PageEntry entry;
    std::optional<pdf::PdfError> refusal;
    std::string name;
};

std::expected<PageDrawing, AppError> page_drawing(DocumentLock& document, std::uint64_t page) {
    if (page >= document->page_count()) return std::unexpected(no_such_page(page));
    auto bytes = document.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return PageDrawing{pdfium::RenderSource{{document->id, bytes->revision}, std::move(bytes->bytes)},
                       document->pdf->pages[page], pdf::page_drawing_refusal(*document->pdf, page),
                       file_name_text(document->path)};
}

// The rows `first_row` .. `first_row` + `rows` − 1 of blank paper of the size PDFium draws the page
// at `width` pixels (all of them for no band), as a PNG like the window's pictures; refused past
// kMaxPicturePixels as PDFium's pictures are.
std::expected<std::string, AppError> blank_page_png(const pdf::PageEntry& entry, std::uint32_t width,
                                                    std::optional<std::pair<std::uint32_t, std::uint32_t>> band) {
    const pdf::PageSize size = pdf::page_box_size(entry);
    const double height = std::max(size.width > 0 ? std::round(size.height * width / size.width) : 0.0, 1.0);
    if (height * width > double(pdfium::kMaxPicturePixels)) {
        const pdfium::RenderError too_large{pdfium::RenderErrorKind::Pdfium, "слишком большая картинка"};
        return std::unexpected(from_render_error({pdfium::RenderErrorKind::NotRendered, too_large.message()}));
    }
    std::uint32_t first = 0, count = static_cast<std::uint32_t>(height);
    if (band) {
        if (band->first >= count || band->second == 0)
            return std::unexpected(from_render_error({pdfium::RenderErrorKind::NotRendered, "полоса вне картинки"}));
        first = band->first;
        count = std::min(band->second, count - first);
    }
    const std::vector<std::uint8_t> white(std::size_t{width} * count * 3, 0xFF);
    auto png = image::encode_png(white, width, count, image::PngChannels::Rgb, image::PngRowFilter::Sub);
    if (!png) return std::unexpected(from_render_error({pdfium::RenderErrorKind::Png, png.error().text}));
    return std::string(png->begin(), png->end());
}

// Draws page `page` of the locked document's current revision with `draw`, which answers a PNG;
// the document's lock ends before PDFium draws. A page refused to PDFium is answered as blank
// paper (rows `band` of it), and the log says why.
template <typename Draw>
std::expected<RenderedPage, AppError> draw_locked_page(DocumentServices& services,
                                                       std::expected<DocumentLock, AppError> document,
                                                       std::uint64_t page, std::uint32_t width,
                                                       std::optional<std::pair<std::uint32_t, std::uint32_t>> band,
                                                       const Draw& draw) {
    if (!document) return std::unexpected(std::move(document.error()));
    auto drawing = [&] {
        DocumentLock locked = std::move(*document);
        return page_drawing(locked, page);
    }();
    if (!drawing) return std::unexpected(std::move(drawing.error()));
    const std::uint64_t revision = drawing->source.key.revision;
    if (drawing->refusal) {
        log_line(*services.log_sink, fmt::format("«{}»: страница {} не нарисована: {}", drawing->name, page + 1,
                                                 pdf::pdf_error_to_string(*drawing->refusal)));
        VELKORA_TRY(auto blank, blank_page_png(drawing->entry, width, band));
        return RenderedPage{std::move(blank), revision};
    }
    auto png = draw(drawing->source);
    if (!png) return std::unexpected(from_render_error(png.error()));
    return RenderedPage{std::string(png->begin(), png->end()), revision};
}

// The rows of a page picture that a band address names.
std::expected<RenderedPage, AppError> draw_document_band(DocumentServices& services, const PageBandAddress& band) {
    const std::uint32_t width = clamp_page_image_width(band.page.width);
    return draw_locked_page(services, lock_document(services, band.page.document_id), band.page.page_index, width,
                            std::pair{band.first_row, band.rows}, [&](const pdfium::RenderSource& source) {
                                return pdfium::render_page_rows_png(
                                    *services.pdfium_engine, pdfium_load_failure(services), source,
                                    band.page.page_index, width, band.first_row, band.rows);
                            });
}

// The picture or band that `path` names.
std::expected<RenderedPage, AppError> picture_at(DocumentServices& services, std::string_view path) {
    if (const auto address = parse_page_image_path(path)) {
        return draw_document_page(services, lock_document(services, address->document_id), address->page_index,
                                  clamp_page_image_width(address->width));
    }
    if (const auto band = parse_page_band_path(path)) return draw_document_band(services, *band);
    return std::unexpected(AppError::of(ErrorKind::BadPictureAddress, path));
}

}  // namespace

std::expected<RenderedPage, AppError> draw_document_page(DocumentServices& services,
                                                         std::expected<DocumentLock, AppError> document,
                                                         std::uint64_t page, std::uint32_t width) {
    return draw_locked_page(
        services, std::move(document), page, width, std::nullopt, [&](const pdfium::RenderSource& source) {
            return pdfium::render_page_png(*services.pdfium_engine, pdfium_load_failure(services), source, page, width);
        });
}

std::expected<RenderedPage, AppError> page_image_png(DocumentServices& services, std::string_view path) {
    const auto start = std::chrono::steady_clock::now();
    auto picture = picture_at(services, path);
    if (!picture) return picture;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > kSlowPageImageMilliseconds)
        log_line(*services.log_sink, fmt::format("медленно: картинка {} за {} мс", path, elapsed));
    return picture;
}

std::optional<std::string> page_drawing_refusal_text(const OpenDocument& document, std::uint64_t page) {
    if (page >= document.page_count()) return std::nullopt;
    auto refusal = pdf::page_drawing_refusal(*document.pdf, page);
    if (!refusal) return std::nullopt;
    return pdfium::RenderError{pdfium::RenderErrorKind::NotRendered, pdf::pdf_error_to_string(*refusal)}.message();
}

std::expected<std::string, AppError> page_thumbnail_url(DocumentServices& services, std::uint64_t page) {
    auto picture = draw_document_page(services, lock_active_document(services), page, pdfium::THUMBNAIL_WIDTH);
    if (!picture) return std::unexpected(std::move(picture.error()));
    const std::string& png = picture->png;
    return pdfium::png_data_url({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

}  // namespace velkora
