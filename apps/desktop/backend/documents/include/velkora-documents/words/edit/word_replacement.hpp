#pragma once
// Correcting one word of a page: the body of replace_word, also used by the assistant when it
// applies proposed edits.
//
// The word is named by its id in the current page's word layer (words/page_word_layer.hpp):
// content-stream words first, then recognised words. A digital word is rewritten in the page's
// content stream and recorded as a step of the edit log; words of a scan (recognised ones, those
// of a text layer lying over a picture, and words an earlier scan edit printed) go to the scan
// corrections. A word edited before is corrected on the document as the log without its earlier
// edit makes it (change_without_word_edit), so one word never carries two edits.
//
// Threads: called with the document's lock held for the whole call; takes the recognition lock
// only inside the scan corrections.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/words/layer/text_style.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// More characters than the widest page could show in one line at the smallest type: such a
// word is refused before any of it is laid out or measured.
inline constexpr std::size_t kMaxWordCharacters = 10'000;

// Error: WordTooLong for a text of more than kMaxWordCharacters characters.
std::expected<void, AppError> check_word_length(std::string_view text);

// Replaces word `word_id` of the current page with `text` (trimmed; one word) in `face` (none,
// "same" or a face name of the font set) and answers the document's view. On success the
// word's only edit is the new one, the newest step of the log; the note tells a substitute face,
// the revision rises. `style` matters only for words printed on scans. Errors: WordTooLong
// (check_word_length); the page's words unreadable (the PDF error); NoSuchWord; WordLostAfterUndo; those of the
// rewrite, the replay and the scan corrections. After a failure the log is as it was and so is the parsed PDF, rebuilt
// from the log when a first correction of the word touched it.
std::expected<Json, AppError> replace_word_in_document(DocumentServices& services, OpenDocument& document,
                                                       std::uint64_t word_id, std::string_view text,
                                                       const std::optional<std::string>& face, const TextStyle& style);

}  // namespace velkora
