#pragma once
// Deleting words of a page: the body of delete_words, also used by the assistant when it applies
// proposed deletions.
//
// Words are named by their ids in the current page's word layer (words/page_word_layer.hpp).
// A word the reader sees loses its text in the content stream; a covered word (a text layer over
// a picture) and a recognised word are erased from the page picture by a patch of clean paper,
// the covered one losing its text as well, the recognised one keeping its place with an empty
// text. A recognised word a scan correction printed over, named by its id or by the id of the
// printed word, is deleted as it was before the correction: the correction leaves the log (as
// when the word is corrected again) and the old ink is erased, so that its text is gone from the
// page, the recognised words and everything made of them (search, saved layer, export). Each
// deleted word is one edit; the words one call deleted are one step of the edit log, which one
// undo takes back.
//
// Threads: called with the document's lock held for the whole call; the recognition lock is
// taken for each recognised word, once to read it and once to empty it, never across the
// erasing.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

inline constexpr std::string_view kOneWordDeletedNote = "слово удалено";

// Deletes the words `ids` of the current page (repeats dropped, the highest id first, so that no
// deletion moves a word still to come) and answers the document's view. The revision rises, the
// note counts the words ("слово удалено" for one, else "удалено слов: {}", also for none) and
// the log gets "удаление: стр. {} слов {}". A recognised word already deleted is skipped.
// Errors: the missing page; the page's words unreadable; NoSuchWord; the word's own reason
// (WordNotEditable) or WordNotDeletable; StaleRecognition; NoRecognisedWord; those of erasing
// and rewriting. A failure stops at that word: the words deleted before it stay
// deleted, and when the PDF was touched it is rebuilt from the log (raising the revision). A call
// that leaves out corrections deletes all its words or, after a failure, none: the log, the PDF
// and the recognised words are then as they were.
std::expected<Json, AppError> delete_words_in_document(DocumentServices& services, OpenDocument& document,
                                                       const std::vector<std::uint64_t>& ids);

}  // namespace velkora
