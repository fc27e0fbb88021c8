// Compact output and the small helpers over JSON values.

#include "velkora-json/json_text.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

namespace velkora {
namespace {

// Both JSON types share the library's one value_t enum, so a single switch serves ordered and
// sorted values. Number text comes from dump, so a float keeps its fraction: 3.0 is shown as
// `3.0`, apart from the integer `3`.
template <class J>
std::string describe(const J& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", value.template get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case nlohmann::json::value_t::string:
            // The replace handler matters here: the library's default handler throws on ill-formed
            // UTF-8, and a description meant for an error text would then raise an error itself.
            return fmt::format("string {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "byte array";
    }
}

// " в строке L, позиции C" from the library's "… at line L, column C: …", or nothing.
std::string position_of(std::string_view text) {
    const std::size_t at = text.find("at line ");
    if (at == std::string_view::npos) return {};
    std::uint64_t line = 0, column = 0;
    const char* end = text.data() + text.size();
    auto read = std::from_chars(text.data() + at + 8, end, line);
    constexpr std::string_view kColumn = ", column ";
    if (read.ec != std::errc() || std::string_view(read.ptr, end).substr(0, kColumn.size()) != kColumn) return {};
    if (std::from_chars(read.ptr + kColumn.size(), end, column).ec != std::errc()) return {};
    return fmt::format(" в строке {}, позиции {}", line, column);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    // The library's own escaping, so that the bytes are those dump_json writes; only the one
    // string is made as a value at a time.
    out += dump_json(Json(text));
}

void append_json_number(std::string& out, std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars always
    // fits and its error code needs no check.
    std::array<char, kJsonNumberBound> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), written.ptr);
}

void append_json_numbers(std::string& out, std::span<const std::uint64_t> values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        append_json_number(out, values[i]);
    }
    out += ']';
}

namespace {

// The escaped length of a string as the library writes it, quotation marks included.
std::size_t string_text_size(const std::string& text) {
    std::size_t size = 2;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the `< 0x20`
        // test, counting 6 instead of 1.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') size += 2;
        else if (byte < 0x20) size += 6;
        else size += 1;
    }
    return size;
}

// Recurses through containers and adds up lengths: {"a":[1,2]} is 2 for the braces, 3 for the key,
// 1 for the colon and 5 for the array, 11 in all.
template <class J>
std::size_t text_size(const J& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: return string_text_size(value.template get_ref<const std::string&>());
        case nlohmann::json::value_t::object: {
            // Braces plus one comma fewer than there are members. Without the empty case, size() -
            // 1 would wrap around and "{}" would count as 1.
            std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
            for (auto it = value.begin(); it != value.end(); ++it)
                size += string_text_size(it.key()) + 1 + text_size(*it);
            return size;
        }
        case nlohmann::json::value_t::array: {
            std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
            for (const auto& element : value) size += text_size(element);
            return size;
        }
        // Numbers, booleans and null are short enough to write out and measure.
        default: return dump_json(value).size();
    }
}

}  // namespace

std::size_t json_text_size(const Json& value) { return text_size(value); }
std::size_t json_text_size(const nlohmann::json& value) { return text_size(value); }

// Indent -1 selects the compact form and false leaves non-ASCII characters unescaped; replace
// keeps ill-formed UTF-8 from throwing.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::uint64_t> json_unsigned(const Json& value) {
    // Must come first: is_number_integer also holds for unsigned values, and one above 2^63-1 read
    // as int64_t would turn negative and be refused.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Reached by values stored as signed, such as a parsed "-0" or a non-negative int set in code.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::string describe_json(const Json& value) { return describe(value); }
std::string describe_json(const nlohmann::json& value) { return describe(value); }

std::string json_error_reason(const JsonError& error) {
    const std::string_view text = error.text;
    switch (error.kind) {
        case JsonErrorKind::Syntax:
            // A text that breaks off is a Syntax error too, told apart only by the library's
            // wording, so this phrase must match its messages.
            if (text.find("unexpected end of input") != std::string_view::npos)
                return "текст обрывается" + position_of(text);
            return "ошибка синтаксиса" + position_of(text);
        case JsonErrorKind::ByteOrderMark: return "текст начинается с метки порядка байтов";
        case JsonErrorKind::RepeatedKey: {
            constexpr std::string_view kPrefix = "duplicate key \"";
            // Cuts the key out from between the outer quotation marks: `duplicate key "b"` has 17
            // characters, the prefix 15, leaving 17 - 15 - 1 = 1. Only the last mark is dropped,
            // so a key that holds quotation marks stays whole.
            if (text.starts_with(kPrefix) && text.ends_with('"'))
                return fmt::format("ключ «{}» повторяется",
                                   text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1));
            return "ключ повторяется";
        }
        case JsonErrorKind::TooDeep: return "слишком глубокая вложенность";
        case JsonErrorKind::Shape: break;
    }
    return "данные не того вида";
}

}  // namespace velkora
