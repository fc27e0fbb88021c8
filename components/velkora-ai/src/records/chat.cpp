/*
 * Reads a chat from the bytes of its file and writes it back as JSON. parse_chat checks nesting
 * and repeated keys while the text is parsed, then hands the value to read_record with a table of
 * fields, whose functions reach down through read_items and read_item to the table of each kind of
 * item. An error travels up through the Read results and ends the whole read. chat_to_json goes
 * the other way, with ItemJson writing one object per item. A new kind of item needs a table, a
 * branch in read_item_fields and an overload in ItemJson, with the same kind word in the last two.
 */
#include "velkora-ai/chat.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "records/record_reader.hpp"

namespace velkora::ai {
namespace {

using namespace fields;

// Arrays and objects nested this deep are accepted; one more level fails the read.
constexpr std::size_t kChatMaxDepth = 127;

// A step in a path is a key or a position, because a record may be written as an object or as an
// array. Both spellings of the same field are matched here.
bool is_step(const JsonStep& step, std::string_view key, std::size_t index) {
    if (const auto* k = std::get_if<std::string>(&step)) return *k == key;
    return std::get<std::size_t>(step) == index;
}

// Repeated keys keep the last value inside `messages` (field 6 of the array form) and in the
// `loci` map of an item (field 2 of an item's array form); everywhere else they fail the read.
RepeatedKeys chat_repeated_keys(std::span<const JsonStep> path) {
    // The numbers are positions in kChatFields, so moving a row there means changing them here.
    // The first test covers everything at any depth below one message. The second wants exactly
    // three steps, such as "items", 4, "loci" or 7, 4, 2, so objects deeper inside `loci` still
    // refuse repeated keys.
    if (path.size() >= 2 && is_step(path[0], "messages", 6)) return RepeatedKeys::KeepLast;
    if (path.size() == 3 && is_step(path[0], "items", 7) && is_step(path[2], "loci", 2)) {
        return RepeatedKeys::KeepLast;
    }
    return RepeatedKeys::Refuse;
}

// A null action reads as no action, the same result as leaving the member out.
Read<std::optional<std::string>> read_action_hint(const Json& v, const std::string& at) {
    return read_nullable<std::string>(v, at, read_string);
}

// Each row pairs a member's name and presence with the function that stores it; `assign` passes a
// failed read on and leaves the field as it was.
constexpr std::array<Field<Item::User>, 1> kUserFields = {{
    {"text", Presence::Required,
     [](Item::User& r, const Json& v, const std::string& at) { return assign(r.text, read_string(v, at)); }},
}};
// The order of rows is the order of the array form. `loci` is the second row, but position 2 in an
// item's array, since the kind word takes position 0; chat_repeated_keys relies on that.
constexpr std::array<Field<Item::Assistant>, 3> kAssistantFields = {{
    {"text", Presence::Required,
     [](Item::Assistant& r, const Json& v, const std::string& at) { return assign(r.text, read_string(v, at)); }},
    {"loci", Presence::Optional,
     [](Item::Assistant& r, const Json& v, const std::string& at) { return assign(r.loci, read_loci(v, at)); }},
    {"model", Presence::Optional,
     [](Item::Assistant& r, const Json& v, const std::string& at) { return assign(r.model, read_string(v, at)); }},
}};
constexpr std::array<Field<Item::Tool>, 1> kToolFields = {{
    {"summary", Presence::Required,
     [](Item::Tool& r, const Json& v, const std::string& at) { return assign(r.summary, read_string(v, at)); }},
}};
constexpr std::array<Field<Item::Proposal>, 1> kProposalFields = {{
    {"proposal", Presence::Required,
     [](Item::Proposal& r, const Json& v, const std::string& at) {
         return assign(r.proposal, read_proposal_state(v, at));
     }},
}};
constexpr std::array<Field<Item::Note>, 1> kNoteFields = {{
    {"text", Presence::Required,
     [](Item::Note& r, const Json& v, const std::string& at) { return assign(r.text, read_string(v, at)); }},
}};
constexpr std::array<Field<Item::Error>, 2> kErrorFields = {{
    {"text", Presence::Required,
     [](Item::Error& r, const Json& v, const std::string& at) { return assign(r.text, read_string(v, at)); }},
    {"action", Presence::Optional,
     [](Item::Error& r, const Json& v, const std::string& at) { return assign(r.action, read_action_hint(v, at)); }},
}};

// The variant is deduced from the table, so the table passed decides which alternative the Item
// holds.
template <class V, std::size_t N>
Read<Item> read_variant(const Json& fields, std::string_view where, const std::array<Field<V>, N>& table) {
    VELKORA_TRY(auto record, read_record(fields, where, table, "an item"));
    return Item{std::move(record)};
}

// Reads the item's fields (an object holding `kind` among them, or the array after the kind
// word) by the variant the kind names.
Read<Item> read_item_fields(const std::string& kind, const Json& fields, std::string_view where) {
    // Kind words are matched exactly, with case. An unknown one fails the read and so the whole
    // chat, instead of dropping the item.
    if (kind == "user") return read_variant(fields, where, kUserFields);
    if (kind == "assistant") return read_variant(fields, where, kAssistantFields);
    if (kind == "tool") return read_variant(fields, where, kToolFields);
    if (kind == "proposal") return read_variant(fields, where, kProposalFields);
    if (kind == "note") return read_variant(fields, where, kNoteFields);
    if (kind == "error") return read_variant(fields, where, kErrorFields);
    return shape_error(fmt::format(
        "unknown variant `{}`, expected one of `user`, `assistant`, `tool`, `proposal`, `note`, `error` at {}", kind,
        where));
}

// Accepts two spellings of an item: {"kind": "user", "text": "hi"} and ["user", "hi"]. In the
// array form the kind is taken off and the rest, here ["hi"], is read against the table, so
// positions there are one lower than in the file. An empty array has no kind and fails as a
// missing field.
Read<Item> read_item(const Json& value, const std::string& where) {
    if (value.is_array()) {
        if (value.empty()) return missing_field("kind", where);
        VELKORA_TRY(auto kind, read_string(value[0], element_path(where, 0)));
        return read_item_fields(kind, Json(value.begin() + 1, value.end()), where);
    }
    if (!value.is_object()) return type_error(value, "an item", where);
    const auto tag = value.find("kind");
    if (tag == value.end()) return missing_field("kind", where);
    VELKORA_TRY(auto kind, read_string(*tag, member_path(where, "kind")));
    return read_item_fields(kind, value, where);
}

Read<std::vector<Item>> read_items(const Json& v, const std::string& at) {
    return read_sequence<Item>(v, at, "a sequence of items", read_item);
}

// Messages are taken whatever their shape; the list itself is all that is checked. Since
// nlohmann::json sorts object keys, the key order of a message in the file is not kept.
Read<std::vector<nlohmann::json>> read_messages(const Json& v, const std::string& at) {
    if (!v.is_array()) return type_error(v, "a sequence of messages", at);
    std::vector<nlohmann::json> messages;
    messages.reserve(v.size());
    for (const Json& message : v) messages.emplace_back(message);
    return messages;
}

// Every member is optional, so a chat is not refused for lacking one. Row order matters:
// chat_repeated_keys knows `messages` as position 6 and `items` as 7.
constexpr std::array<Field<Chat>, 9> kChatFields = {{
    {"id", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.id, read_string(v, at)); }},
    {"docKey", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.doc_key, read_string(v, at)); }},
    {"docName", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.doc_name, read_string(v, at)); }},
    {"title", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.title, read_string(v, at)); }},
    {"created", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.created, read_u64(v, at)); }},
    {"updated", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.updated, read_u64(v, at)); }},
    {"messages", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.messages, read_messages(v, at)); }},
    {"items", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.items, read_items(v, at)); }},
    {"proposalSeq", Presence::Optional,
     [](Chat& c, const Json& v, const std::string& at) { return assign(c.proposal_seq, read_u64(v, at)); }},
}};

