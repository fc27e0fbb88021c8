/*
 * Refuses every word edit with a typed error; the PDF document is not changed and the font set,
 * which may be null, is not read.
 */
#include "velkora/pending/word_engine.hpp"

namespace velkora::pending {

std::expected<std::optional<FaceChoice>, AppError> put_word_edit(pdf::PdfDocument&,
                                                                 const FontSet*,
                                                                 const WordEdit&) {
    return std::unexpected(AppError::of(ErrorKind::WordEditingNotConnected));
}

}  // namespace velkora::pending
