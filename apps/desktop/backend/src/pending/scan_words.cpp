/*
 * Refuses each edit of a word on a scanned page with the same typed error, before any argument is
 * read. Document and state stay unchanged.
 */
#include "velkora/pending/scan_words.hpp"

namespace velkora::pending {

// No patch is computed, so a caller has only the error to handle.
std::expected<ErasePatch, AppError> erase_word_on_scan(AppState&, OpenDocument&, const pdf::PageEntry&,
                                                       const pdf::PdfRect&, std::string_view,
                                                       const LineNeighbours&) {
    return std::unexpected(AppError::of(ErrorKind::WordEditingNotConnected));
}

std::expected<Json, AppError> replace_scan_word(AppState&, OpenDocument&, std::uint64_t, std::string_view,
                                                const std::optional<std::string>&, const TextStyle&) {
    return std::unexpected(AppError::of(ErrorKind::WordEditingNotConnected));
}

// Success would carry no value here, so the error is the sole sign that the word was not replaced.
std::expected<void, AppError> replace_layer_word(AppState&, OpenDocument&, const pdf::PdfWord&,
                                                 std::string_view, const std::optional<std::string>&,
                                                 const TextStyle&, double, double) {
    return std::unexpected(AppError::of(ErrorKind::WordEditingNotConnected));
}

}  // namespace velkora::pending
