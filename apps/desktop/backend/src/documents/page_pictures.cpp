/*
 * Renders pages of open documents to PNG, either at the width asked for in an image address or as
 * a thumbnail of the active document. Both ways check the page and fetch the document's current
 * bytes, unsaved object changes included, under the documents lock. page_image_png then releases
 * the lock and renders from its own copy, while page_thumbnail_url keeps it through the rendering.
 * The kept load failure of PDFium goes along to the renderer in both.
 */
#include "velkora/documents/page_pictures.hpp"

#include <fmt/format.h>

#include <chrono>
#include <span>

#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/page_address.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora/app_state.hpp"
#include "velkora/documents/open_document.hpp"

namespace velkora {
namespace {

// Only a view of the string's memory: the string must stay alive and unchanged as long as the span
// is used.
std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The text PDFium failed to load with at start-up, "" when none was kept.
std::string pdfium_load_failure(AppState& state) {
    return state.pdfium_error.lock()->value_or(std::string());
}

// The current bytes of page `page` of a document, checked against its page count.
std::expected<std::string, std::string> page_bytes(const OpenDocument& document, std::uint64_t page) {
    if (page >= document.page_count()) return std::unexpected(no_such_page_text(page));
    return document_bytes(document);
}

}  // namespace

std::expected<std::string, std::string> page_image_png(AppState& state, std::string_view path) {
    const auto start = std::chrono::steady_clock::now();
    const auto address = pdfium::parse_page_image_path(path);
    if (!address) return std::unexpected(fmt::format("неверный адрес картинки: {}", path));
    // The width comes from the address, so it is brought into the renderer's range before use.
    const std::uint32_t width = pdfium::clamp_page_image_width(address->width);

    // Declared outside the block so that the bytes outlive the lock. The document pointer stays
    // inside, because another thread may close the tab once the lock is gone.
    std::expected<std::string, std::string> bytes;
    {
        auto docs = state.open_documents.lock();
        const OpenDocument* document = docs->find_any(address->document_id);
        if (document == nullptr) return std::unexpected(std::string(kDocumentClosedText));
        bytes = page_bytes(*document, address->page_index);
    }
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    // No documents lock is held here, so a slow page does not hold up the tab commands. The span
    // leads into `bytes`, which lives to the end of the function.
    auto png = pdfium::render_page_png(*state.pdfium_engine, pdfium_load_failure(state),
                                       as_bytes(*bytes), address->page_index, width);
    if (!png) return std::unexpected(png.error().message());
    // Counted from the start of the call, so waiting for the lock and writing the incremental
    // update are part of the time.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // Reached only by successful renderings; a time equal to the limit is not logged.
    if (elapsed > pdfium::kSlowPageImageMilliseconds)
        log_line(*state.log_sink, fmt::format("медленно: картинка {} за {} мс", path, elapsed));
    return std::string(png->begin(), png->end());
}

std::expected<std::string, std::string> page_thumbnail_url(AppState& state, std::uint64_t page) {
    std::expected<std::vector<std::uint8_t>, pdfium::RenderError> png;
    {
        auto docs = state.open_documents.lock();
        const OpenDocument* document = docs->active_document();
        if (document == nullptr) return std::unexpected(std::string(kNoDocumentText));
        auto bytes = page_bytes(*document, page);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // `bytes` ends with this block, so the rendering has to happen inside it; only the
        // finished PNG leaves.
        png = pdfium::render_page_thumbnail(*state.pdfium_engine, pdfium_load_failure(state),
                                            as_bytes(*bytes), page);
    }
    if (!png) return std::unexpected(png.error().message());
    return pdfium::png_data_url(*png);
}

}  // namespace velkora
