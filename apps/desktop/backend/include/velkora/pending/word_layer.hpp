#pragma once
// Stand-in for the page word layer of the text-editing module until it lands.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora/documents/page_render.hpp"
#include "velkora/documents/page_word.hpp"

namespace velkora {
struct AppState;
struct OpenDocument;
}  // namespace velkora

namespace velkora::pending {

inline constexpr std::string_view kWordLayerPendingText = "слова страницы пока не читаются";

// The words of page `page` (0-based, below the page count). Until the word layer is linked: no
// words, and kWordLayerPendingText as the reason.
PageWordLayer page_word_layer(AppState& state, const OpenDocument& document, std::uint64_t page);

// The PageRender of a page: its displayed size and its word layer. Logs "медленно: слова
// страницы {} за {} мс" when the word layer took longer than 250 ms. Error: "Страницы {} нет"
// (1-based) for an index at or past the page count.
std::expected<PageRender, std::string> page_words_for_render(AppState& state,
                                                             const OpenDocument& document,
                                                             std::uint64_t page);

}  // namespace velkora::pending