// Called through std::visit, so an alternative of Item without an overload here does not compile.
// The braces hold pairs that start with a string, which nlohmann turns into an object and not a
// list.
struct ItemJson {
    Json operator()(const Item::User& r) const { return {{"kind", "user"}, {"text", r.text}}; }
    Json operator()(const Item::Assistant& r) const {
        return {{"kind", "assistant"}, {"text", r.text}, {"loci", loci_json(r.loci)}, {"model", r.model}};
    }
    Json operator()(const Item::Tool& r) const { return {{"kind", "tool"}, {"summary", r.summary}}; }
    Json operator()(const Item::Proposal& r) const {
        return {{"kind", "proposal"}, {"proposal", proposal_state_json(r.proposal)}};
    }
    Json operator()(const Item::Note& r) const { return {{"kind", "note"}, {"text", r.text}}; }
    Json operator()(const Item::Error& r) const {
        Json out = {{"kind", "error"}, {"text", r.text}};
        // The member is left out when there is no action, which reads back as none. `loci` and
        // `model` of an assistant item, by contrast, are written even when empty.
        if (r.action) out["action"] = *r.action;
        return out;
    }
};

}  // namespace

// Refusing repeated keys is the default; chat_repeated_keys names the places where the last value
// wins. Depth and keys are judged before any field is read, so a breach there is reported first.
std::expected<Chat, JsonError> parse_chat(std::string_view bytes) {
    const JsonReading reading{kChatMaxDepth, RepeatedKeys::Refuse, chat_repeated_keys};
    VELKORA_TRY(auto json, read_json(bytes, reading));
    return read_record(json, "chat", kChatFields, "a chat");
}

Json item_json(const Item& item) { return std::visit(ItemJson{}, item.value); }

// `messages` and `items` must stay after the id, document, title and `updated` members:
// ChatHeadReader in chat_bounds.cpp stops at the first list or object and sees just what comes
// before it. chat_file_within also measures a chat by the length of this text.
std::string chat_to_json(const Chat& chat) {
    Json messages = Json::array();
    for (const nlohmann::json& message : chat.messages) messages.push_back(Json(message));
    Json items = Json::array();
    for (const Item& item : chat.items) items.push_back(item_json(item));
    Json out = Json::object();
    out["id"] = chat.id;
    out["docKey"] = chat.doc_key;
    out["docName"] = chat.doc_name;
    out["title"] = chat.title;
    out["created"] = chat.created;
    out["updated"] = chat.updated;
    out["messages"] = std::move(messages);
    out["items"] = std::move(items);
    out["proposalSeq"] = chat.proposal_seq;
    return dump_json(out);
}

// The last dot decides, and it may not be the first character: "a.json" and "a.b.json" pass,
// ".json" and "a.JSON" do not.
bool is_chat_file_name(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && file_name.substr(dot + 1) == "json";
}

// The whole chat is parsed, so damage anywhere in it gives no summary. A chat without items gives
// none either, even if it holds messages.
std::optional<ChatSummary> chat_summary_of_file(std::string_view bytes) {
    auto chat = parse_chat(bytes);
    if (!chat || chat->items.empty()) return std::nullopt;
    return ChatSummary{std::move(chat->id), std::move(chat->doc_key), std::move(chat->doc_name), std::move(chat->title),
                       chat->updated,       chat->items.size()};
}

}  // namespace velkora::ai
