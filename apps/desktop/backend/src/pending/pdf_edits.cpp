#include "velkora/pending/pdf_edits.hpp"

namespace velkora::pending {

std::expected<void, std::string> redact_page(pdf::PdfDocument&, std::uint64_t,
                                             const std::vector<pdf::PdfRect>&) {
    return std::unexpected(std::string(kRedactionNotConnectedText));
}

}  // namespace velkora::pending
