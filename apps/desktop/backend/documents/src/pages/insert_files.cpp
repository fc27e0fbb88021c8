// Inserting the pages of files into the active document: each file one recorded import, the
// whole insertion one undo step.

#include <algorithm>
#include <memory>
#include <numeric>

#include <fmt/format.h>

#include "velkora-pdf/document.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/edits/page_operation.hpp"
#include "velkora-documents/page_classification.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {
namespace {

// One file ready to go in: its PDF bytes, page count and the classification of its pages.
struct InsertedFile {
    // Shared because the parser reads these bytes in place; insert_files_into_active later moves
    // the pointer into the import operation without copying the PDF.
    std::shared_ptr<const std::string> bytes;
    std::uint64_t pages = 0;
    PageClassification classification;
};

// Zero-based page numbers 0 to count - 1: a count of 3 gives 0, 1, 2, and a count of 0 gives an
// empty list.
std::vector<std::uint64_t> page_range(std::uint64_t count) {
    std::vector<std::uint64_t> pages(count);
    std::iota(pages.begin(), pages.end(), std::uint64_t{0});
    return pages;
}

// Reads, converts, parses and classifies one file; a picture file's pages are whole-page scans.
std::expected<InsertedFile, AppError> prepared_file(const std::string& path) {
    auto source = read_document_source(path);
    if (!source) return std::unexpected<AppError>(std::move(source.error()));
    InsertedFile file;
    file.bytes = std::make_shared<const std::string>(std::move(source->bytes));
    auto parsed = pdf::load_pdf_document(file.bytes);  // reads the kept bytes in place
    if (!parsed)
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::CannotOpen, path, pdf::pdf_error_to_string(parsed.error())));
    file.pages = (*parsed)->pages.size();
    if (source->picture) {
        // Every page of a picture goes into both page lists, so classify_pages isn't run for it.
        file.classification = {"scanned", page_range(file.pages), page_range(file.pages)};
    } else {
        file.classification = classify_pages(**parsed);
    }
    return file;
}

// Moves page numbers counted within a file to where they land in the document: pages 0 and 2 of a
// file inserted at 5 become 5 and 7.
std::vector<std::uint64_t> shifted(std::vector<std::uint64_t> pages, std::uint64_t by) {
    for (std::uint64_t& page : pages) page += by;
    return pages;
}

}  // namespace

// Works in two phases. All files are read, converted and parsed first, without the document's
// lock; only then is the active document locked and changed. A file that can't be read or parsed
// therefore ends the call before the document is touched.
std::expected<Json, AppError> insert_files_into_active(Shell& shell, DocumentServices& services,
                                                       const std::vector<std::string>& paths, std::uint64_t at) {
    std::vector<InsertedFile> files;
    for (const std::string& path : paths) {
        auto file = prepared_file(path);
        if (!file) return std::unexpected<AppError>(std::move(file.error()));
        files.push_back(std::move(*file));
    }

    auto locked = lock_active_document(services);
    if (!locked) return std::unexpected<AppError>(std::move(locked.error()));
    OpenDocument& document = **locked;
    // Checked after locking, so with no files and no document to lock, the locking error is the
    // one reported.
    if (files.empty()) return std::unexpected<AppError>(AppError::of(ErrorKind::NothingToInsert));

    // A position past the end means appending: `at` 99 in a document of 10 pages becomes 10.
    std::uint64_t position = std::min(at, document.page_count());
    const std::uint64_t first = position;
    // Remembers how many undo steps existed before the first import, so that join_steps_from joins
    // just the steps added below.
    const std::size_t steps_before = document.edits.steps().size();
    std::uint64_t total = 0;
    for (InsertedFile& file : files) {
        const std::uint64_t count = file.pages;
        const std::uint64_t from = position;
        // Tells where each existing page goes: those before the insertion point stay, the rest
        // move back by `count`. With from 2 and count 3, page 1 stays 1 and page 2 becomes 5. Both
        // values are captured by copy, because `position` changes later in the loop.
        const PageMap map = [from, count](std::uint64_t page) -> std::optional<std::uint64_t> {
            return page < from ? page : page + count;
        };
        // The classification counts pages from the start of the file, while the document needs its
        // own numbers, hence the shift by the insertion point.
        const AddedScans added{shifted(file.classification.ocr_pages, from),
                               shifted(file.classification.scan_pages, from)};
        // The page list numbers pages inside the imported file, and `from` is the place in the
        // document. The bytes are moved out, so `file` has none after this line.
        PageOp op{PageOp::Import{page_range(count), std::move(file.bytes), from}};
        if (auto done = perform_page_operation(shell, services, document, std::move(op), map, added,
                                               fmt::format("вставлено страниц: {}", count));
            !done)
            return std::unexpected<AppError>(std::move(done.error()));
        // The next file goes directly behind this one, which keeps the files in the order of
        // `paths`. Files of 3 and 4 pages inserted at 2 start at 2 and 5, and the total is 7.
        position += count;
        total += count;
    }
    // A single file is already one step with a fitting note, so only two or more need joining and
    // a note with the sum.
    if (files.size() >= 2) {
        // One undo for the whole insertion: the page state before the first file.
        document.edits.join_steps_from(steps_before);
        document.note = fmt::format("вставлено страниц: {} из {} файлов", total, files.size());
    }
    // Shows the first inserted page, not the position behind the last one, which `position` holds
    // by now.
    document.current_page = first;
    return document_view(services, document);
}

}  // namespace velkora
