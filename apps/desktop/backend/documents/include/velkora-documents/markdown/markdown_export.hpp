#pragma once
// The Markdown export of one document: its digital pages through the Markdown converter, its
// recognised scans through their lines, joined in a fixed order, with the recognised words as
// a fallback when nothing readable came out; one log line; the file written. A page that has
// recognised words is taken from them alone, never also converted as a digital page, so a saved
// scan that carries a text layer and a printed correction comes out once, as before saving.
//
// Threads: the caller holds the documents lock for the whole export (the document's bytes and
// page table are borrowed from it); the recognition lock is taken only while the runs are
// collected and, for the fallback, while the words are read. The converter never runs under it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/recognition_state.hpp"

namespace velkora {

struct MarkdownExportInput {
    pdf::SharedBytes pdf_bytes;                // the document's current PDF, shared
    const std::vector<pdf::PageEntry>& pages;  // its page table
    const std::vector<std::uint64_t>& whole_scan_pages;
    Guarded<RecognitionState>& recognition;
    std::uint64_t recognition_generation;        // the document's
    const pdf::PdfDocument* document = nullptr;  // its parse, for the words recognised pages show
};

// The pages without recognised words whose words are those of our own text layer
// (pdf::kTextLayerFontName) as recognised pages: each word as the recognised word the layer was
// written from (as long as it is set, as tall as its run, on its run's centre line), each run a
// line, so that a saved recognised page exports as it did before it was saved.
void add_text_layer_pages(RecognitionState& results, const pdf::PdfDocument& document, std::uint64_t page_count);

// The recognised pages' words and lines with the words each page shows as visible text where no
// recognised word lies (recognition leaves those out, as the file holds them as text: a word
// printed over a scan by a correction): each joins, in its place along it, the line whose height
// holds its centre and that lies nearest, or stands as a line of its own.
void add_shown_words(RecognitionState& results, const pdf::PdfDocument& document);

// One digital page's Markdown: its number (from 1) and text.
struct DigitalMarkdown {
    std::uint64_t page = 0;
    std::string markdown;
    bool unread = false;  // the content could not be read: the markdown says why
};

// The export's text from the digital pages (in order), the recognised page indexes and the
// recognised pages' text R: R alone without digital pages; the digital pages alone without
// recognised ones; otherwise R, once, before the first digital page numbered past the first
// recognised page, or after the last digital page followed by one line feed. Every piece but
// a lone R is trimmed at its end and followed by two line feeds.
std::string join_markdown_pieces(const std::vector<DigitalMarkdown>& digital,
                                 const std::vector<std::uint64_t>& recognised_indexes, const std::string& recognised);
// The same text handed to `piece` in order, piece by piece, without being joined.
using MarkdownPiece = std::function<void(std::string_view)>;
void each_markdown_piece(const std::vector<DigitalMarkdown>& digital,
                         const std::vector<std::uint64_t>& recognised_indexes, const std::string& recognised,
                         const MarkdownPiece& piece);

// The recognised words of every page that has them, whatever their generation, under
// "## Страница N", a line per baseline.
std::string recognised_words_text(const RecognitionState& results);

// Exports to `path` (replacing a file there whole; a failed write leaves it as it was) and logs
// "markdown: сканов {}, цифровых {}, линий {}, простой раскладкой стр. [..], {} байт". A digital
// page whose content cannot be read stands as the converter's comment and is logged as
// "markdown: не прочитаны стр. [..]". Result: the number of such pages.
// Errors: "pdfmd: " and the converter's text (nothing written); those of write_file_safely.
std::expected<std::uint64_t, AppError> write_markdown_export(const MarkdownExportInput& input,
                                                             const std::filesystem::path& path, const LogSink& log);

}  // namespace velkora
