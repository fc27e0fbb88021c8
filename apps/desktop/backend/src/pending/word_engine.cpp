#include "velkora/pending/word_engine.hpp"

namespace velkora::pending {

std::expected<std::optional<FaceChoice>, std::string> put_word_edit(pdf::PdfDocument&,
                                                                    const FontSet*,
                                                                    const WordEdit&) {
    return std::unexpected(std::string(error_template(ErrorKind::WordEditingNotConnected)));
}

}  // namespace velkora::pending
