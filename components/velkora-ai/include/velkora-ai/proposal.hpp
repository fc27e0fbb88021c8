#pragma once
// Proposals of the assistant (text edits and document actions) with their state, and the loci
// of an answer: the records, their JSON form and their strict readers. Page numbers here are
// zero-based page indexes.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"

namespace velkora::ai {

// One proposed document action: "delete_pages", "move_pages", "rotate_pages",
// "insert_blank_page", "redact", "extract_pages", "print", "scan" or "protect" (the record holds
// any text).
struct Action {
    std::string kind;
    std::vector<std::uint64_t> pages;
    std::optional<std::uint64_t> to;
    std::optional<std::int64_t> degrees;

    friend bool operator==(const Action&, const Action&) = default;
};

// One proposed change: a text edit (replace the words `word_ids` on `page`, which read `old`, by
// `new_text`) or, with `action` set, a document action whose description is `old`.
struct ProposalItem {
    std::uint64_t block = 0;
    std::optional<std::uint64_t> page;
    std::string old;
    std::string new_text;
    std::string reason;
    std::vector<std::uint64_t> word_ids;
    std::optional<Action> action;

    friend bool operator==(const ProposalItem&, const ProposalItem&) = default;
};

// A proposal with its state: "open", "applied" or "rejected".
struct ProposalState {
    std::string id;
    std::vector<ProposalItem> items;
    std::vector<std::string> missing;
    std::string status;
    std::uint64_t applied = 0;

    friend bool operator==(const ProposalState&, const ProposalState&) = default;
};

// A place of the document that an answer cites.
struct Locus {
    std::optional<std::uint64_t> page;
    std::vector<std::uint64_t> word_ids;

    friend bool operator==(const Locus&, const Locus&) = default;
};

// Loci by label ("b12"), in ascending byte order of the labels.
using Loci = std::map<std::string, Locus>;

// A new proposal as the proposal tools make it.
struct ProposalOutcome {
    std::string id;
    std::vector<ProposalItem> items;
    std::vector<std::string> missing;

    friend bool operator==(const ProposalOutcome&, const ProposalOutcome&) = default;
};

// The proposal, open, with nothing applied.
ProposalState open_proposal_state(ProposalOutcome proposal);

// JSON objects with every key in field order; an absent value is null, an empty list [].
Json action_json(const Action& action);
Json proposal_item_json(const ProposalItem& item);
Json proposal_state_json(const ProposalState& state);
Json locus_json(const Locus& locus);
Json loci_json(const Loci& loci);

// Readers of one JSON value: an object (keys in any order, unknown keys skipped) or an array of
// the values in field order. `where` names the value in the error. Repeated keys are refused by
// the reader that made the value.
std::expected<Action, JsonError> read_action(const Json& value, std::string_view where);
std::expected<ProposalItem, JsonError> read_proposal_item(const Json& value, std::string_view where);
std::expected<ProposalState, JsonError> read_proposal_state(const Json& value, std::string_view where);
std::expected<Locus, JsonError> read_locus(const Json& value, std::string_view where);
// An object of labels to loci; a label given twice keeps its last value.
std::expected<Loci, JsonError> read_loci(const Json& value, std::string_view where);

}  // namespace velkora::ai
