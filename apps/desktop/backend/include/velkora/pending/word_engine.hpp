#pragma once
// Stand-in for the engine that replays a recorded word edit of a scanned page: covering a word's
// ink on the page picture and printing the corrected word over it. Until it is linked every
// replay of a scan edit fails with WordEditingNotConnected, so a rebuild that holds one stops honestly
// and the document keeps the PDF it had. Edits of digital words are replayed for real
// (text_edits.hpp).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/document.hpp"
#include "velkora/edits/word_edit.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/fonts.hpp"
#include "velkora/pending/scan_words.hpp"

namespace velkora::pending {

// Always fails with WordEditingNotConnected and leaves the document unchanged.
std::expected<std::optional<FaceChoice>, AppError> put_word_edit(pdf::PdfDocument& doc,
                                                                 const FontSet* fonts,
                                                                 const WordEdit& edit);

}  // namespace velkora::pending
