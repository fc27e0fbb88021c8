// The scripted streams read by the official openai npm client give the same content, tool calls,
// finish reason and usage (where its usage is not zeroes) as our reader, for every well-formed
// stream, sent byte by byte.

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"

#include "client/client_fixture.hpp"
#include "client/stream_cases.hpp"

using namespace velkora::ai;
using namespace velkora::ai::testing;
using nlohmann::json;

TEST(OpenAiClient, ReadsTheWellFormedStreamsAlike) {
    LoopbackOnly loopback;
    ScriptedServer server;
    std::vector<StreamCase> cases;
    std::vector<ScriptedReply> replies;
    for (const StreamCase& c : stream_cases()) {
        if (!c.well_formed) continue;
        std::vector<std::string> bytes;
        for (const char ch : c.body) bytes.emplace_back(1, ch);
        replies.push_back(velkora::testing::event_stream(bytes));
        cases.push_back(c);
    }
    ASSERT_GE(cases.size(), 4u);
    server.route("POST", "/v1/chat/completions", replies);
    const auto node = velkora::testing::run_tool(
        {"node", VELKORA_AI_OPENAI_CHECK "/read-streams.mjs", server.base() + "/v1", std::to_string(cases.size())});
    ASSERT_EQ(node.exit_code, 0) << node.output;
    const json theirs = json::parse(node.output);
    ASSERT_EQ(theirs.size(), cases.size());

    // Our client over the same scripts.
    velkora::testing::ScriptedServer again;
    again.route("POST", "/v1/chat/completions", replies);
    const AiClient client;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Profile profile = server_profile(again, true);
        const Call ours = complete(client, profile, {{{"role", "user"}, {"content", "x"}}});
        ASSERT_TRUE(ours.reply) << cases[i].name;
        const json& reply = theirs[i];
        EXPECT_EQ(reply["content"], ours.reply->content) << cases[i].name;
        EXPECT_EQ(reply["deltas"], json(ours.deltas)) << cases[i].name;
        json calls = json::array();
        for (const ToolCall& call : ours.reply->tool_calls) {
            calls.push_back({{"id", call.id}, {"name", call.name}, {"arguments", call.arguments}});
        }
        EXPECT_EQ(reply["tool_calls"], calls) << cases[i].name;
        EXPECT_EQ(reply["finish_reason"], ours.reply->finish_reason ? json(*ours.reply->finish_reason) : json(nullptr))
            << cases[i].name;
        // The openai client keeps the last usage it saw; ours passes over a later one of zeroes.
        if (reply["prompt_tokens"] != 0 || reply["completion_tokens"] != 0) {
            EXPECT_EQ(reply["prompt_tokens"], ours.reply->prompt_tokens) << cases[i].name;
            EXPECT_EQ(reply["completion_tokens"], ours.reply->completion_tokens) << cases[i].name;
        }
    }
}
