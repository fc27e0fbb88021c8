#include "velkora/pending/pdf_edits.hpp"

namespace velkora::pending {

std::expected<void, std::string> redact_page(pdf::PdfDocument&, std::uint64_t,
                                             const std::vector<pdf::PdfRect>&) {
    return std::unexpected(std::string(kRedactionNotConnectedText));
}

std::expected<void, std::string> add_text_layer(pdf::PdfDocument&, std::uint64_t,
                                                const std::vector<TextLayerWord>&) {
    return std::unexpected(std::string(kTextLayerNotConnectedText));
}

}  // namespace velkora::pending
