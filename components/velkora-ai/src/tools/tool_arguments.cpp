/*
 * Reads the arguments of a tool call leniently: broken JSON becomes null, and each typed reader
 * returns an empty value when a key is missing or has another type. The tools can therefore read
 * what they need without checking the shape first and choose their own defaults.
 */
#include "velkora-ai/tool_arguments.hpp"

#include <charconv>

#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

#include "json_access.hpp"

namespace velkora::ai {
namespace {

using access::member;

std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& v) { return access::as_unsigned(&v); }

// Accepts digits with surrounding white space and one leading plus: " +12 " gives 12, while "-3",
// "1.5" and "" give nothing.
std::optional<std::uint64_t> decimal_text(std::string_view text) {
    text = text::trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The digits are already checked, so what fails here is a number too large for 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

nlohmann::json parse_tool_arguments(std::string_view text) {
    auto parsed = read_sorted_json(text, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    return parsed ? std::move(*parsed) : nlohmann::json(nullptr);
}

std::optional<std::uint64_t> read_u64_argument(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* v = member(value, key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return decimal_text(v->get_ref<const std::string&>());
    return non_negative_integer(*v);
}

std::string read_text_argument(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* v = member(value, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::string read_trimmed_text_argument(const nlohmann::json& value, std::string_view key) {
    // The copy is made while the temporary string being trimmed is still alive.
    return std::string(text::trim_white_space(read_text_argument(value, key)));
}

std::vector<nlohmann::json> read_list_argument(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* v = member(value, key);
    if (v == nullptr || !v->is_array()) return {};
    return std::vector<nlohmann::json>(v->begin(), v->end());
}

// Unlike read_u64_argument, this doesn't try decimal text. Unreadable items are dropped, so the
// result may be shorter than the list and positions don't correspond.
std::vector<std::uint64_t> json_u64_items(const std::vector<nlohmann::json>& items) {
    std::vector<std::uint64_t> out;
    for (const nlohmann::json& item : items) {
        if (const auto n = non_negative_integer(item)) out.push_back(*n);
    }
    return out;
}

}  // namespace velkora::ai
