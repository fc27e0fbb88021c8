/*
 * Carries out one word edit on a target PDF, and on taking an edit back restores the recognised
 * word it had changed.
 */
#include "velkora-documents/words/edit/edit_kinds.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"

namespace velkora {

std::expected<void, AppError> apply(EditTarget& target, const WordEdit& edit, const EditServices& services) {
    VELKORA_TRY(auto page, target.page_of(edit.page));
    VELKORA_TRY_VOID(apply_word_edit(target.pdf, services.fonts, edit, page));
    return {};
}

void take_back(OpenDocument& document, const WordEdit& edit) {
    // Digital words and words of the page's own text layer have no entry in the recognition
    // results.
    if (!edit.scan || edit.scan->layer_word) return;
    // The edit holds a page identity, while the results are keyed by present position.
    const auto page = page_with_identity(document, edit.page);
    if (!page) return;
    auto recognition = document.recognition->lock();
    const auto words = recognition->finished_pages.find(*page);
    if (words != recognition->finished_pages.end() && edit.scan->index < words->second.size())
        words->second[edit.scan->index] = edit.scan->old_word;
}

}  // namespace velkora
