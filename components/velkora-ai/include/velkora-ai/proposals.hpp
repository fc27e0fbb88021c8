#pragma once
// The proposal builders: the model's proposed text edits and document actions checked against
// the assistant's document and turned into proposal items, with a text for each request that
// gave no item. Each call raises the chat's proposal counter by one and names the proposal
// "p{counter}". Nothing fails.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/document.hpp"
#include "velkora-ai/proposal.hpp"

namespace velkora::ai {

// Each edit element ("old", "new", "reason", "block") located by its old text: in the block it
// names, else every occurrence in the document; "«{old}»" in `missing` when none is found.
ProposalOutcome build_edit_proposal(const AiDocument& document, std::span<const nlohmann::json> edits,
                                    std::uint64_t& proposal_counter);

// Each action element ("kind", "reason", "pages", "to", "degrees"; "text" and "block" for a
// redaction) with its pages checked against the page count and its description for the person.
ProposalOutcome build_action_proposal(const AiDocument& document, std::span<const nlohmann::json> actions,
                                      std::uint64_t& proposal_counter);

// "стр. 2, 5, 7" for the 0-based pages 1, 4, 6.
std::string page_list_text(std::span<const std::uint64_t> pages);

}  // namespace velkora::ai
