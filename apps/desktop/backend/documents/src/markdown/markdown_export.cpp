#include "velkora-documents/markdown/markdown_export.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-pdfmd/pages.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/markdown/scan_markdown.hpp"

namespace velkora {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed_end(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The document's parse when it is what a parse of the export's bytes would be, read from those very
// bytes, with nothing changed and no security handler: the pages are read from it then, without
// a second parse of the whole document beside it. Null otherwise.
const pdf::PdfDocument* parse_of_the_bytes(const MarkdownExportInput& input) {
    const pdf::PdfDocument* document = input.document;
    if (document == nullptr || document->shared_bytes() != input.pdf_bytes || document->is_encrypted() ||
        pdf::has_modified_objects(*document))
        return nullptr;
    return document;
}

// The digital pages: those that are neither whole-page scans nor recognised (`recognised`
// ascending).
std::expected<std::vector<DigitalMarkdown>, AppError> convert_digital_pages(
    const MarkdownExportInput& input, const std::vector<std::uint64_t>& recognised) {
    std::vector<std::int32_t> indexes;
    for (std::uint64_t page = 0; page < input.pages.size(); ++page)
        if (!std::ranges::binary_search(input.whole_scan_pages, page) && !std::ranges::binary_search(recognised, page))
            indexes.push_back(static_cast<std::int32_t>(page));
    if (indexes.empty()) return std::vector<DigitalMarkdown>{};
    const pdf::PdfDocument* parse = parse_of_the_bytes(input);
    auto converted = parse != nullptr ? pdfmd::convert_pages(*parse, indexes)
                                      : pdfmd::convert_pages(input.pdf_bytes, indexes);
    if (!converted) return std::unexpected(from_markdown_error(converted.error()));
    std::vector<DigitalMarkdown> pieces;
    pieces.reserve(converted->size());
    for (pdfmd::PageMarkdown& page : *converted)
        pieces.push_back(
            DigitalMarkdown{static_cast<std::uint64_t>(page.page_index) + 1, std::move(page.markdown), page.unread});
    return pieces;
}

// Pieces of a file are handed to the writer in blocks of about this size, not one by one.
constexpr std::size_t kWriteBlock = std::size_t{64} << 10;

// Hands the pieces `pieces` makes to `write` gathered into blocks of about kWriteBlock (a longer
// piece on its own); none after one that could not be written.
void write_in_blocks(const PieceWriter& write, const std::function<void(const MarkdownPiece&)>& pieces) {
    std::string block;
    block.reserve(kWriteBlock);
    bool written = true;
    pieces([&](std::string_view piece) {
        if (written && !block.empty() && block.size() + piece.size() > kWriteBlock) {
            written = write(block);
            block.clear();
        }
        if (!written) return;
        if (piece.size() >= kWriteBlock) written = write(piece);
        else block.append(piece);
    });
    if (written && !block.empty()) write(block);
}

// Whether the word's centre lies in the box, 1 point around it included.
bool centre_in(const RecognizedWord& word, const pdf::Box& box) {
    const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
    return cx >= box.x0 - 1 && cx <= box.x1 + 1 && cy >= box.y0 - 1 && cy <= box.y1 + 1;
}

// The line of `lines` whose words' height holds `word`'s centre, and its word nearest along x;
// none.
struct HoldingLine {
    RecognizedLine* line = nullptr;
    const RecognizedWord* nearest = nullptr;
};

HoldingLine line_holding(std::vector<RecognizedLine>& lines, const std::vector<RecognizedWord>& words,
                         const RecognizedWord& word) {
    const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
    HoldingLine found;
    double distance = 0;
    for (RecognizedLine& line : lines) {
        for (const std::uint64_t index : line.word_indexes) {
            if (index >= words.size()) continue;
            const RecognizedWord& other = words[index];
            if (cy < other.y0 || cy > other.y1) continue;
            const double d = std::min(std::abs(cx - other.x0), std::abs(cx - other.x1));
            if (found.line == nullptr || d < distance) found = {&line, &other}, distance = d;
        }
    }
    return found;
}

// Puts word `index` into the line before the first of its words that starts right of it.
void insert_in_line(RecognizedLine& line, const std::vector<RecognizedWord>& words, std::uint64_t index) {
    const auto at = std::ranges::find_if(line.word_indexes, [&](std::uint64_t other) {
        return other < words.size() && words[other].x0 > words[index].x0;
    });
    line.word_indexes.insert(at, index);
}

// A word of the text layer as the recognised word it was written from: as long as its run along
// the run's direction and as tall as the run, about the centre line the layer set it on.
RecognizedWord layer_word(const pdf::PdfWord& word) {
    const double dx = word.baseline_end.x - word.baseline_start.x, dy = word.baseline_end.y - word.baseline_start.y;
    const double length = std::hypot(dx, dy), c = length > 0 ? dx / length : 1.0, s = length > 0 ? dy / length : 0.0;
    const double size = word.size;
    const double mx = word.baseline_start.x + c * length / 2 - s * pdf::kTextLayerBaselineBelowCentre * size;
    const double my = word.baseline_start.y + s * length / 2 + c * pdf::kTextLayerBaselineBelowCentre * size;
    const double ex = std::abs(c) * length / 2 + std::abs(s) * size / 2;
    const double ey = std::abs(s) * length / 2 + std::abs(c) * size / 2;
    return RecognizedWord{word.text, mx - ex, my - ey, mx + ex, my + ey, std::atan2(s, c) * 180.0 / std::numbers::pi,
                          {}};
}

bool is_layer_word(const pdf::PdfWord& word) {
    return word.invisible && !word.text.empty() && word.font_name == pdf::kTextLayerFontName;
}

// Whether layer word `next` goes on the run of `word`: its baseline starts on the same line, no
// further across than a quarter of the size, and not before `word` along it.
bool same_run(const pdf::PdfWord& word, const pdf::PdfWord& next) {
    const double dx = word.baseline_end.x - word.baseline_start.x, dy = word.baseline_end.y - word.baseline_start.y;
    const double length = std::hypot(dx, dy), c = length > 0 ? dx / length : 1.0, s = length > 0 ? dy / length : 0.0;
    const double ax = next.baseline_start.x - word.baseline_start.x, ay = next.baseline_start.y - word.baseline_start.y;
    return std::abs(next.size - word.size) < 1e-3 && std::abs(-ax * s + ay * c) <= 0.25 * word.size &&
           ax * c + ay * s > 0;
}

}  // namespace

void add_text_layer_pages(RecognitionState& results, const pdf::PdfDocument& document, std::uint64_t page_count) {
    for (std::uint64_t page = 0; page < page_count; ++page) {
        if (results.finished_pages.contains(page)) continue;
        auto shown = pdf::page_words(document, page);
        if (!shown) continue;
        std::vector<RecognizedWord> words;
        std::vector<RecognizedLine> lines;
        const pdf::PdfWord* before = nullptr;
        for (const pdf::PdfWord& word : *shown) {
            if (!is_layer_word(word)) continue;
            if (before == nullptr || !same_run(*before, word))
                lines.push_back(RecognizedLine{{}, 1.0f, LineRole::Body});
            words.push_back(layer_word(word));
            lines.back().word_indexes.push_back(words.size() - 1);
            before = &word;
        }
        if (words.empty()) continue;
        results.finished_pages[page] = std::move(words);
        results.lines[page] = std::move(lines);
    }
}

void add_shown_words(RecognitionState& results, const pdf::PdfDocument& document) {
    for (auto& [page, words] : results.finished_pages) {
        auto shown = pdf::page_words(document, page);
        if (!shown) continue;
        std::vector<RecognizedLine>& lines = results.lines[page];
        for (const pdf::PdfWord& own : *shown) {
            if (own.invisible || own.text.empty()) continue;
            const RecognizedWord word{own.text, own.bbox.x0, own.bbox.y0, own.bbox.x1, own.bbox.y1, 0.0, {}};
            const bool recognised = std::ranges::any_of(
                words, [&](const RecognizedWord& other) { return !other.text.empty() && centre_in(other, own.bbox); });
            if (recognised) continue;
            const HoldingLine holder = line_holding(lines, words, word);
            // In a line the word takes the height of its neighbour, as recognition boxes the line's
            // words, not that of the face it was printed in.
            RecognizedWord joined = word;
            if (holder.nearest != nullptr) joined.y0 = holder.nearest->y0, joined.y1 = holder.nearest->y1;
            words.push_back(std::move(joined));
            const std::uint64_t index = words.size() - 1;
            if (holder.line != nullptr) insert_in_line(*holder.line, words, index);
            else lines.push_back(RecognizedLine{{index}, 1.0f, LineRole::Body});
        }
    }
}

void each_markdown_piece(const std::vector<DigitalMarkdown>& digital,
                         const std::vector<std::uint64_t>& recognised_indexes, const std::string& recognised,
                         const MarkdownPiece& piece) {
    if (digital.empty()) {
        piece(recognised);
        return;
    }
    const bool with_scans = !recognised_indexes.empty();
    const std::uint64_t first_scan = with_scans ? recognised_indexes.front() + 1 : 0;
    bool scans_written = !with_scans;
    for (const DigitalMarkdown& page : digital) {
        if (!scans_written && page.page > first_scan) {
            piece(trimmed_end(recognised));
            piece("\n\n");
            scans_written = true;
        }
        piece(trimmed_end(page.markdown));
        piece("\n\n");
    }
    if (!scans_written) {
        piece(trimmed_end(recognised));
        piece("\n");
    }
}

std::string join_markdown_pieces(const std::vector<DigitalMarkdown>& digital,
                                 const std::vector<std::uint64_t>& recognised_indexes, const std::string& recognised) {
    std::string out;
    each_markdown_piece(digital, recognised_indexes, recognised, [&](std::string_view piece) { out.append(piece); });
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
                                                             const std::filesystem::path& path, const LogSink& log) {
    // The results are copied under their lock and completed with the pages' own words after it.
    RecognitionState completed = input.recognition.with([](const RecognitionState& state) { return state; });
    if (input.document != nullptr) {
        // Results of another run are not exported; the pages of our own text layer are, as it was
        // written from the recognition of a session before.
        if (completed.generation != input.recognition_generation) {
            completed = RecognitionState{};
            completed.generation = input.recognition_generation;
        }
        add_text_layer_pages(completed, *input.document, input.pages.size());
        add_shown_words(completed, *input.document);
    }
    const ScanRunCollection scans = collect_scan_runs(input.pages, input.recognition_generation, completed);
    const ScanMarkdown recognised = render_scan_pages(scans.pages, input.pages.size());
    std::vector<std::uint64_t> recognised_pages = scans.page_indexes;
    std::ranges::sort(recognised_pages);
    VELKORA_TRY(auto digital, convert_digital_pages(input, recognised_pages));
    // The pages were read on other threads: what they freed goes back to the system before the
    // file is written from their texts.
    give_back_memory();

    // The text is written piece by piece from the pages' texts, never joined whole beside them.
    std::size_t size = 0;
    bool blank = true;
    each_markdown_piece(digital, scans.page_indexes, recognised.text, [&](std::string_view piece) {
        size += piece.size();
        blank = blank && std::ranges::all_of(piece, is_blank);
    });
    std::vector<std::uint64_t> unread;
    for (const DigitalMarkdown& page : digital)
        if (page.unread) unread.push_back(page.page);
    std::string fallback;
    if (blank) {
        fallback = input.recognition.with(
            [](const RecognitionState& results) { return recognised_words_text(results); });
        size = fallback.size();
    }

    log_line(log, fmt::format("markdown: сканов {}, цифровых {}, линий {}, простой раскладкой стр. [{}], {} байт",
                              scans.page_indexes.size(), digital.size(), scans.rule_count,
                              fmt::join(recognised.simple_layout_pages, ", "), size));
    if (!unread.empty()) log_line(log, fmt::format("markdown: не прочитаны стр. [{}]", fmt::join(unread, ", ")));
    const auto pieces = [&](const MarkdownPiece& piece) {
        each_markdown_piece(digital, scans.page_indexes, recognised.text, piece);
    };
    VELKORA_TRY_VOID(blank ? write_file_safely(path, fallback)
                           : write_file_safely_in_pieces(path, [&](const PieceWriter& write) {
                                 write_in_blocks(write, pieces);
                                 return std::expected<void, AppError>{};
                             }));
    return unread.size();
}

}  // namespace velkora
