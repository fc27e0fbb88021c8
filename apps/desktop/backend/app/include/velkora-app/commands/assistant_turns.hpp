#pragma once
// The assistant's turn commands: a message sent to a chat starts one turn, a job of its own
// under the chat's id whose progress goes out as "ai-event" and which records its items and
// answer in the chat when it ends (velkora-work/assistant/turn.hpp); a stop asks that job to end.
// Applying a proposal's edits turns the chosen items into word edits of the document they belong
// to, one undo step for the batch.

#include <array>
#include <string_view>

#include "velkora-app/commands/command.hpp"

namespace velkora {

inline constexpr std::array<std::string_view, 4> kApplyEditsResultKeys{"view", "chat", "applied", "skipped"};

namespace commands {
CommandResult ai_send(const Arguments&, CommandContext&);
CommandResult ai_stop(const Arguments&, CommandContext&);
CommandResult ai_apply_edits(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
