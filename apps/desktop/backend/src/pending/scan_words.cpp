#include "velkora/pending/scan_words.hpp"

namespace velkora::pending {

std::expected<ErasePatch, std::string> erase_word_on_scan(AppState&, OpenDocument&, const pdf::PageEntry&,
                                                          const pdf::PdfRect&, std::string_view,
                                                          const LineNeighbours&) {
    return std::unexpected(std::string(kScanWordsNotConnectedText));
}

std::expected<Json, std::string> replace_scan_word(AppState&, OpenDocument&, std::uint64_t, std::string_view,
                                                   const std::optional<std::string>&, const TextStyle&) {
    return std::unexpected(std::string(kScanWordsNotConnectedText));
}

std::expected<void, std::string> replace_layer_word(AppState&, OpenDocument&, const pdf::PdfWord&,
                                                    std::string_view, const std::optional<std::string>&,
                                                    const TextStyle&, double, double) {
    return std::unexpected(std::string(kScanWordsNotConnectedText));
}

}  // namespace velkora::pending
