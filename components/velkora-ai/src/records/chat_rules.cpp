/*
 * Holds the rules for naming, choosing and titling chats. An id is derived from the document's
 * key, with a numbered suffix when the plain one is taken, so one document can have several chats.
 * Summaries carry the same key, which is how the latest chat of a document is found again.
 */
#include "velkora-ai/chat_rules.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "velkora-text/text.hpp"

#include "records/sha256.hpp"

namespace velkora::ai {
namespace {

// Attempts 0 to 9999 are tested, 10000 ids in all. After that new_chat_id returns the id for
// kExhaustedAttempt without asking `exists`, so the loop always ends but that last id may be
// taken.
constexpr std::uint32_t kLastTestedAttempt = 9999;
constexpr std::uint32_t kExhaustedAttempt = 4294967295u;
constexpr std::size_t kTitleChars = 60;

}  // namespace

std::string chat_id_for(std::string_view doc_key, std::uint32_t attempt) {
    std::string id = sha256_hex16(doc_key);
    if (attempt != 0) id += fmt::format("-{}", attempt);
    return id;
}

// The ranges are plain ASCII and do not depend on the locale. Dots, slashes, spaces and letters
// outside ASCII are refused, as is an empty id.
bool is_valid_chat_id(std::string_view id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string new_chat_id(std::string_view doc_key, const std::function<bool(const std::string& id)>& exists) {
    for (std::uint32_t attempt = 0; attempt <= kLastTestedAttempt; ++attempt) {
        std::string id = chat_id_for(doc_key, attempt);
        if (!exists(id)) return id;
    }
    return chat_id_for(doc_key, kExhaustedAttempt);
}

// Newest first; chats with equal times keep the order they came in.
void sort_chat_summaries(std::vector<ChatSummary>& summaries) {
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const ChatSummary& a, const ChatSummary& b) { return a.updated > b.updated; });
}

std::optional<ChatSummary> latest_chat_for_doc(const std::vector<ChatSummary>& summaries, std::string_view doc_key) {
    const ChatSummary* best = nullptr;
    for (const ChatSummary& summary : summaries) {
        if (summary.doc_key != doc_key) continue;
        // On equal times the later entry wins: of times 5, 7, 7 the second 7 is returned.
        if (best == nullptr || summary.updated >= best->updated) best = &summary;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Runs of white space become single spaces before counting. A text of exactly 60 characters stays
// whole; one of 61 becomes its first 60 and an ellipsis. A text of white space alone gives an
// empty title.
std::string chat_title_from_text(std::string_view text) {
    std::string joined;
    for (const std::string_view word : text::split_at_white_space(text)) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(word);
    }
    std::size_t offset = 0;
    std::size_t chars = 0;
    while (offset < joined.size() && chars < kTitleChars) {
        text::next_code_point(joined, offset);
        ++chars;
    }
    if (offset >= joined.size()) return joined;
    joined.resize(offset);
    joined += "…";
    return joined;
}

}  // namespace velkora::ai
