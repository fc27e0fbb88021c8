#pragma once
// The tools the model may call: their catalogue as the server receives it, and the dispatch of
// one call against the document or the comparison of the turn. The dispatch never fails: every
// problem becomes a result text for the model and a summary for the user.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/proposal.hpp"
#include "velkora-ai/turn_context.hpp"

namespace velkora::ai {

inline constexpr std::size_t kSearchMaxHits = 40;
// A query longer than the longest word a page takes matches nothing: it is answered at once.
inline constexpr std::size_t kSearchQueryChars = 10'000;
inline constexpr std::size_t kToolTextBudget = 24000;
inline constexpr std::uint64_t kListChangesDefaultLimit = 200;
inline constexpr std::uint64_t kListChangesMaxLimit = 500;
inline constexpr std::size_t kListChangesMaxChars = 24000;

// {"function": {"description", "name", "parameters"}, "type": "function"}.
nlohmann::json tool_definition(std::string_view name, std::string_view description, const nlohmann::json& parameters);

// The document catalogue (document_info, read_pages, read_blocks, search, view_page with vision,
// propose_actions and propose_edits with allow_proposals) or the comparison catalogue
// (list_changes, get_change, read_pages, search), by the context's form.
std::vector<nlohmann::json> tool_catalogue(const TurnContext& context, bool vision, bool allow_proposals);

// Why a page picture could not be made, in the caller's words.
struct PageRenderError {
    std::string text;
};

// The 0-based page's picture as a data URL, or why there is none.
using RenderPagePicture = std::function<std::expected<std::string, PageRenderError>(std::uint64_t page_index)>;

struct ToolPicture {
    std::uint64_t page = 0;  // 1-based
    std::string data_url;

    friend bool operator==(const ToolPicture&, const ToolPicture&) = default;
};

struct ToolOutcome {
    std::string text;     // for the model
    std::string summary;  // for the user
    std::optional<ProposalOutcome> proposal;
    std::optional<ToolPicture> picture;

    friend bool operator==(const ToolOutcome&, const ToolOutcome&) = default;
};

// Runs one tool call; `proposal_counter` is the chat's, raised by each proposal.
ToolOutcome dispatch_tool_call(const TurnContext& context, const RenderPagePicture& render_page_picture,
                               std::string_view name, std::string_view arguments, std::uint64_t& proposal_counter);

// "[изм. {id + 1}] {label}", then "; было ({place}): «{text}»" and "; стало ({place}): «{text}»"
// for the sides present.
std::string format_change_line(const compare::CompareChange& change);

// The change listing of list_changes: the changes of one kind ("insert", "delete", "replace",
// "move"; anything else keeps all), after skipping some and up to a number of them.
class ListedChanges {
public:
    ListedChanges(const std::vector<compare::CompareChange>& changes, std::string kind, std::uint64_t skip,
                  std::uint64_t take);

    // The line of the next listed change; none once the take count is used up.
    std::optional<std::string> next_listed_change();

private:
    // Passes `n` changes of the kind and returns the next one.
    const compare::CompareChange* nth_listed_change(std::uint64_t n);
    const compare::CompareChange* next_of_kind();

    const std::vector<compare::CompareChange>& changes_;
    std::string kind_;
    std::size_t position_ = 0;
    std::uint64_t skip_;
    std::uint64_t take_;
};

}  // namespace velkora::ai
