/*
 * Looks up chats in the store, tells whether their turns are running and turns chats into JSON.
 * The state of a turn combines the job registry with two sets of the store: ended_turns for turns
 * that have recorded their end though the job may still be returning, and deleted_turns for chats
 * removed while their turn ran.
 */
#include "velkora-work/assistant/chat_views.hpp"

namespace velkora {

ai::Chat* ChatStore::find(std::string_view id) {
    const auto found = chats.find(id);
    return found == chats.end() ? nullptr : &found->second;
}

JobKey assistant_job_key(std::string_view chat_id) { return {JobArea::Assistant, std::string(chat_id)}; }

bool turn_running(const ChatStore& store, const JobRegistry& jobs, std::string_view chat_id) {
    if (store.ended_turns.contains(chat_id)) return false;
    return jobs.status(assistant_job_key(chat_id)) != JobStatus::Idle;
}

void remove_chat(ChatStore& store, JobRegistry& jobs, std::string_view chat_id) {
    store.chats.erase(std::string(chat_id));
    if (!turn_running(store, jobs, chat_id)) return;
    // finish_turn takes this mark out again and then records nothing for the turn.
    store.deleted_turns.emplace(chat_id);
    jobs.request_stop(assistant_job_key(chat_id));
}

// The ids of deleted chats with an unfinished turn are avoided too, or finish_turn would take the
// new chat for the deleted one. If "c1" is taken, "c1x" is tried, then "c1xx".
std::string unused_chat_id(const ChatStore& store, std::string id) {
    while (store.chats.contains(id) || store.deleted_turns.contains(id)) id += 'x';
    return id;
}

Json chat_view(const ai::Chat& chat, bool running) {
    Json items = Json::array();
    for (const ai::Item& item : chat.items) items.push_back(ai::item_json(item));
    Json out = Json::object();
    out["id"] = chat.id;
    out["docKey"] = chat.doc_key;
    out["docName"] = chat.doc_name;
    out["title"] = chat.title;
    out["items"] = std::move(items);
    out["running"] = running;
    return out;
}

Json chat_view(const ChatStore& store, const JobRegistry& jobs, const ai::Chat& chat) {
    return chat_view(chat, turn_running(store, jobs, chat.id));
}

Json chat_summary_json(const ai::ChatSummary& summary) {
    Json out = Json::object();
    out["id"] = summary.id;
    out["docKey"] = summary.doc_key;
    out["docName"] = summary.doc_name;
    out["title"] = summary.title;
    out["updated"] = summary.updated;
    out["messages"] = summary.messages;
    return out;
}

}  // namespace velkora
