/*
 * Lists the size of each page of a parsed document, in page order, and turns such a list into
 * JSON. The first page whose entry cannot be read fails the whole call, so a returned list has
 * exactly one size per page.
 */
#include "velkora-documents/page_sizes.hpp"

#include "velkora-pdf/page_tree.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/open_document.hpp"

namespace velkora {

std::expected<std::vector<pdf::PageSize>, AppError> page_sizes_pt(const pdf::PdfDocument& document) {
    std::vector<pdf::PageSize> sizes;
    sizes.reserve(document.pages.size());
    for (std::uint64_t page = 0; page < document.pages.size(); ++page) {
        auto entry = pdf::page_entry(document, page);
        if (!entry) return std::unexpected(from_pdf_error(entry.error()));
        sizes.push_back(pdf::page_box_size(*entry));
    }
    return sizes;
}

std::expected<std::vector<pdf::PageSize>, AppError> page_sizes_pt(const OpenDocument& document) {
    return page_sizes_pt(*document.pdf);
}

Json page_sizes_json(const std::vector<pdf::PageSize>& sizes) {
    Json out = Json::array();
    // Width comes first: a page 200 wide and 100 high becomes [200, 100].
    for (const pdf::PageSize& size : sizes) out.push_back(Json::array({size.width, size.height}));
    return out;
}

}  // namespace velkora
