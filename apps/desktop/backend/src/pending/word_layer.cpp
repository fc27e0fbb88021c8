/*
 * Supplies a page's words together with its size for rendering. The word layer itself is always
 * empty and carries a fixed error text, which travels inside a successful result, so the page can
 * still be shown without words.
 */
#include "velkora/pending/word_layer.hpp"

#include <fmt/format.h>

#include <chrono>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora/app_state.hpp"
#include "velkora/documents/open_document.hpp"

namespace velkora::pending {
namespace {

constexpr std::int64_t kSlowWordLayerMilliseconds = 250;

}  // namespace

PageWordLayer page_word_layer(AppState&, const OpenDocument&, std::uint64_t) {
    return PageWordLayer{{}, std::string(kWordLayerPendingText)};
}

std::expected<PageRender, std::string> page_words_for_render(AppState& state,
                                                             const OpenDocument& document,
                                                             std::uint64_t page) {
    // Has to come before the page entry is read below, since that index is not checked again.
    if (page >= document.page_count()) return std::unexpected(no_such_page_text(page));
    const pdf::PageSize size = pdf::page_box_size(document.pdf->pages[page]);
    const auto start = std::chrono::steady_clock::now();
    PageWordLayer layer = page_word_layer(state, document, page);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // Only times above 250 ms are logged, with the page number counted from 1.
    if (elapsed > kSlowWordLayerMilliseconds)
        log_line(*state.log_sink, fmt::format("медленно: слова страницы {} за {} мс", page + 1, elapsed));
    // The page number stays counted from 0 here, unlike in the log line.
    return PageRender{page, size.width, size.height, std::move(layer.words), std::move(layer.error)};
}

}  // namespace velkora::pending
