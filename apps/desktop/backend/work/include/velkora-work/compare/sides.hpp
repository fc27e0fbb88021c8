#pragma once
// The two sides of a comparison: what the user interface names (an open document by id, or a
// file by path) and the opened side that stands for it while the comparison lives.
//
// A paged side (a PDF or a picture) stands on an OpenDocument: an open tab, a document a
// comparison keeps after its tab was closed (OpenDocuments::hidden), or a document built here
// from the file and put among the hidden documents, whose recognition starts at once. Its text
// is made later, once recognition is done (build_document_blocks). A text-like side (DOCX,
// XLSX, TXT, MD) is read at once and carries its finished comparable document.
//
// Threads: open_compare_side runs on the task of the command that starts a comparison. It
// takes the documents lock briefly to find or add a document and never holds it while reading
// files, decoding pictures or parsing PDF; it reads an open document under that document's
// lock, before the document's recognition lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/document.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/sources.hpp"

namespace velkora {

class Shell;
struct WorkServices;

// One opened side.
struct CompareSide {
    std::string name;  // the file name of the path
    std::string path;
    std::optional<std::uint64_t> doc_id;  // paged sides only
    bool pages = false;                   // a paged side
    std::string format;                   // "pdf", "image", "text", "docx", "xlsx"
    std::uint64_t page_count = 0;
    bool closed = false;          // the document was found among the hidden documents
    std::uint64_t ocr_done = 0;   // pages recognised in the document's current generation
    std::uint64_t ocr_total = 0;  // whole-page scans: the pages recognition has to do
    std::uint64_t ocr_failed = 0;
    std::optional<compare::CompareDocument> document;  // text-like sides only
};

// {"name", "path", "docId", "pages", "format", "pageCount", "closed", "ocrDone", "ocrTotal",
// "ocrFailed"} in this order; the comparable document is not written.
Json compare_side_json(const CompareSide& side);

// Opens one side. `ignore_case` and `ignore_punct` go to the text readers; `held` (the
// comparison's held document ids) gets the id of every document this side keeps among the
// hidden documents, each once. Errors: "Такой вкладки нет", "Файл не найден: {}", "Формат .{}
// не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD", "Не удалось прочитать
// файл: {}", the texts of building a document or converting a picture, "источник не прочитан:
// {}". On failure nothing is added to the hidden documents or to `held`.
std::expected<CompareSide, AppError> open_compare_side(Shell& app, WorkServices& state, const SourceDto& source,
                                                       bool ignore_case, bool ignore_punct,
                                                       std::vector<std::uint64_t>& held);

// The reason a scanned side cannot wait for recognition when no engine loaded and no load
// error was recorded: "модели не загружены".
std::string models_not_loaded_text();

}  // namespace velkora
