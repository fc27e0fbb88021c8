#pragma once
// The rules of the chat store that touch no file: chat ids made from the document key, the id
// check that guards every file name, the order of the chat list and the choice of a document's
// chat, the clock of all chat times and the title of a chat.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/chat.hpp"

namespace velkora::ai {

// The first 16 bytes of the SHA-256 digest of the key as 32 lower-case hex digits; after an
// attempt other than 0, "-" and the attempt in decimal.
std::string chat_id_for(std::string_view doc_key, std::uint32_t attempt);

// A non-empty text of ASCII letters, digits and "-" only: the ids that may name a chat file.
bool is_valid_chat_id(std::string_view id);

// The first id of attempts 0 to 9999 whose chat file `exists` does not report, else the id of
// attempt 4294967295 (untested).
std::string new_chat_id(std::string_view doc_key, const std::function<bool(const std::string& id)>& exists);

// The chat list's order: `updated` greatest first; equal times keep their order (stable).
void sort_chat_summaries(std::vector<ChatSummary>& summaries);

// The row of the document's chat: among the rows whose docKey equals the key, the one with the
// greatest `updated`, the last in list order among equals; none when no row matches.
std::optional<ChatSummary> latest_chat_for_doc(const std::vector<ChatSummary>& summaries, std::string_view doc_key);

// Whole seconds since 1970-01-01 00:00 UTC; 0 before it.
std::uint64_t unix_now();

// The words of the text (split at Unicode white space) joined by single blanks, cut to 60
// characters, with "…" after a cut.
std::string chat_title_from_text(std::string_view text);

}  // namespace velkora::ai
