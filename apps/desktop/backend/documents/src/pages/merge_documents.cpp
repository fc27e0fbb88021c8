// Merging open documents and files into a new tab.

#include <numeric>

#include <fmt/format.h>

#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_import.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {
namespace {

// One source's PDF bytes and the name that stands for it.
struct NamedBytes {
    // Used in two ways: without its extension it becomes the title of the source's outline entry,
    // and as it stands it names the source in errors.
    std::string name;
    std::string bytes;
};

// An open source is locked only while its output bytes are made.
std::expected<NamedBytes, AppError> source_bytes(DocumentServices& services, const SourceDto& source) {
    // A file on disk needs no document lock; pictures come back from read_document_source already
    // converted to PDF.
    if (const auto* file = std::get_if<FileSource>(&source)) {
        auto read = read_document_source(file->path);
        if (!read) return std::unexpected<AppError>(std::move(read.error()));
        return NamedBytes{source_name(file->path), std::move(read->bytes)};
    }
    // The lock lives until this function returns, so parsing and importing the bytes happen
    // without it, and no two sources are locked at the same time.
    auto document = lock_document(services, std::get<DocumentSource>(source).id, ErrorKind::TabClosed);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    auto bytes = document_bytes_for_output(**document);
    if (!bytes) return std::unexpected<AppError>(std::move(bytes.error()));
    return NamedBytes{file_name_text((*document)->path), std::move(*bytes)};
}

// Cuts only the last extension, so "report.v2.pdf" gives "report.v2"; a name without a dot is kept
// whole. The result is encoded as a PDF text string, the form the outline title is stored in.
std::string title_of(std::string_view name) {
    const auto dot = name.rfind('.');
    return pdf::encode_text_string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Zero-based numbers of all pages, in order; a count of 0 gives an empty list.
std::vector<std::uint64_t> every_page(std::uint64_t count) {
    std::vector<std::uint64_t> pages(count);
    std::iota(pages.begin(), pages.end(), std::uint64_t{0});
    return pages;
}

// Appends all pages of one source to the destination; answers the source's outline entry.
std::expected<pdf::OutlineItem, AppError> append_source(DocumentServices& services, pdf::PdfDocument& destination,
                                                        const SourceDto& source) {
    auto named = source_bytes(services, source);
    if (!named) return std::unexpected<AppError>(std::move(named.error()));
    // Only the bytes are moved out of `named`; its name stays valid for the error messages and the
    // title below.
    auto parsed = pdf::load_pdf_document(std::move(named->bytes));
    if (!parsed)
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::CannotOpen, named->name, pdf::pdf_error_to_string(parsed.error())));
    const pdf::PdfDocument& from = **parsed;
    // Importing at destination.pages.size() appends: if the destination already has 5 pages, the
    // first page of this source becomes page 5, counted from zero.
    auto imported = pdf::import_pages(destination, from, every_page(from.pages.size()), destination.pages.size());
    if (!imported)
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::SourceNotImported, named->name, pdf::pdf_error_to_string(imported.error())));

    pdf::OutlineItem entry;
    entry.title = title_of(named->name);
    // The entry opens the first page this source brought in. A source without pages has no such
    // page, so its entry keeps no target.
    if (!imported->new_pages.empty()) entry.page = imported->new_pages.front();
    // The source's own outline is nested under its entry, with targets translated through page_map
    // from its page numbers to those of the merged file.
    entry.children = pdf::remap_outline_items(pdf::collect_outline(from), imported->page_map);
    return entry;
}

// Carries the page count along with the bytes, so that merge_documents can log it without parsing
// the result again.
struct MergedFile {
    std::string bytes;
    std::uint64_t page_count = 0;
};

// The merged file: every page of every source in order, one outline entry per source.
std::expected<MergedFile, AppError> merged_file(DocumentServices& services, const std::vector<SourceDto>& sources) {
    // Sources are appended to an empty PDF one after another, so the order of `sources` is the
    // order of pages and outline entries. The first source that fails ends the merge, and the
    // partly filled destination is dropped.
    auto destination = pdf::load_pdf_document(pdf::write_empty_pdf());
    if (!destination) return std::unexpected<AppError>(from_pdf_error(destination.error()));
    std::vector<pdf::OutlineItem> outline;
    for (const SourceDto& source : sources) {
        auto entry = append_source(services, **destination, source);
        if (!entry) return std::unexpected<AppError>(std::move(entry.error()));
        outline.push_back(std::move(*entry));
    }
    // Written once all sources are in, when each entry already points at its final page: appending
    // later sources doesn't move earlier pages.
    if (auto written = pdf::write_outline(**destination, outline); !written)
        return std::unexpected<AppError>(from_pdf_error(written.error()));
    auto bytes = pdf::write_full_document(**destination);
    if (!bytes) return std::unexpected<AppError>(from_pdf_error(bytes.error()));
    return MergedFile{std::move(*bytes), (*destination)->pages.size()};
}

}  // namespace

// Builds the merged bytes, opens them as a document and only then adds the tab, so a failure at
// any step before add_tab leaves no new tab behind.
std::expected<Json, AppError> merge_documents(Shell& shell, DocumentServices& services,
                                              const std::vector<SourceDto>& sources, const std::string& name) {
    // Counts sources, not pages or distinct documents: the same source given twice passes and is
    // appended twice.
    if (sources.size() < 2) return std::unexpected<AppError>(AppError::of(ErrorKind::TooFewSources));
    auto merged = merged_file(services, sources);
    if (!merged) return std::unexpected<AppError>(std::move(merged.error()));
    // Logged before the tab is built, so also when building it fails.
    log_line(*services.log_sink, fmt::format("объединено файлов: {}, страниц {}", sources.size(), merged->page_count));

    // `name` serves as the path of the new document, although nothing has been written to disk
    // under it here.
    auto built = build_open_document(shell, services, std::filesystem::path(name), std::move(merged->bytes));
    if (!built) return std::unexpected<AppError>(std::move(built.error()));
    // Set before the view is made, so the view is built from the document in its final state.
    built->made_in_program = true;
    // The view has to be taken before add_tab, which receives the document by move; `built` must
    // not be read after that.
    auto view = document_view(services, *built);
    if (!view) return std::unexpected<AppError>(std::move(view.error()));
    add_tab(shell, services, std::move(*built));
    return std::move(*view);
}

}  // namespace velkora
