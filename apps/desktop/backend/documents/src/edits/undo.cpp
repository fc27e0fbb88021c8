#include "velkora/edits/undo.hpp"

#include "velkora/documents/services.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/edits/page_undo.hpp"

namespace velkora {
namespace {

std::expected<void, AppError> undo_page_step(Shell& shell, DocumentServices& services, OpenDocument& document) {
    PageOpSnapshot before = snapshot_pages_for_undo(document);
    PageOpSnapshot step = std::move(document.page_undo.back());
    document.page_undo.pop_back();
    PageOpSnapshot kept = step;
    auto undone = undo_page_operation(shell, services, document, std::move(step));
    if (!undone) {
        // The pdf is still the one these records built: put them back and keep the step.
        restore_page_records(document, std::move(before));
        document.page_undo.push_back(std::move(kept));
    }
    return undone;
}

// How long `text_edits` is once the newest step is taken off: the start of the group that ends
// at its top (the group leaves), else one edit less.
std::size_t word_step_target(OpenDocument& document) {
    auto& groups = document.edit_groups;
    if (!groups.empty() && groups.back().second == document.text_edits.size()) {
        const std::size_t start = groups.back().first;
        groups.pop_back();
        return start;
    }
    return document.text_edits.size() - 1;
}

// A recognised word that a scan edit printed over or erased reads as before the edit.
void put_recognized_word_back(OpenDocument& document, const WordEdit& edit) {
    if (!edit.scan || edit.scan->layer_word) return;
    auto recognition = document.recognition->lock();
    const auto page = recognition->finished_pages.find(edit.page);
    if (page != recognition->finished_pages.end() && edit.scan->index < page->second.size())
        page->second[edit.scan->index] = edit.scan->old_word;
}

std::expected<void, AppError> undo_word_step(DocumentServices& services, OpenDocument& document) {
    std::vector<WordEdit> edits = document.text_edits;
    std::vector<TextEditGroup> groups = document.edit_groups;
    auto words = document.recognition->lock()->finished_pages;
    std::optional<std::string> note = document.note;

    const std::size_t target = word_step_target(document);
    while (document.text_edits.size() > target) {
        put_recognized_word_back(document, document.text_edits.back());
        document.text_edits.pop_back();
    }
    std::erase_if(document.edit_groups, [&document](const TextEditGroup& group) {
        return group.second > document.text_edits.size();
    });
    document.note.reset();

    auto rebuilt = rebuild_document_pdf(document, services.font_set.get());
    if (!rebuilt) {
        document.text_edits = std::move(edits);
        document.edit_groups = std::move(groups);
        document.recognition->lock()->finished_pages = std::move(words);
        document.note = std::move(note);
    }
    return rebuilt;
}

}  // namespace

std::expected<void, AppError> undo_newest_step(Shell& shell, DocumentServices& services, OpenDocument& document) {
    if (page_operation_is_newest(document)) return undo_page_step(shell, services, document);
    if (document.text_edits.empty()) return std::unexpected(AppError::of(ErrorKind::NothingToUndo));
    return undo_word_step(services, document);
}

}  // namespace velkora
