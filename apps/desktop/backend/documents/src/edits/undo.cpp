/*
 * Undoes the newest step of a document's edit log, one way for steps that changed pages and
 * another for steps that changed words. Both save what they are about to alter before they pop the
 * step, then have the PDF rebuilt. If that fails they write the saved state back and return the
 * error, so the step is in the log again.
 */
#include "velkora-documents/edits/undo.hpp"

#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

std::expected<void, AppError> undo_page_step(Shell& shell, DocumentServices& services, OpenDocument& document) {
    PageOpSnapshot before = snapshot_pages_for_undo(document);
    EditLog log = document.edits;
    Step step = document.edits.pop();
    document.edits.restore_withdrawn(step.withdrawn);
    // The only error this returns comes from the PDF rebuild, before the identities, the pages to
    // recognise and the note are touched, so the branch below has none of those to put back.
    auto undone = undo_page_operation(shell, services, document, *step.pages_before);
    if (!undone) {
        // The pdf is still the one this log built: put it back with the page state.
        restore_page_records(document, std::move(before));
        document.edits = std::move(log);
    }
    return undone;
}

std::expected<void, AppError> undo_word_step(DocumentServices& services, OpenDocument& document) {
    auto words = document.recognition->lock()->finished_pages;
    std::optional<std::string> note = document.note;

    Step step = document.edits.pop();
    take_back_edits(document, step);
    document.note.reset();

    auto rebuilt = rebuild_document_pdf(document, services.font_set.get());
    if (!rebuilt) {
        document.edits.put_back(std::move(step));
        document.recognition->lock()->finished_pages = std::move(words);
        document.note = std::move(note);
    }
    return rebuilt;
}

}  // namespace

std::expected<void, AppError> undo_newest_step(Shell& shell, DocumentServices& services, OpenDocument& document) {
    // steps().back() below needs a log that is not empty.
    if (document.edits.empty()) return std::unexpected(AppError::of(ErrorKind::NothingToUndo));
    if (document.edits.steps().back().changes_pages()) return undo_page_step(shell, services, document);
    return undo_word_step(services, document);
}

}  // namespace velkora
