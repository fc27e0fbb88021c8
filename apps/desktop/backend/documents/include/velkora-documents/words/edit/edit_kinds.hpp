#pragma once
// Word edits, of digital pages and on scans, as a kind of edits of the edit log
// (velkora-documents/edit_log.hpp).

#include <expected>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/edit_log.hpp"

namespace velkora {

// Puts the edit into its page again (apply_word_edit, velkora-documents/words/edit/text_edits.hpp), the
// outcome dropped. Error: the missing page; that of apply_word_edit.
std::expected<void, AppError> apply(EditTarget& target, const WordEdit& edit, const EditServices& services);

// A recognised word that a scan edit printed over or erased reads as before the edit again,
// when the page and the word are still there. Takes the recognition lock.
void take_back(OpenDocument& document, const WordEdit& edit);

}  // namespace velkora
