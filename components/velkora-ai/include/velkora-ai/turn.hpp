#pragma once
// One assistant turn: the question answered by the model of a profile, with the tool loop (the
// model reads the document and proposes edits and actions), the fall-backs for weak servers and
// the places the answer cites. Events reach the caller's callback as they happen.

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/client.hpp"
#include "velkora-ai/proposal.hpp"
#include "velkora-ai/tools.hpp"
#include "velkora-ai/turn_context.hpp"

namespace velkora::ai {

// Tools are offered only while fewer replies than this have come in.
inline constexpr std::uint64_t kToolRoundLimit = 12;
// A tool's result for the model and its line for the user are cut to these many characters.
inline constexpr std::size_t kToolResultChars = 32'000;
inline constexpr std::size_t kToolSummaryChars = 200;
// A turn whose model sends this many refused calls (ToolCallLimits) ends with TooLarge.
inline constexpr std::size_t kRefusedCallsLimit = 3;

struct AgentEvent {
    struct Delta {
        std::string text;
        friend bool operator==(const Delta&, const Delta&) = default;
    };
    struct ToolStarted {
        std::string call_id;
        std::string name;
        friend bool operator==(const ToolStarted&, const ToolStarted&) = default;
    };
    struct ToolDone {
        std::string call_id;
        std::string summary;
        friend bool operator==(const ToolDone&, const ToolDone&) = default;
    };
    struct Proposal {
        ProposalOutcome proposal;
        friend bool operator==(const Proposal&, const Proposal&) = default;
    };
    struct Note {
        std::string text;
        friend bool operator==(const Note&, const Note&) = default;
    };

    std::variant<Delta, ToolStarted, ToolDone, Proposal, Note> value;

    friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

using OnAgentEvent = std::function<void(const AgentEvent& event)>;

struct TurnOutcome {
    std::vector<nlohmann::json> messages;  // stored form: no picture data
    std::string text;                      // of the last reply
    std::uint64_t prompt_tokens = 0;
    std::uint64_t completion_tokens = 0;
    std::uint64_t rounds = 0;
    Loci loci;
};

struct TurnInput {
    const TurnContext& context;
    RenderPagePicture render_page_picture;
    std::vector<nlohmann::json> history;
    std::string question;
    bool allow_proposals = false;
};

// Runs the turn; `profile` may change (droppedParams, stream, useMaxCompletionTokens) and
// `proposal_counter` rises with each proposal. A request that would be past kRequestBodyLimit
// leaves out this turn's oldest page pictures, then the oldest tool results, with a note. Ends
// with the client's error, Stopped, or TooLarge.
std::expected<TurnOutcome, AiError> run_assistant_turn(const AiClient& client, Profile& profile, const TurnInput& input,
                                                       std::uint64_t& proposal_counter, const OnAgentEvent& on_event,
                                                       std::stop_token stop);

// The block numbers an answer cites: the digits after a "b" or "б" that starts the text or
// follows a character that is neither a letter nor a digit; each number once, in order.
std::vector<std::uint64_t> cited_block_ids(std::string_view text);

}  // namespace velkora::ai
