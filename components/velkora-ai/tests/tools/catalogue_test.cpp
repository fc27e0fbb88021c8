/*
 * Pins the tool definitions offered to a chat, first as whole JSON against a stored fixture, then
 * as ordered name lists. What is offered depends on which form the context holds and on two flags:
 * the first adds view_page, the second the two propose tools. A comparison gets its own four tools
 * even with both flags set.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-ai/tools.hpp"

using namespace velkora::ai;
using nlohmann::json;

namespace {

std::vector<std::string> names(const std::vector<json>& tools) {
    std::vector<std::string> out;
    for (const json& tool : tools) out.push_back(tool["function"]["name"]);
    return out;
}

// An empty document is enough, because these tests look at the definitions and run no tool.
TurnContext document_context() { return TurnContext{AiDocument{}}; }
TurnContext comparison_context() { return TurnContext{ComparisonContext{}}; }

}  // namespace

TEST(ToolCatalogue, EqualsTheGoldenFile) {
    std::ifstream in(VELKORA_AI_FIXTURES "/tool_catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    const json golden = json::parse(text.str());
    EXPECT_EQ(json(tool_catalogue(document_context(), true, true)), golden["document"]);
    EXPECT_EQ(json(tool_catalogue(comparison_context(), false, false)), golden["comparison"]);
}

TEST(ToolCatalogue, WhatEachChatGets) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(tool_catalogue(document_context(), false, true)),
              (Names{"document_info", "read_pages", "read_blocks", "search", "propose_actions", "propose_edits"}));
    EXPECT_EQ(names(tool_catalogue(document_context(), true, true)),
              (Names{"document_info", "read_pages", "read_blocks", "search", "view_page", "propose_actions",
                     "propose_edits"}));
    EXPECT_EQ(names(tool_catalogue(document_context(), true, false)),
              (Names{"document_info", "read_pages", "read_blocks", "search", "view_page"}));
    EXPECT_EQ(names(tool_catalogue(comparison_context(), true, true)),
              (Names{"list_changes", "get_change", "read_pages", "search"}));
    // Compared as raw text so that an empty "properties" must stay an object and not become null;
    // key order shows in the dump too.
    const json info = tool_catalogue(document_context(), false, false)[0];
    EXPECT_EQ(info["function"]["parameters"].dump(), R"({"properties":{},"type":"object"})");
    EXPECT_TRUE(info.dump().starts_with(R"({"function":)"));
    EXPECT_TRUE(info.dump().ends_with(R"("type":"function"})"));
    EXPECT_FALSE(tool_catalogue(comparison_context(), false, false)[0]["function"]["parameters"].contains("required"));
}
