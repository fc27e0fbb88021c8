/*
 * Reads and writes actions, proposal items, proposal states and loci as JSON. For reading, each
 * record has a table of fields that read_record walks, and a field holding another record calls
 * that record's reader: a state reads its items, and an item reads its action. The writers nest in
 * the same way but always build the object form, with unset optional values as null.
 */
#include "velkora-ai/proposal.hpp"

#include "velkora-expected/try.hpp"

#include "records/record_reader.hpp"

namespace velkora::ai {
namespace {

using namespace fields;

template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Read<std::optional<std::uint64_t>> nullable_u64(const Json& v, const std::string& at) {
    return read_nullable<std::uint64_t>(v, at, read_u64);
}

// The order of the entries is the order of values in the array form, so moving one changes what
// such arrays mean. ["rotate_pages", [1], null, 90] sets pages to 1 and degrees to 90, while
// ["print"] is complete because the other three are optional.
constexpr std::array<Field<Action>, 4> kActionFields = {{
    {"kind", Presence::Required,
     [](Action& a, const Json& v, const std::string& at) { return assign(a.kind, read_string(v, at)); }},
    {"pages", Presence::Optional,
     [](Action& a, const Json& v, const std::string& at) { return assign(a.pages, read_u64s(v, at)); }},
    {"to", Presence::Optional,
     [](Action& a, const Json& v, const std::string& at) { return assign(a.to, nullable_u64(v, at)); }},
    {"degrees", Presence::Optional,
     [](Action& a, const Json& v, const std::string& at) {
         return assign(a.degrees, read_nullable<std::int64_t>(v, at, read_i64));
     }},
}};

// Null is a valid value meaning no action, not an error. Anything else must pass read_action in
// full.
Read<std::optional<Action>> nullable_action(const Json& v, const std::string& at) {
    if (v.is_null()) return std::optional<Action>();
    VELKORA_TRY(auto action, read_action(v, at));
    return std::optional<Action>(std::move(action));
}

// "page" may be missing from an object but needs its place in an array, as the values after it
// would shift otherwise. [4, null, "a", "b", "typo", []] is the shortest valid array form: six
// values, with only "action" left out. The key "new" fills new_text, since new is a reserved word
// in C++.
constexpr std::array<Field<ProposalItem>, 7> kItemFields = {{
    {"block", Presence::Required,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.block, read_u64(v, at)); }},
    {"page", Presence::Keyed,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.page, nullable_u64(v, at)); }},
    {"old", Presence::Required,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.old, read_string(v, at)); }},
    {"new", Presence::Required,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.new_text, read_string(v, at)); }},
    {"reason", Presence::Required,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.reason, read_string(v, at)); }},
    {"wordIds", Presence::Required,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.word_ids, read_u64s(v, at)); }},
    {"action", Presence::Optional,
     [](ProposalItem& p, const Json& v, const std::string& at) { return assign(p.action, nullable_action(v, at)); }},
}};

Read<std::vector<ProposalItem>> read_items(const Json& v, const std::string& at) {
    return read_sequence<ProposalItem>(v, at, "a sequence of proposal items", read_proposal_item);
}

// Only "applied" may be absent, so an array of four values is complete. "status" is read as a
// plain string and not checked against a list of known states.
constexpr std::array<Field<ProposalState>, 5> kStateFields = {{
    {"id", Presence::Required,
     [](ProposalState& s, const Json& v, const std::string& at) { return assign(s.id, read_string(v, at)); }},
    {"items", Presence::Required,
     [](ProposalState& s, const Json& v, const std::string& at) { return assign(s.items, read_items(v, at)); }},
    {"missing", Presence::Required,
     [](ProposalState& s, const Json& v, const std::string& at) { return assign(s.missing, read_strings(v, at)); }},
    {"status", Presence::Required,
     [](ProposalState& s, const Json& v, const std::string& at) { return assign(s.status, read_string(v, at)); }},
    {"applied", Presence::Optional,
     [](ProposalState& s, const Json& v, const std::string& at) { return assign(s.applied, read_u64(v, at)); }},
}};

