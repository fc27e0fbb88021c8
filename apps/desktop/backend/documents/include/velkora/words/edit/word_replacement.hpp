#pragma once
// Correcting one word of a page: the body of replace_word, also used by the assistant when it
// applies proposed edits.
//
// The word is named by its id in the current page's word layer (words/page_word_layer.hpp):
// content-stream words first, then recognised words. A digital word is rewritten in the page's
// content stream and recorded on the text-edit stack; words of a scan (recognised ones, those of
// a text layer lying over a picture, and words an earlier scan edit printed) go to the scan
// corrections. An earlier edit of the same word is taken out first, so one word never carries
// two edits.
//
// Threads: called with the document's lock held for the whole call; takes the recognition lock
// only inside the scan corrections.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora/words/layer/text_style.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// Replaces word `word_id` of the current page with `text` (trimmed; one word) in `face` (none,
// "same" or a face name of the font set) and answers the document's view. On success the
// word's only edit is the new one, on top of the stack; the note tells a substitute face, the
// revision rises. `style` matters only for words printed on scans. Errors: the page's words
// unreadable (the PDF error); NoSuchWord; WordLostAfterUndo; those of the rewrite, the rebuild
// and the scan corrections. After a failure the stack is as it was and
// the parsed PDF is rebuilt from it whenever it was touched.
std::expected<Json, AppError> replace_word_in_document(DocumentServices& services, OpenDocument& document,
                                                       std::uint64_t word_id, std::string_view text,
                                                       const std::optional<std::string>& face,
                                                       const TextStyle& style);

}  // namespace velkora
