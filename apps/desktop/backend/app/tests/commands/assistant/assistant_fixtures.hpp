#pragma once
// A scripted model server for the assistant's tests: replies as a chat-completions server
// streams them (a tool call, an answer in pieces), and the settings that point a profile at it.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-json/json_text.hpp"
#include "velkora-test-support/scripted_server.hpp"

namespace velkora::test_support {

using velkora::testing::ScriptedReply;
using velkora::testing::ScriptedServer;

inline const std::string kCompletions = "/v1/chat/completions";

inline std::string sse(const nlohmann::json& chunk) { return "data: " + chunk.dump() + "\n\n"; }

inline nlohmann::json stream_chunk(nlohmann::json delta, const char* finish = nullptr) {
    nlohmann::json choice = {{"index", 0}, {"delta", std::move(delta)}};
    if (finish != nullptr) choice["finish_reason"] = finish;
    return {{"choices", nlohmann::json::array({choice})}};
}

// One streamed call of the tool with the arguments.
inline ScriptedReply tool_call_reply(const std::string& name, const nlohmann::json& arguments) {
    nlohmann::json call = {{"index", 0},
                           {"id", "call_1"},
                           {"type", "function"},
                           {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
    return velkora::testing::event_stream({sse(stream_chunk({{"role", "assistant"}, {"tool_calls", {call}}})),
                                           sse(stream_chunk(nlohmann::json::object(), "tool_calls")),
                                           "data: [DONE]\n\n"});
}

// The answer streamed piece by piece; with `hang` the server falls silent after the first piece.
inline ScriptedReply answer_reply(const std::vector<std::string>& pieces, bool hang = false) {
    std::vector<std::string> events;
    for (const std::string& piece : pieces) {
        events.push_back(sse(stream_chunk({{"content", piece}})));
        if (hang) break;
    }
    if (!hang) {
        events.push_back(sse(stream_chunk(nlohmann::json::object(), "stop")));
        events.push_back("data: [DONE]\n\n");
    }
    ScriptedReply reply = velkora::testing::event_stream(std::move(events));
    reply.hang = hang;
    return reply;
}

inline nlohmann::json propose_sum_edit() {
    return {{"edits", {{{"old", "100 000"}, {"new", "200 000"}, {"reason", "сумма по счёту"}}}}};
}

// ai_settings_set's arguments: one profile "p1" at the address, streamed, consented to nothing.
inline Json profile_settings(const std::string& base_url, bool vision = false) {
    Json profile = {{"id", "p1"},   {"name", "Стенд"}, {"baseUrl", base_url},
                    {"model", "m"}, {"stream", true},  {"vision", vision}};
    return Json{{"settings", {{"profiles", Json::array({profile})}, {"active", "p1"}, {"consents", Json::array()}}},
                {"keys", Json::object()}};
}

inline Json document_scope(std::uint64_t id) { return Json{{"kind", "document"}, {"id", id}}; }

inline Json send_args(std::uint64_t doc, const std::string& chat, const std::string& text) {
    return Json{{"scope", document_scope(doc)}, {"chat", chat}, {"text", text}, {"profile", nullptr}};
}

}  // namespace velkora::test_support
