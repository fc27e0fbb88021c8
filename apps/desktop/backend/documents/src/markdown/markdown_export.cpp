#include "velkora/markdown/markdown_export.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "velkora-pdfmd/pages.hpp"
#include "velkora/documents/component_errors.hpp"
#include "velkora/files.hpp"
#include "velkora/markdown/scan_markdown.hpp"

namespace velkora {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed_end(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::expected<std::vector<DigitalMarkdown>, AppError> convert_digital_pages(const MarkdownExportInput& input) {
    std::vector<std::int32_t> indexes;
    for (std::uint64_t page = 0; page < input.pages.size(); ++page)
        if (!std::ranges::binary_search(input.whole_scan_pages, page)) indexes.push_back(static_cast<std::int32_t>(page));
    if (indexes.empty()) return std::vector<DigitalMarkdown>{};
    auto converted = pdfmd::convert_pages(input.pdf_bytes, indexes);
    if (!converted)
        return std::unexpected(from_markdown_error(converted.error()));
    std::vector<DigitalMarkdown> pieces;
    pieces.reserve(converted->size());
    for (pdfmd::PageMarkdown& page : *converted)
        pieces.push_back(
            DigitalMarkdown{static_cast<std::uint64_t>(page.page_index) + 1, std::move(page.markdown), page.unread});
    return pieces;
}

}  // namespace

std::string join_markdown_pieces(const std::vector<DigitalMarkdown>& digital,
                                 const std::vector<std::uint64_t>& recognised_indexes,
                                 const std::string& recognised) {
    if (digital.empty()) return recognised;
    std::string out;
    const bool with_scans = !recognised_indexes.empty();
    const std::uint64_t first_scan = with_scans ? recognised_indexes.front() + 1 : 0;
    bool scans_written = !with_scans;
    for (const DigitalMarkdown& page : digital) {
        if (!scans_written && page.page > first_scan) {
            out += trimmed_end(recognised) + "\n\n";
            scans_written = true;
        }
        out += trimmed_end(page.markdown) + "\n\n";
    }
    if (!scans_written) out += trimmed_end(recognised) + "\n";
    return out;
}

std::string recognised_words_text(const RecognitionState& results) {
    std::string out;
    for (const auto& [page, words] : results.finished_pages) {
        out += fmt::format("\n\n## Страница {}\n\n", page + 1);
        double line_y0 = 0.0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const RecognizedWord& word = words[i];
            if (i == 0 || std::abs(word.y0 - line_y0) > 0.6 * (word.y1 - word.y0)) {
                out += '\n';
                line_y0 = word.y0;
            } else {
                out += ' ';
            }
            out += word.text;
        }
    }
    return out;
}

std::expected<std::uint64_t, AppError> write_markdown_export(const MarkdownExportInput& input,
                                                                const std::filesystem::path& path,
                                                                const LogSink& log) {
    const ScanRunCollection scans = input.recognition.with([&](const RecognitionState& results) {
        return collect_scan_runs(input.pages, input.recognition_generation, results);
    });
    const ScanMarkdown recognised = render_scan_pages(scans.pages, input.pages.size());
    auto digital = convert_digital_pages(input);
    if (!digital) return std::unexpected(std::move(digital.error()));

    std::string output = join_markdown_pieces(*digital, scans.page_indexes, recognised.text);
    if (std::ranges::all_of(output, is_blank))
        output = input.recognition.with([](const RecognitionState& results) { return recognised_words_text(results); });

    log_line(log, fmt::format("markdown: сканов {}, цифровых {}, линий {}, простой раскладкой стр. [{}], {} байт",
                              scans.page_indexes.size(), digital->size(), scans.rule_count,
                              fmt::join(recognised.simple_layout_pages, ", "), output.size()));
    std::vector<std::uint64_t> unread;
    for (const DigitalMarkdown& page : *digital)
        if (page.unread) unread.push_back(page.page);
    if (!unread.empty()) log_line(log, fmt::format("markdown: не прочитаны стр. [{}]", fmt::join(unread, ", ")));
    if (auto written = write_file_safely(path, output); !written) return std::unexpected(std::move(written.error()));
    return unread.size();
}

}  // namespace velkora
