#pragma once
// One assistant chat: its model conversation and its displayed items, the chat file form
// (compact JSON, keys in field order) and its strict reader, and the row of the chat list.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/proposal.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora::ai {

// One displayed entry of a chat.
struct Item {
    struct User {
        std::string text;
        friend bool operator==(const User&, const User&) = default;
    };
    struct Assistant {
        std::string text;
        Loci loci;
        std::string model;
        friend bool operator==(const Assistant&, const Assistant&) = default;
    };
    struct Tool {
        std::string summary;
        friend bool operator==(const Tool&, const Tool&) = default;
    };
    struct Proposal {
        ProposalState proposal;
        friend bool operator==(const Proposal&, const Proposal&) = default;
    };
    struct Note {
        std::string text;
        friend bool operator==(const Note&, const Note&) = default;
    };
    // A failed turn: the message shown and the hint of the remedy ("retry", "support", "topup",
    // "login", "model"; the reader accepts any text).
    struct Error {
        std::string text;
        std::optional<std::string> action;
        friend bool operator==(const Error&, const Error&) = default;
    };

    std::variant<User, Assistant, Tool, Proposal, Note, Error> value;

    friend bool operator==(const Item&, const Item&) = default;
};

struct Chat {
    std::string id;
    std::string doc_key;
    std::string doc_name;
    std::string title;
    std::uint64_t created = 0;
    std::uint64_t updated = 0;
    // The model conversation; objects keep their keys in ascending byte order.
    std::vector<nlohmann::json> messages;
    std::vector<Item> items;
    std::uint64_t proposal_seq = 0;

    friend bool operator==(const Chat&, const Chat&) = default;
};

// Reads the bytes of a chat file: one object (or the array of the nine values in field order),
// white space only around it, nesting below 128 levels. A repeated key fails the read, except
// inside `messages` and in a `loci` map, where the last value counts. One bad field, item or
// message fails the whole chat.
std::expected<Chat, JsonError> parse_chat(std::string_view bytes);

// The chat file: compact JSON, every key of the chat written, items with their variant's fields.
std::string chat_to_json(const Chat& chat);

// The JSON form of one item, as the chat file holds it.
Json item_json(const Item& item);

// One row of the chat list.
struct ChatSummary {
    std::string id;
    std::string doc_key;
    std::string doc_name;
    std::string title;
    std::uint64_t updated = 0;
    std::uint64_t messages = 0;  // the number of items

    friend bool operator==(const ChatSummary&, const ChatSummary&) = default;
};

// Whether a file of the chats folder may hold a chat: the part after its last full stop is
// exactly "json", with at least one character before that full stop.
bool is_chat_file_name(std::string_view file_name);

// The row of a chat file's bytes; none for bytes that parse_chat refuses and for a chat without
// items.
std::optional<ChatSummary> chat_summary_of_file(std::string_view bytes);

// An item's text is cut to this many characters when a chat would not fit into its file.
inline constexpr std::size_t kCutItemChars = 2000;

// The chat file (chat_to_json) within `limit` bytes. A chat that would be longer is cut until it
// fits, oldest first, and stays cut in memory: the tool results of the conversation give way to
// a note, then whole exchanges of the conversation go (a user message and what answers it), then
// the texts of the items are cut to kCutItemChars characters with a note. None when even then it
// is longer (the chat is left cut as far as it went).
std::optional<std::string> chat_file_within(Chat& chat, std::size_t limit);

// The row of a chat file too large to read (`file_bytes` past `limit`), from the first bytes of
// the file (`head`: its id, document and title come before its conversation): its title is
// followed by " — " and oversized_chat_reason ("Не открывается: …" without a title), the number
// of items is not known (0). None when the head names no chat.
std::optional<ChatSummary> oversized_chat_summary(std::string_view head, std::uint64_t file_bytes, std::uint64_t limit);

// "не открывается: файл {n} МБ больше предела {m} МБ", the sizes in whole MiB (the file's
// rounded up).
std::string oversized_chat_reason(std::uint64_t file_bytes, std::uint64_t limit);

}  // namespace velkora::ai
