#pragma once
// The assistant's chat commands: one chat per document or comparison ("scope"), kept in the chat
// store once opened, created or loaded, and written to its file only when a turn ends or a
// decision on a proposal is recorded; the decisions themselves (applied, rejected), which the
// model reads in its next turn.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app/commands/command.hpp"

namespace velkora {

struct AssistantServices;
struct WorkServices;

enum class ScopeKind : std::uint8_t { Document, Comparison };

// The "scope" argument: {"kind": "document" | "compare", "id": unsigned}; other members ignored.
struct ScopeRef {
    ScopeKind kind = ScopeKind::Document;
    std::uint64_t id = 0;
};

// Error: the shell's argument error naming "scope" and the command.
std::expected<ScopeRef, AppError> read_scope(const Json& value, std::string_view command);

// Sets every proposal item with that id to the status and count, appends the decision note and
// "Принято." to the conversation, saves the chat (a failed save is only logged) and answers its
// view (also when no proposal has that id); none, with nothing changed, when the chat is not in
// the store.
std::optional<Json> record_proposal_decision(AssistantServices& assistant, WorkServices& work, std::string_view chat_id,
                                             std::string_view proposal_id, std::string_view status,
                                             std::uint64_t count);

namespace commands {
CommandResult ai_chat_new(const Arguments&, CommandContext&);
CommandResult ai_chat_open(const Arguments&, CommandContext&);
CommandResult ai_chat_load(const Arguments&, CommandContext&);
CommandResult ai_chat_list(const Arguments&, CommandContext&);
CommandResult ai_chat_delete(const Arguments&, CommandContext&);
CommandResult ai_mark_applied(const Arguments&, CommandContext&);
CommandResult ai_reject(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
