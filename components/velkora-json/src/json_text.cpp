// Compact output and the small helpers over JSON values.

#include "velkora-json/json_text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "velkora-text/text.hpp"

namespace velkora {
namespace {

template <class J>
std::string describe(const J& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", value.template get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case nlohmann::json::value_t::string:
            return fmt::format("string {}", value.dump(-1, ' ', false,
                                                       nlohmann::json::error_handler_t::replace));
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "byte array";
    }
}

// The escape of an ASCII character in a JSON string; none for a character written as it is.
std::string_view ascii_escape(unsigned char c, std::array<char, 6>& unicode) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\f': return "\\f";
        case '\r': return "\\r";
        default: break;
    }
    if (c >= 0x20) return {};
    constexpr std::string_view digits = "0123456789abcdef";
    unicode = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF]};
    return {unicode.data(), unicode.size()};
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::array<char, 6> unicode{};
    std::size_t plain = 0;  // the start of the bytes not written yet that are written unchanged
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t start = i;
            if (text::next_scalar_value(text, i)) continue;
            out.append(text.substr(plain, start - plain));
            out += "\xEF\xBF\xBD";
            plain = i;
            continue;
        }
        ++i;
        const std::string_view escape = ascii_escape(c, unicode);
        if (escape.empty()) continue;
        out.append(text.substr(plain, i - 1 - plain));
        out += escape;
        plain = i;
    }
    out.append(text.substr(plain));
    out += '"';
}

void append_json_number(std::string& out, std::uint64_t value) {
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

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::uint64_t> json_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::string describe_json(const Json& value) { return describe(value); }
std::string describe_json(const nlohmann::json& value) { return describe(value); }

}  // namespace velkora
