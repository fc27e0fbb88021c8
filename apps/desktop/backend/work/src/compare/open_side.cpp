/*
 * Opens one side of a comparison, either from a document the program already holds or from a file
 * path. A PDF or picture file is built into a new hidden document and the side refers to it by id,
 * while a text, docx or xlsx file is read straight into the side's own comparable document. The
 * ids of the hidden documents a side relies on are gathered in held, which the caller passes in.
 * compare_side_json then gives the side's description as JSON, without the document's content.
 */
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "velkora-compare/docx.hpp"
#include "velkora-compare/spreadsheet.hpp"
#include "velkora-compare/text_blocks.hpp"
#include "velkora-text/text.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-work/compare/sides.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

// An id is added once, so a document named twice still has a single entry.
void hold(std::vector<std::uint64_t>& held, std::uint64_t id) {
    if (std::find(held.begin(), held.end(), id) == held.end()) held.push_back(id);
}

// The side of a document; `closed` when it was found among the hidden documents. Takes the
// document's recognition lock.
CompareSide paged_side(const OpenDocument& document, bool closed) {
    CompareSide side;
    side.name = file_name_text(document.path);
    side.path = path_text(document.path);
    side.doc_id = document.id;
    side.pages = true;
    // The format follows the path and not the bytes: a picture is converted to a PDF on opening
    // but keeps its own path, so it is reported as an image.
    side.format = lower_case_extension(document.path) == "pdf" ? "pdf" : "image";
    side.page_count = document.page_count();
    side.closed = closed;
    side.ocr_total = document.scan_pages.size();
    auto recognition = document.recognition->lock();
    // Pages finished in an older generation are not counted, while the total above stands whatever
    // the generation.
    if (recognition->generation == document.recognition_generation) side.ocr_done = recognition->finished_pages.size();
    return side;
}

std::expected<CompareSide, AppError> open_document_side(WorkServices& state, std::uint64_t id,
                                                        std::vector<std::uint64_t>& held) {
    SharedSession session;
    bool closed = false;
    {
        // The lock covers only the lookup. The shared session keeps the document alive after that,
        // and the session's own lock is taken once the list is free again.
        auto documents = state.documents.open_documents.lock();
        session = documents->find_tab(id);
        if (!session) {
            session = documents->find_any(id);
            // Set even when find_any finds nothing; the flag is read only after lock_session has
            // succeeded.
            closed = true;
        }
    }
    auto document = lock_session(std::move(session), ErrorKind::NoSuchTab);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    // Added only once the document is locked, so a failed open leaves the list as it was. A
    // document found among the tabs is not added.
    if (closed) hold(held, id);
    return paged_side(**document, closed);
}

// A PDF or picture file as a new hidden document.
std::expected<CompareSide, AppError> open_paged_file(Shell& app, WorkServices& state, const fs::path& path,
                                                     std::string bytes, const std::string& extension,
                                                     std::vector<std::uint64_t>& held) {
    std::expected<OpenDocument, AppError> built;
    if (extension == "pdf") {
        built = build_open_document(app, state.documents, path, std::move(bytes));
    } else {
        // A picture is made into a PDF first, so that from here on it is built and compared like
        // any other paged document.
        auto converted = imagedoc::image_file_to_pdf(bytes, extension);
        if (!converted) return std::unexpected<AppError>(std::move(converted.error()));
        bytes.clear();
        // Every page of a converted picture is a scan, so the list is simply all page indexes:
        // three pages give 0, 1, 2. It is passed in as a known classification.
        std::vector<std::uint64_t> scans(converted->page_count);
        std::iota(scans.begin(), scans.end(), std::uint64_t{0});
        built = build_open_document(app, state.documents, path, std::move(converted->pdf),
                                    KnownClassification{"scanned", std::move(scans)});
    }
    if (!built) return std::unexpected<AppError>(std::move(built.error()));
    // The side and the id are read before built is moved into the hidden list, as it must not be
    // used afterwards. closed is false because the document is new and was not found among the
    // hidden ones.
    CompareSide side = paged_side(*built, false);
    hold(held, built->id);
    add_hidden(state.documents, std::move(*built));
    return side;
}

