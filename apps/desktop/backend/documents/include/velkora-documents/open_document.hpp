#pragma once
// One open document: what was opened and everything recorded on it since.
//
// A document is never edited in place. `source_bytes` stay as they were opened (a picture and an
// encrypted file are already plain PDF bytes by then); edits and page operations are recorded in
// the edit log and go into `pdf`, a parse of them whose changed objects carry every pending
// change, as a replay of the log onto a fresh parse would put them. The file is held once: every
// parse of the source shares its buffer, and so do the bytes of the revisions without changes.
//
// Threads: an open document lives in its DocumentSession (session.hpp); every field is read and
// changed only while the session's lock is held (or while the document is not yet in a
// session), except the two shared states, which have locks of their own. Lock order: the
// session's lock, then the document's changed-object lock, its recognition lock and its
// enhancement lock, one after another.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/encrypt_write.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/enhancement_state.hpp"
#include "velkora-documents/recognition_state.hpp"

namespace velkora {

struct OpenDocument {
    std::uint64_t id = 0;  // also the tab id of the user interface
    std::filesystem::path path;
    // Made in the program (a merge) rather than read from `path`, which then only names it: it
    // has no file of its own until it is saved under a path of the user's choice.
    bool made_in_program = false;
    // The file at `path` as it was read or last saved: a save over `path` refuses to replace a
    // file that another program changed meanwhile. None for a document made in the program.
    std::optional<FileIdentity> file_identity;
    // Never null; the buffer `pdf` reads, unless the file had bytes before its header.
    pdf::SharedBytes source_bytes = std::make_shared<const std::string>();
    std::unique_ptr<pdf::PdfDocument> pdf;  // never null in a listed document
    std::string kind;                       // "text", "scanned", "image", "mixed", "scan-layer"
    std::vector<std::uint64_t> ocr_pages;   // pages to recognise, ascending
    std::vector<std::uint64_t> scan_pages;  // whole-page scans, ascending
    // Everything done to the document since it was opened or saved, and the enhanced pictures.
    EditLog edits;
    // A save wrote the enhanced pictures in place of the scans, which are gone from the file.
    bool enhanced_pictures_saved = false;
    std::optional<std::string> note;           // one-shot message about the last operation
    std::optional<std::string> open_password;  // "" for a file encrypted with an empty password
    bool protection_changed = false;
    // The security handler the file was opened with, or the one its last save wrote: a save that
    // does not change the protection writes it again, so the file keeps its passwords and
    // permissions. Holds the file key; never logged.
    std::optional<pdf::EncryptionSetup> security;
    // The owner password of `security`, when known: the file was opened with it, or the user gave
    // it to change the protection of a file with restricted permissions.
    std::optional<std::string> owner_password;
    // The streams of the opened file (their numbers there) whose bodies could not be decrypted:
    // the document shows them empty, and it is not saved, so that no file loses them.
    std::vector<std::uint32_t> undecryptable_streams;
    SharedRecognitionState recognition = std::make_shared<Guarded<RecognitionState>>();
    SharedEnhancementState enhancement = std::make_shared<Guarded<EnhancementState>>();
    std::uint64_t current_page = 0;
    // The generation the shared states must carry for their results to count; starts at `id`.
    std::uint64_t recognition_generation = 0;
    std::uint64_t revision = 0;
    std::uint32_t layout = 0;

    std::uint64_t page_count() const { return pdf ? pdf->pages.size() : 0; }
};

// Whether a save must ask for a path first: the document was made in the program, or its file
// name lacks the "pdf" extension.
bool needs_save_as(const OpenDocument& document);

// The unsaved-changes rule: the parsed PDF has changed objects, or the document needs a save
// as, or the opening password was changed since the last save.
bool is_document_modified(const OpenDocument& document);

// The document's current PDF bytes: an incremental update of `source_bytes` holding the changed
// objects when there are any, else a copy of `source_bytes`. Error: the PDF error.
std::expected<std::string, AppError> document_bytes(const OpenDocument& document);

// The same bytes, shared: `source_bytes` themselves when nothing changed, else the update made
// anew. Error: the PDF error.
std::expected<pdf::SharedBytes, AppError> shared_document_bytes(const OpenDocument& document);

// NoSuchPage: "Страницы {page + 1} нет".
AppError no_such_page(std::uint64_t page);

}  // namespace velkora
