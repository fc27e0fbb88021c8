#pragma once
// Saving a document: the choice between an incremental update and a full rewrite, the bytes as
// they are written out, and the save itself.
//
// An incremental update keeps a signature valid but leaves the earlier content inside the file;
// a full rewrite leaves nothing old inside but breaks a signature. A save appends only when the
// document is signed, has no page edits, no open password and no page removal in its plan.
//
// Threads: save_document runs with the document's lock held by its caller, through the file
// writing, and takes the documents lock only to set the window title at its end;
// document_bytes_for_output takes the document's recognition lock while it adds the text layer,
// and is called with the document's lock held.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;
class DocumentLock;

inline constexpr std::string_view kSavedIncrementalWay = "дозапись (подпись)";
inline constexpr std::string_view kSavedFullWay = "перезапись";
inline constexpr std::string_view kIncrementalSaveNote =
    "документ подписан: изменения дописаны в конец файла, чтобы подпись сохранилась; прежнее "
    "содержимое осталось внутри файла";
inline constexpr std::string_view kSignatureBrokenNote =
    "файл перезаписан целиком, чтобы затёртое и удалённое не осталось внутри: электронная "
    "подпись документа больше недействительна";

// Whether `parsed` (the document's pdf, or a parse of its bytes) is saved by an incremental
// update: it is signed, and the document has no page edits, no open password and no page
// removal in its plan.
bool saves_incrementally(const OpenDocument& document, const pdf::PdfDocument& parsed);

// Whether the document is encrypted with permissions that withhold something and that only its
// owner password lifts (a file with or without a password to open it): its next save keeps them,
// and changing or removing its protection needs the owner password.
bool is_restricted(const OpenDocument& document);

// The document as a save writes it, unencrypted, parsed: its own parse when it has no changes and
// no recognised words to add, else a parse of its current bytes with the invisible text layer of
// every page recognised under the current recognition generation. `document` points to the one
// or the other and lives as long as the document's parse or `own`. Error: a PDF error (also the
// text layer's).
struct OutputParse {
    const pdf::PdfDocument* document = nullptr;
    std::unique_ptr<pdf::PdfDocument> own;
};
std::expected<OutputParse, AppError> parse_for_output(const OpenDocument& document);

// The document's bytes as a save writes them, unencrypted: its current bytes with the invisible
// text layer of every page recognised under the current recognition generation, as an
// incremental update when saves_incrementally holds for their parse, else written whole.
// Error: a PDF error (also the text layer's).
std::expected<std::string, AppError> document_bytes_for_output(const OpenDocument& document);

// Saves the locked document to `target` (encrypted with the security it was opened with when
// its protection did not change, else with a new AES-256 handler for its open password) and
// makes the saved bytes its new starting point: the edit log emptied,
// a new recognition generation, recognition restarted, the note about the way of saving of a
// signed file. Answers the document's view. A save over the document's own file (links
// followed) refuses to replace it when another program changed it since it was read or saved
// last; a save to another path refuses when what is there (or that nothing is) changed since
// the save dialog answered that path (remember_save_choice), or else since the start of the
// save, as when another program saves there meanwhile; neither refuses with `replace_changed`.
// Errors: StreamsNotDecrypted for a document with streams that
// could not be decrypted; those of document_bytes_for_output, of write_file_safely_in_pieces
// (ChangedOnDisk and AppearedOnDisk among them), and of the encryption, which is written to the file in pieces as
// it is made (so its errors come after the target's refusals); a PDF error when the written
// bytes do not parse again (the file stays written, the document unchanged). Calls the services'
// before_save_write hook, when set, just before it writes.
std::expected<Json, AppError> save_document(Shell& shell, DocumentServices& services, DocumentLock& document,
                                            const std::filesystem::path& target, bool replace_changed = false);

// Notes what is at `path` now, as the save dialog answers it: the next save there replaces that
// file, or nothing when nothing is there, unless the user is asked again.
void remember_save_choice(DocumentServices& services, const std::filesystem::path& path);

}  // namespace velkora
