#include "velkora/documents/page_renders.hpp"

#include <fmt/format.h>

#include <chrono>

#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora/documents/services.hpp"
#include "velkora/documents/page_address.hpp"
#include "velkora/errors/component_errors.hpp"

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

}  // namespace

std::expected<RenderedPage, AppError> draw_document_page(
    DocumentServices& services, std::expected<DocumentLock, AppError> document, std::uint64_t page,
    std::uint32_t width) {
    if (!document) return std::unexpected(std::move(document.error()));
    // The document's lock ends with `locked`, before PDFium draws.
    auto source = [&] {
        DocumentLock locked = std::move(*document);
        return page_source(locked, page);
    }();
    if (!source) return std::unexpected(std::move(source.error()));

    auto png = pdfium::render_page_png(*services.pdfium_engine, pdfium_load_failure(services), *source,
                                       page, width);
    if (!png) return std::unexpected(from_render_error(png.error()));
    return RenderedPage{std::string(png->begin(), png->end()), source->key.revision};
}

std::expected<RenderedPage, AppError> page_image_png(DocumentServices& services, std::string_view path) {
    const auto start = std::chrono::steady_clock::now();
    const auto address = parse_page_image_path(path);
    if (!address) return std::unexpected(AppError::of(ErrorKind::BadPictureAddress, path));
    auto picture = draw_document_page(services, lock_document(services, address->document_id),
                                      address->page_index,
                                      clamp_page_image_width(address->width));
    if (!picture) return picture;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (elapsed > kSlowPageImageMilliseconds)
        log_line(*services.log_sink, fmt::format("медленно: картинка {} за {} мс", path, elapsed));
    return picture;
}

std::expected<std::string, AppError> page_thumbnail_url(DocumentServices& services, std::uint64_t page) {
    auto picture = draw_document_page(services, lock_active_document(services), page,
                                      pdfium::THUMBNAIL_WIDTH);
    if (!picture) return std::unexpected(std::move(picture.error()));
    const std::string& png = picture->png;
    return pdfium::png_data_url({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

}  // namespace velkora
