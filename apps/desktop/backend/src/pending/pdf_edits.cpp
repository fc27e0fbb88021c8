/*
 * Refuses page import and text layers with fixed error texts; the documents passed in are left
 * untouched, so a caller has nothing to roll back.
 */
#include "velkora/pending/pdf_edits.hpp"

namespace velkora::pending {

std::expected<void, std::string> import_pages(pdf::PdfDocument&, const pdf::PdfDocument&,
                                              const std::vector<std::uint64_t>&, std::uint64_t) {
    return std::unexpected(std::string(kImportNotConnectedText));
}

std::expected<void, std::string> add_text_layer(pdf::PdfDocument&, std::uint64_t,
                                                const std::vector<TextLayerWord>&) {
    return std::unexpected(std::string(kTextLayerNotConnectedText));
}

}  // namespace velkora::pending
