#include "velkora-pdfmd/pages.hpp"


#include <tbb/parallel_for.h>

#include <optional>

#include <fmt/format.h>

#include "page_layout.hpp"
#include "page_runs.hpp"
#include "velkora-pdf/document.hpp"

namespace velkora::pdfmd {

std::string unread_page_comment(std::uint32_t page, std::string_view cause) {
    // "--" may not stand inside a comment: each second dash of a pair gets a space before it.
    std::string safe;
    for (const char c : cause) {
        if (c == '-' && !safe.empty() && safe.back() == '-') safe += ' ';
        safe += c;
    }
    return fmt::format("\n<!-- Page {}: не прочитана: {} -->\n\n", page, safe);
}

std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(
    std::string_view pdf_bytes, std::span<const std::int32_t> page_indexes) {
    auto document = pdf::load_pdf_document(std::string(pdf_bytes));
    if (!document)
        return std::unexpected(PdfmdError{PdfmdErrorKind::Document, 0, pdf::pdf_error_to_string(document.error())});
    const std::size_t page_count = (*document)->pages.size();

    // Pages are read in parallel, each into its own slot; the first missing page in the order
    // asked is the answer. A page that cannot be read leaves an empty layout and its comment.
    std::vector<detail::PageLayout> layouts(page_indexes.size());
    std::vector<std::optional<PdfmdError>> failures(page_indexes.size());
    std::vector<std::optional<std::string>> unread(page_indexes.size());
    tbb::parallel_for(std::size_t{0}, page_indexes.size(), [&](std::size_t i) {
        const std::int32_t index = page_indexes[i];
        // A negative index is reported as page 0, which no document has either.
        const std::uint64_t asked = index < 0 ? 0 : static_cast<std::uint64_t>(index);
        const std::uint32_t number = index < 0 ? 0 : static_cast<std::uint32_t>(index) + 1;
        if (index < 0 || asked >= page_count) {
            failures[i] = PdfmdError{PdfmdErrorKind::Page, number,
                                     pdf::pdf_error_to_string(pdf::PdfError::no_such_page(asked, page_count))};
            return;
        }
        auto scan = pdf::extract_page_text(**document, asked);
        if (!scan) {
            unread[i] = unread_page_comment(number, pdf::pdf_error_to_string(scan.error()));
            return;
        }
        detail::PageRuns runs = detail::page_runs(*scan, number);
        layouts[i] = detail::lay_out_page(number, std::move(runs.runs), runs.rules);
    });
    for (std::optional<PdfmdError>& failure : failures)
        if (failure) return std::unexpected(std::move(*failure));

    const detail::HeadingScale scale = detail::measure_pages(layouts, 0.0f);
    std::vector<PageMarkdown> pages(layouts.size());
    tbb::parallel_for(std::size_t{0}, layouts.size(), [&](std::size_t i) {
        pages[i] = unread[i] ? PageMarkdown{page_indexes[i], std::move(*unread[i]), true}
                             : PageMarkdown{page_indexes[i], detail::page_markdown(layouts[i], scale, true)};
    });
    return pages;
}

}  // namespace velkora::pdfmd
