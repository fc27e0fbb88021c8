#include "velkora-pdfmd/pages.hpp"


#include "page_layout.hpp"
#include "page_runs.hpp"
#include "velkora-pdf/document.hpp"

namespace velkora::pdfmd {

std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(
    std::string_view pdf_bytes, std::span<const std::int32_t> page_indexes) {
    auto document = pdf::load_pdf_document(std::string(pdf_bytes));
    if (!document)
        return std::unexpected(PdfmdError{PdfmdErrorKind::Document, 0, pdf::pdf_error_to_string(document.error())});
    const std::size_t page_count = (*document)->pages.size();

    std::vector<detail::PageLayout> layouts;
    layouts.reserve(page_indexes.size());
    for (const std::int32_t index : page_indexes) {
        // A negative index is reported as page 0, which no document has either.
        const std::uint64_t asked = index < 0 ? 0 : static_cast<std::uint64_t>(index);
        const std::uint32_t number = index < 0 ? 0 : static_cast<std::uint32_t>(index) + 1;
        if (index < 0 || asked >= page_count)
            return std::unexpected(PdfmdError{PdfmdErrorKind::Page, number,
                                              pdf::pdf_error_to_string(pdf::PdfError::no_such_page(asked, page_count))});
        auto scan = pdf::extract_page_text(**document, static_cast<std::uint64_t>(index));
        if (!scan)
            return std::unexpected(PdfmdError{PdfmdErrorKind::Page, number, pdf::pdf_error_to_string(scan.error())});
        detail::PageRuns runs = detail::page_runs(*scan, number);
        layouts.push_back(detail::lay_out_page(number, std::move(runs.runs), runs.rules));
    }

    const detail::HeadingScale scale = detail::measure_pages(layouts, 0.0f);
    std::vector<PageMarkdown> pages;
    pages.reserve(layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i)
        pages.push_back(PageMarkdown{page_indexes[i], detail::page_markdown(layouts[i], scale, true)});
    return pages;
}

}  // namespace velkora::pdfmd
