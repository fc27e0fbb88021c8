#pragma once
// Stand-in for correcting words on scanned pages and on the text layers of scans: measuring a
// word's ink on the page picture, covering it with clean paper and printing the new word over it.
// Until that module is linked each operation fails with WordEditingNotConnected and changes nothing,
// so a correction or a deletion of such a word stops honestly.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/page_pictures.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora/edits/line_neighbours.hpp"
#include "velkora/edits/text_style.hpp"
#include "velkora/edits/word_edit.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/json_text.hpp"

namespace velkora {
struct AppState;
struct OpenDocument;
}  // namespace velkora

namespace velkora::pending {

// The clean-paper patch that hides one word's ink, in PDF user space.
struct ErasePatch {
    pdf::JpegImage patch;
    pdf::PdfRect patch_box;  // where the patch goes
    pdf::PdfRect text_box;   // the ink found; the patch box when none was found
    RgbColor paper;
};

// The patch for the word's box on the document's current page. Always fails with
// WordEditingNotConnected.
std::expected<ErasePatch, AppError> erase_word_on_scan(AppState& state, OpenDocument& document,
                                                       const pdf::PageEntry& page,
                                                       const pdf::PdfRect& word_box,
                                                       std::string_view word_text,
                                                       const LineNeighbours& neighbours);

// Prints `text` over recognised word `index` of the current page and answers the document's
// view. Always fails with WordEditingNotConnected.
std::expected<Json, AppError> replace_scan_word(AppState& state, OpenDocument& document,
                                                std::uint64_t index, std::string_view text,
                                                const std::optional<std::string>& face,
                                                const TextStyle& style);

// Prints `text` over a word of the current page's own text layer, clicked at (x, y). Always
// fails with WordEditingNotConnected.
std::expected<void, AppError> replace_layer_word(AppState& state, OpenDocument& document,
                                                 const pdf::PdfWord& word, std::string_view text,
                                                 const std::optional<std::string>& face,
                                                 const TextStyle& style, double x, double y);

}  // namespace velkora::pending
