// What keeps a chat file readable: the cuts that bring a chat within its file's size, and the
// row of a chat file past it, read from the file's first bytes.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-ai/chat.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

constexpr std::string_view kLeftOutToolResult = "(результат инструмента опущен: чат не поместился бы в файл)";
constexpr std::string_view kCutItemNote = " … (обрезано: чат не поместился бы в файл)";
constexpr std::uint64_t kMiB = 1024 * 1024;

bool is_role(const nlohmann::json& message, std::string_view role) {
    return message.is_object() && message.value("role", "") == role;
}

// Brings `size` (the file's length now) to `limit` by giving the contents of the conversation's
// tool results, oldest first, the note.
void leave_out_tool_results(Chat& chat, std::size_t& size, std::size_t limit) {
    const std::size_t note_size = json_text_size(nlohmann::json(kLeftOutToolResult));
    for (nlohmann::json& message : chat.messages) {
        if (size <= limit) return;
        if (!is_role(message, "tool")) continue;
        nlohmann::json& content = message["content"];
        const std::size_t before = json_text_size(content);
        if (before <= note_size) continue;
        content = kLeftOutToolResult;
        size -= before - note_size;
    }
}

// Lets the oldest exchanges of the conversation go, each from its first message up to the next
// user message.
void leave_out_exchanges(Chat& chat, std::size_t& size, std::size_t limit) {
    std::size_t first = 0;
    while (size > limit && first < chat.messages.size()) {
        size -= std::min(size, json_text_size(chat.messages[first]) + 1);
        ++first;
        while (first < chat.messages.size() && !is_role(chat.messages[first], "user")) {
            size -= std::min(size, json_text_size(chat.messages[first]) + 1);
            ++first;
        }
    }
    chat.messages.erase(chat.messages.begin(), chat.messages.begin() + static_cast<std::ptrdiff_t>(first));
}

// The item's text, when it has one of its own.
std::string* item_text(Item& item) {
    return std::visit(
        [](auto& value) -> std::string* {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Item::Tool>) return &value.summary;
            else if constexpr (std::is_same_v<Kind, Item::Proposal>) return nullptr;
            else return &value.text;
        },
        item.value);
}

void cut_item_texts(Chat& chat, std::size_t& size, std::size_t limit) {
    for (Item& item : chat.items) {
        if (size <= limit) return;
        std::string* text = item_text(item);
        if (text == nullptr || text->size() <= kCutItemChars || text::code_point_count(*text) <= kCutItemChars)
            continue;
        const std::size_t before = json_text_size(nlohmann::json(*text));
        std::string cut(text::first_code_points(*text, kCutItemChars));
        cut += kCutItemNote;
        *text = std::move(cut);
        size -= std::min(size, before - std::min(before, json_text_size(nlohmann::json(*text))));
    }
}

// Reads the members of the chat object that come before its conversation; stops at the first
// member that is a list or an object, or where the bytes end.
class ChatHeadReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    ChatSummary summary;
    bool is_object = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t value) override {
        if (depth_ == 1 && key_ == "updated") summary.updated = value;
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override {
        if (depth_ != 1) return true;
        if (key_ == "id") summary.id = value;
        else if (key_ == "docKey") summary.doc_key = value;
        else if (key_ == "docName") summary.doc_name = value;
        else if (key_ == "title") summary.title = value;
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        if (depth_ == 0) is_object = true;
        return ++depth_ == 1;
    }
    bool key(string_t& value) override {
        key_ = value;
        return true;
    }
    bool end_object() override { return --depth_ > 0; }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::size_t depth_ = 0;
    std::string key_;
};

}  // namespace

std::optional<ChatSummary> oversized_chat_summary(std::string_view head, std::uint64_t file_bytes,
                                                  std::uint64_t limit) {
    ChatHeadReader reader;
    nlohmann::json::sax_parse(head.begin(), head.end(), &reader);
    if (!reader.is_object || reader.summary.id.empty()) return std::nullopt;
    ChatSummary summary = std::move(reader.summary);
    const std::string reason = oversized_chat_reason(file_bytes, limit);
    summary.title = summary.title.empty() ? "Н" + reason.substr(std::string_view("н").size())
                                          : fmt::format("{} — {}", summary.title, reason);
    return summary;
}

std::optional<std::string> chat_file_within(Chat& chat, std::size_t limit) {
    std::string file = chat_to_json(chat);
    if (file.size() <= limit) return file;
    std::size_t size = file.size();
    for (const auto cut : {leave_out_tool_results, leave_out_exchanges, cut_item_texts}) {
        cut(chat, size, limit);
        if (size > limit) continue;
        file = chat_to_json(chat);
        if (file.size() <= limit) return file;
        size = file.size();
    }
    return std::nullopt;
}

std::string oversized_chat_reason(std::uint64_t file_bytes, std::uint64_t limit) {
    return fmt::format("не открывается: файл {} МБ больше предела {} МБ", (file_bytes + kMiB - 1) / kMiB, limit / kMiB);
}

}  // namespace velkora::ai
