#pragma once
// The chats the assistant holds in memory and the JSON forms the interface receives: a chat
// with its items and whether a turn runs in it, a row of the chat list.
//
// A turn is a job of the registry under the chat's id. A turn records its end in the chat store
// before its job returns, so a chat counts as running while its job runs and its end is not
// recorded yet. A chat deleted while its turn runs has that turn stopped, and the turn records
// nothing at its end; until then no other chat takes its id. Threads: everything here is used with the chat-store lock
// held; the registry's lock is taken inside it (lock order: chat store, then the registry).

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "velkora-ai/chat.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-work/jobs/job_registry.hpp"

namespace velkora {

struct ChatStore {
    std::map<std::string, ai::Chat, std::less<>> chats;
    // Chats whose turn recorded its end while its job has not returned yet.
    std::set<std::string, std::less<>> ended_turns;
    // Chats deleted while their turn ran, until that turn ends.
    std::set<std::string, std::less<>> deleted_turns;

    ai::Chat* find(std::string_view id);
};

inline constexpr std::array<std::string_view, 6> kChatViewKeys{"id", "docKey", "docName", "title", "items", "running"};
inline constexpr std::array<std::string_view, 6> kChatSummaryKeys{"id",    "docKey",  "docName",
                                                                  "title", "updated", "messages"};
inline constexpr std::array<std::string_view, 5> kProposalStateKeys{"id", "items", "missing", "status", "applied"};

JobKey assistant_job_key(std::string_view chat_id);

// Whether a turn of the chat runs and has not recorded its end.
bool turn_running(const ChatStore& store, const JobRegistry& jobs, std::string_view chat_id);

// Takes the chat out of the store; a turn of it that still runs is stopped and records nothing.
void remove_chat(ChatStore& store, JobRegistry& jobs, std::string_view chat_id);

// `id`, with "x" appended while a chat of the store or the running turn of a deleted chat has it.
std::string unused_chat_id(const ChatStore& store, std::string id);

// {"id", "docKey", "docName", "title", "items", "running"}; every item in its file form.
Json chat_view(const ai::Chat& chat, bool running);
Json chat_view(const ChatStore& store, const JobRegistry& jobs, const ai::Chat& chat);

// {"id", "docKey", "docName", "title", "updated", "messages"}.
Json chat_summary_json(const ai::ChatSummary& summary);

}  // namespace velkora