// {"wordIds": [7, 8]} is valid without a page, but the array form must spell it out as [null, [7,
// 8]]. In [[7, 8]] the list would be taken for the page.
constexpr std::array<Field<Locus>, 2> kLocusFields = {{
    {"page", Presence::Keyed,
     [](Locus& l, const Json& v, const std::string& at) { return assign(l.page, nullable_u64(v, at)); }},
    {"wordIds", Presence::Required,
     [](Locus& l, const Json& v, const std::string& at) { return assign(l.word_ids, read_u64s(v, at)); }},
}};

}  // namespace

// Takes the outcome by value, so its strings and lists are moved rather than copied when the
// caller passes a temporary. The values are given by position and must follow the order of the
// members of ProposalState; a new state starts as "open" with 0 applied.
ProposalState open_proposal_state(ProposalOutcome proposal) {
    return ProposalState{std::move(proposal.id), std::move(proposal.items), std::move(proposal.missing), "open", 0};
}

// The four keys are written even when unset, so a reader sees null for "to" and "degrees" and an
// empty array for "pages".
Json action_json(const Action& action) {
    Json out = Json::object();
    out["kind"] = action.kind;
    out["pages"] = action.pages;
    out["to"] = optional_json(action.to);
    out["degrees"] = optional_json(action.degrees);
    return out;
}

// The keys must match kItemFields, or read_proposal_item would skip the value or report it
// missing.
Json proposal_item_json(const ProposalItem& item) {
    Json out = Json::object();
    out["block"] = item.block;
    out["page"] = optional_json(item.page);
    out["old"] = item.old;
    out["new"] = item.new_text;
    out["reason"] = item.reason;
    out["wordIds"] = item.word_ids;
    out["action"] = item.action ? action_json(*item.action) : Json(nullptr);
    return out;
}

Json proposal_state_json(const ProposalState& state) {
    Json items = Json::array();
    for (const ProposalItem& item : state.items) items.push_back(proposal_item_json(item));
    Json out = Json::object();
    out["id"] = state.id;
    out["items"] = std::move(items);
    out["missing"] = state.missing;
    out["status"] = state.status;
    out["applied"] = state.applied;
    return out;
}

Json locus_json(const Locus& locus) {
    Json out = Json::object();
    out["page"] = optional_json(locus.page);
    out["wordIds"] = locus.word_ids;
    return out;
}

// The labels become the object's keys, which is the shape read_loci takes back.
Json loci_json(const Loci& loci) {
    Json out = Json::object();
    for (const auto& [label, locus] : loci) out[label] = locus_json(locus);
    return out;
}

// The last argument is the wording for the type error, used when the value is neither an array nor
// an object.
std::expected<Action, JsonError> read_action(const Json& value, std::string_view where) {
    return read_record(value, where, kActionFields, "an action");
}

std::expected<ProposalItem, JsonError> read_proposal_item(const Json& value, std::string_view where) {
    return read_record(value, where, kItemFields, "a proposal item");
}

std::expected<ProposalState, JsonError> read_proposal_state(const Json& value, std::string_view where) {
    return read_record(value, where, kStateFields, "a proposal");
}

std::expected<Locus, JsonError> read_locus(const Json& value, std::string_view where) {
    return read_record(value, where, kLocusFields, "a locus");
}

// Unlike the single records, the map has no array form. An empty object gives an empty map, and
// the first bad locus fails the whole read, with its label in the error path.
std::expected<Loci, JsonError> read_loci(const Json& value, std::string_view where) {
    if (!value.is_object()) return type_error(value, "a map of loci", where);
    Loci loci;
    for (const auto& [label, member] : value.items()) {
        VELKORA_TRY(auto locus, read_locus(member, member_path(where, label)));
        loci[label] = std::move(locus);
    }
    return loci;
}

}  // namespace velkora::ai
