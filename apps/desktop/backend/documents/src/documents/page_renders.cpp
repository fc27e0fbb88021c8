#include "velkora-documents/page_renders.hpp"

#include <fmt/format.h>

#include <chrono>

#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-documents/page_address.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora {
namespace {

// The text PDFium failed to load with at start-up, "" when none was kept.
std::string pdfium_load_failure(DocumentServices& services) {
    return services.pdfium_error.get().value_or(std::string());
}

// The render source of the document's current revision, checked against its page count.
std::expected<pdfium::RenderSource, AppError> page_source(DocumentLock& document,
                                                          std::uint64_t page) {
    if (page >= document->page_count()) return std::unexpected(no_such_page(page));
    auto bytes = document.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return pdfium::RenderSource{{document->id, bytes->revision}, std::move(bytes->bytes)};
}

// Draws page `page` of the locked document's current revision with `draw`, which answers a PNG;
// the document's lock ends before PDFium draws.
template <typename Draw>
std::expected<RenderedPage, AppError> draw_locked_page(
    std::expected<DocumentLock, AppError> document, std::uint64_t page, const Draw& draw) {
    if (!document) return std::unexpected(std::move(document.error()));
    auto source = [&] {
        DocumentLock locked = std::move(*document);
        return page_source(locked, page);
    }();
    if (!source) return std::unexpected(std::move(source.error()));
    auto png = draw(*source);
    if (!png) return std::unexpected(from_render_error(png.error()));
    return RenderedPage{std::string(png->begin(), png->end()), source->key.revision};
}

// The rows of a page picture that a band address names.
std::expected<RenderedPage, AppError> draw_document_band(DocumentServices& services,
                                                         const PageBandAddress& band) {
    return draw_locked_page(lock_document(services, band.page.document_id), band.page.page_index,
                            [&](const pdfium::RenderSource& source) {
                                return pdfium::render_page_rows_png(
                                    *services.pdfium_engine, pdfium_load_failure(services), source,
                                    band.page.page_index, clamp_page_image_width(band.page.width),
                                    band.first_row, band.rows);
                            });
}

// The picture or band that `path` names.
std::expected<RenderedPage, AppError> picture_at(DocumentServices& services,
                                                 std::string_view path) {
    if (const auto address = parse_page_image_path(path)) {
        return draw_document_page(services, lock_document(services, address->document_id),
                                  address->page_index, clamp_page_image_width(address->width));
    }
    if (const auto band = parse_page_band_path(path)) return draw_document_band(services, *band);
    return std::unexpected(AppError::of(ErrorKind::BadPictureAddress, path));
}

}  // namespace

std::expected<RenderedPage, AppError> draw_document_page(
    DocumentServices& services, std::expected<DocumentLock, AppError> document, std::uint64_t page,
    std::uint32_t width) {
    return draw_locked_page(std::move(document), page, [&](const pdfium::RenderSource& source) {
        return pdfium::render_page_png(*services.pdfium_engine, pdfium_load_failure(services),
                                       source, page, width);
    });
}

std::expected<RenderedPage, AppError> page_image_png(DocumentServices& services,
                                                     std::string_view path) {
    const auto start = std::chrono::steady_clock::now();
    auto picture = picture_at(services, path);
    if (!picture) return picture;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (elapsed > kSlowPageImageMilliseconds)
        log_line(*services.log_sink, fmt::format("медленно: картинка {} за {} мс", path, elapsed));
    return picture;
}

std::expected<std::string, AppError> page_thumbnail_url(DocumentServices& services,
                                                        std::uint64_t page) {
    auto picture =
        draw_document_page(services, lock_active_document(services), page, pdfium::THUMBNAIL_WIDTH);
    if (!picture) return std::unexpected(std::move(picture.error()));
    const std::string& png = picture->png;
    return pdfium::png_data_url({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

}  // namespace velkora