std::expected<compare::CompareDocument, AppError> read_text_like(const std::string& name, const std::string& bytes,
                                                                 const std::string& extension, bool ignore_case,
                                                                 bool ignore_punct) {
    // Any other extension is read as plain text, so paged and unsupported files have to be turned
    // away by the caller beforehand.
    if (extension == "docx" || extension == "xlsx") {
        auto read = extension == "docx" ? compare::read_docx_text(name, bytes, ignore_case, ignore_punct)
                                        : compare::read_spreadsheet(name, bytes, ignore_case, ignore_punct);
        if (!read) return std::unexpected<AppError>(from_source_error(read.error()));
        return std::move(*read);
    }
    return compare::read_plain_text(name, compare::decode_text_bytes(bytes), ignore_case, ignore_punct);
}

std::expected<CompareSide, AppError> open_file_side(Shell& app, WorkServices& state, const std::string& path_text_sent,
                                                    bool ignore_case, bool ignore_punct,
                                                    std::vector<std::uint64_t>& held) {
    const fs::path path(path_text_sent);
    struct stat info {};
    // Any failure of stat counts as not found, a folder without access as much as a missing file.
    // The error carries the path as it was sent.
    if (::stat(path.c_str(), &info) != 0)
        return std::unexpected<AppError>(AppError::of(ErrorKind::FileNotFound, path_text_sent));
    const std::string extension = text::full_lower_case(lower_case_extension(path));
    // Checked before the file is read, so an unsupported file is not loaded into memory.
    if (!compare::is_supported_compare_file(extension))
        return std::unexpected<AppError>(AppError::of(ErrorKind::SourceFormatUnsupported, extension));
    auto bytes = read_document_file(path);
    if (!bytes) return std::unexpected<AppError>(std::move(bytes.error()));

    const bool paged = extension == "pdf" || imagedoc::is_image_extension(extension);
    // The ignore flags are not passed on here, since a paged side has no comparable document yet.
    if (paged) return open_paged_file(app, state, path, std::move(*bytes), extension, held);

    CompareSide side;
    side.name = file_name_text(path);
    // A path that ends in a separator has no file name, so the whole path is shown instead.
    if (side.name.empty()) side.name = path_text_sent;
    side.path = path_text_sent;
    side.format = extension == "docx" || extension == "xlsx" ? extension : "text";
    auto document = read_text_like(side.name, *bytes, extension, ignore_case, ignore_punct);
    if (!document) return std::unexpected<AppError>(std::move(document.error()));
    side.document = std::move(*document);
    return side;
}

}  // namespace

std::expected<CompareSide, AppError> open_compare_side(Shell& app, WorkServices& state, const SourceDto& source,
                                                       bool ignore_case, bool ignore_punct,
                                                       std::vector<std::uint64_t>& held) {
    if (const auto* document = std::get_if<DocumentSource>(&source))
        return open_document_side(state, document->id, held);
    // std::get throws when the source holds another type, so a new kind of source needs its own
    // branch before this line.
    return open_file_side(app, state, std::get<FileSource>(source).path, ignore_case, ignore_punct, held);
}

Json compare_side_json(const CompareSide& side) {
    Json out = Json::object();
    out["name"] = side.name;
    out["path"] = side.path;
    // Null for a side read from a text, docx or xlsx file, which has no open document behind it.
    out["docId"] = side.doc_id ? Json(*side.doc_id) : Json(nullptr);
    out["pages"] = side.pages;
    out["format"] = side.format;
    out["pageCount"] = side.page_count;
    out["closed"] = side.closed;
    out["ocrDone"] = side.ocr_done;
    out["ocrTotal"] = side.ocr_total;
    out["ocrFailed"] = side.ocr_failed;
    return out;
}

std::string models_not_loaded_text() { return "модели не загружены"; }

}  // namespace velkora
