#pragma once
// The client against the scripted loopback server: a profile pointing at it, the replies of a
// call gathered with its deltas.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-ai/client.hpp"
#include "velkora-test-support/scoped_env.hpp"
#include "velkora-test-support/scripted_server.hpp"

namespace velkora::ai::testing {

using velkora::testing::ScriptedReply;
using velkora::testing::ScriptedServer;

inline Profile server_profile(const ScriptedServer& server, bool stream = false) {
    Profile profile = default_profile();
    profile.id = "p1";
    profile.base_url = server.base() + "/v1";
    profile.model = "m";
    profile.stream = stream;
    return profile;
}

struct Call {
    std::expected<ChatReply, AiError> reply = ChatReply{};
    std::vector<std::string> deltas;
};

inline Call complete(const AiClient& client, Profile& profile, const std::vector<nlohmann::json>& messages,
                     const std::optional<std::vector<nlohmann::json>>& tools = std::nullopt,
                     std::stop_token stop = {}) {
    Call call;
    call.reply = client.chat_completion(
        profile, messages, tools, [&](std::string_view piece) { call.deltas.emplace_back(piece); }, stop);
    return call;
}

inline std::string error_text(const Call& call) {
    return call.reply ? std::string("ok") : format_ai_error(call.reply.error());
}

// Keeps a proxy of the machine away from the loopback server.
struct LoopbackOnly {
    velkora::testing::ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
    velkora::testing::ScopedEnv all_proxy{"ALL_PROXY", std::nullopt};
    velkora::testing::ScopedEnv https_proxy{"HTTPS_PROXY", std::nullopt};
    velkora::testing::ScopedEnv http_proxy{"http_proxy", std::nullopt};
};

}  // namespace velkora::ai::testing
