#include "velkora-pdfmd/pages.hpp"

#include <optional>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

#include "page_layout.hpp"
#include "page_runs.hpp"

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

namespace {

// The pages asked for, each laid out into its own slot: a page that cannot be read leaves an
// empty layout and its comment, a page that is not in the document its error.
struct ReadPages {
    std::vector<detail::PageLayout> layouts;
    std::vector<std::optional<PdfmdError>> failures;
    std::vector<std::optional<std::string>> unread;
};

void read_page(const pdf::PdfDocument& document, std::int32_t index, std::size_t slot, ReadPages& read) {
    const std::size_t page_count = document.pages.size();
    // A negative index is reported as page 0, which no document has either.
    const std::uint64_t asked = index < 0 ? 0 : static_cast<std::uint64_t>(index);
    const std::uint32_t number = index < 0 ? 0 : static_cast<std::uint32_t>(index) + 1;
    if (index < 0 || asked >= page_count) {
        read.failures[slot] = PdfmdError{PdfmdErrorKind::Page, number,
                                         pdf::pdf_error_to_string(pdf::PdfError::no_such_page(asked, page_count))};
        return;
    }
    // The interpretation the document keeps is read as it is, not copied, and let go once its
    // runs are made.
    auto scan = pdf::shared_page_text(document, asked);
    if (!scan) {
        read.unread[slot] = unread_page_comment(number, pdf::pdf_error_to_string(scan.error()));
        return;
    }
    detail::PageRuns runs = detail::page_runs(**scan, number);
    scan->reset();
    read.layouts[slot] = detail::lay_out_page(number, std::move(runs.runs), runs.rules);
}

// Reads the pages of `document`, then lets `own_parse` (the parse of the call's own, when it
// made one) go, with the fonts and objects it read, before the pages' texts are made.
std::expected<std::vector<PageMarkdown>, PdfmdError> convert_read_pages(const pdf::PdfDocument& document,
                                                                        std::span<const std::int32_t> page_indexes,
                                                                        std::unique_ptr<pdf::PdfDocument> own_parse) {
    // Pages are read in parallel, pdf::kPagesInterpretedAtOnce at most; the first missing page
    // in the order asked is the answer.
    const std::size_t count = page_indexes.size();
    ReadPages read{std::vector<detail::PageLayout>(count), std::vector<std::optional<PdfmdError>>(count),
                   std::vector<std::optional<std::string>>(count)};
    std::vector<PageMarkdown> pages(count);
    tbb::task_arena pages_at_once(pdf::kPagesInterpretedAtOnce);
    pages_at_once.execute([&] {
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { read_page(document, page_indexes[i], i, read); });
    });
    own_parse.reset();
    for (std::optional<PdfmdError>& failure : read.failures)
        if (failure) return std::unexpected(std::move(*failure));

    // Each layout is let go once its Markdown is made, and the Markdown kept without its room to
    // grow: all pages' texts are held until the call returns.
    const detail::HeadingScale scale = detail::measure_pages(read.layouts, 0.0f);
    pages_at_once.execute([&] {
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            if (read.unread[i]) {
                pages[i] = PageMarkdown{page_indexes[i], std::move(*read.unread[i]), true};
                return;
            }
            pages[i] = PageMarkdown{page_indexes[i], detail::page_markdown(read.layouts[i], scale, true)};
            pages[i].markdown.shrink_to_fit();
            read.layouts[i] = detail::PageLayout{};
        });
    });
    return pages;
}

}  // namespace

std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(std::string_view pdf_bytes,
                                                                   std::span<const std::int32_t> page_indexes) {
    return convert_pages(std::make_shared<const std::string>(pdf_bytes), page_indexes);
}

std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(std::shared_ptr<const std::string> pdf_bytes,
                                                                   std::span<const std::int32_t> page_indexes) {
    auto document = pdf::load_pdf_document(std::move(pdf_bytes));
    if (!document)
        return std::unexpected(PdfmdError{PdfmdErrorKind::Document, 0, pdf::pdf_error_to_string(document.error())});
    const pdf::PdfDocument& parse = **document;
    return convert_read_pages(parse, page_indexes, std::move(*document));
}

std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(const pdf::PdfDocument& document,
                                                                   std::span<const std::int32_t> page_indexes) {
    return convert_read_pages(document, page_indexes, nullptr);
}

}  // namespace velkora::pdfmd
