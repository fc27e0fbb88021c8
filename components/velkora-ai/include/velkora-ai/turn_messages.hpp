#pragma once
// What each request of a turn carries: the budgets from the profile's context window, the
// context text of the document or the comparison, the system message, the chat history cut to
// its budget and the forms of the turn's own messages. Budgets count Unicode scalar values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/client.hpp"
#include "velkora-ai/turn_context.hpp"

namespace velkora::ai {

inline constexpr std::uint32_t kMinContextTokens = 4000;
inline constexpr double kCharsPerToken = 3.5;
inline constexpr double kHistoryShare = 0.35;
inline constexpr double kTextShareWithTools = 0.4;
inline constexpr double kTextShareWithoutTools = 0.6;

// (W × 0.35) × 3.5 characters, W the window raised to 4000 tokens.
std::size_t history_budget(const Profile& profile);
// (W × 0.4) × 3.5 with tools, (W × 0.6) × 3.5 without.
std::size_t text_budget(const Profile& profile, bool tools_usable);

std::string build_context_text(const TurnContext& context, std::size_t budget, bool tools_usable);

std::string build_system_prompt(const TurnContext& context, std::string_view context_text, bool tools_usable,
                                std::string_view profile_system_prompt);

// The characters of the value's compact JSON text (keys sorted, non-ASCII as itself).
std::size_t display_char_count(const nlohmann::json& value);

// The kept tail of the history: from the start, messages are dropped while the rest is over the
// budget, each dropped one taking along the following messages up to the next user message.
std::vector<nlohmann::json> trim_history(const std::vector<nlohmann::json>& history, std::size_t budget);

// {"content", "role": "assistant", "tool_calls"} with the calls when the reply has any.
nlohmann::json assistant_message_json(const ChatReply& reply);

nlohmann::json user_message_json(std::string_view text);
nlohmann::json tool_result_json(std::string_view call_id, std::string_view text);
// The picture of a 1-based page as sent, and as the chat keeps it.
nlohmann::json picture_message_sent(std::uint64_t page, std::string_view data_url);
nlohmann::json picture_message_stored(std::uint64_t page);

}  // namespace velkora::ai
