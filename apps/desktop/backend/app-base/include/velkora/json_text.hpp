#pragma once
// Reading and writing JSON text.
//
// Replies, events and the files the application writes use ordered JSON, so their key order is
// the order in which they were built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkora {

using Json = nlohmann::ordered_json;

// Nesting deeper than this is refused by the readers below.
inline constexpr std::size_t kJsonMaxDepth = 512;

// Parses one JSON value (white space around it allowed, nothing else). A key that occurs twice in
// one object, nesting deeper than kJsonMaxDepth, or a leading byte-order mark is an error. The
// error is the reader's English description, with the position where the reader gives one
// ("parse error at line 1, column 5: syntax error while parsing value - ...").
std::expected<Json, std::string> parse_json_strict(std::string_view text);

// Parses one JSON value like parse_json_strict, except that a repeated key keeps its last value.
std::expected<Json, std::string> parse_json(std::string_view text);

// Compact JSON text: no blanks or line breaks; only the quotation mark, the backslash and control
// characters are escaped; other characters are written as UTF-8 (ill-formed bytes become U+FFFD).
std::string dump_json(const Json& value);
std::string dump_json(const nlohmann::json& value);

// The value of a whole number from 0 to 2^64-1 written without fraction or exponent ("-0"
// included); none for anything else, also for 3.0 and 3e0, which the readers keep as floating
// point.
std::optional<std::uint64_t> json_unsigned(const Json& value);

// A short English description of a JSON value for error texts: "null", "boolean `true`",
// "integer `-1`", "floating point `3.0`", "string \"3\"", "sequence", "map".
std::string describe_json(const Json& value);
std::string describe_json(const nlohmann::json& value);

}  // namespace velkora
