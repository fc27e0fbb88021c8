#pragma once
// Reading and writing JSON text.
//
// Replies, events and the files the application writes use ordered JSON, so their key order is
// the order in which they were built.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace velkora {

using Json = nlohmann::ordered_json;

// Nesting deeper than this is refused by parse_json_strict and parse_json.
inline constexpr std::size_t kJsonMaxDepth = 512;

enum class JsonErrorKind : std::uint8_t {
    Syntax,         // not one well-formed JSON value
    ByteOrderMark,  // the text starts with a byte-order mark
    RepeatedKey,    // a key occurs twice in an object whose repeats are refused
    TooDeep,        // arrays and objects nested deeper than the limit
    Shape,          // well-formed JSON that a record reader refuses: a value of another type, out
                    // of range, or a field missing
};

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Syntax;
    // The reader's English description, with the position where the library gives one
    // ("parse error at line 1, column 5: syntax error while parsing value - ...",
    // "duplicate key \"b\"", "nesting deeper than 512 levels").
    std::string text;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// One step from a container to a value inside it: a member's key or an element's position.
using JsonStep = std::variant<std::string, std::size_t>;

enum class RepeatedKeys : std::uint8_t { Refuse, KeepLast };

struct JsonReading {
    // The most levels of arrays and objects, the outermost one counted, that the text may nest.
    std::size_t max_depth = kJsonMaxDepth;
    // What a key that occurs twice in one object does.
    RepeatedKeys repeated_keys = RepeatedKeys::Refuse;
    // When set, decides instead of repeated_keys, for the object reached by the steps given from
    // the top value (empty for the top value itself).
    std::function<RepeatedKeys(std::span<const JsonStep>)> repeated_keys_at;
};

// Parses one JSON value (white space around it allowed, nothing else) under the rules given. A
// leading byte-order mark is an error.
std::expected<Json, JsonError> read_json(std::string_view text, const JsonReading& reading);

// read_json into objects whose keys are held in ascending byte order.
std::expected<nlohmann::json, JsonError> read_sorted_json(std::string_view text, const JsonReading& reading);

// read_json with kJsonMaxDepth levels; a repeated key is an error.
std::expected<Json, JsonError> parse_json_strict(std::string_view text);

// read_json with kJsonMaxDepth levels; a repeated key keeps its last value.
std::expected<Json, JsonError> parse_json(std::string_view text);

// Why a text did not read, as a short Russian phrase for the user ("ошибка синтаксиса в строке
// 1, позиции 5", "текст обрывается в строке 1, позиции 1", "ключ «b» повторяется", …); the
// error's own English text is for the log.
std::string json_error_reason(const JsonError& error);

// The length of dump_json's text of the value, worked out without making the text (an ill-formed
// byte counts as one, where the text has U+FFFD): what a value would weigh as a request or a file.
std::size_t json_text_size(const Json& value);
std::size_t json_text_size(const nlohmann::json& value);

// Compact JSON text: no blanks or line breaks; only the quotation mark, the backslash and control
// characters are escaped; other characters are written as UTF-8 (ill-formed bytes become U+FFFD).
std::string dump_json(const Json& value);
std::string dump_json(const nlohmann::json& value);

// Pieces of compact JSON text, byte for byte as dump_json writes them, for a writer that writes a
// large value itself rather than building it as a tree first.
//
// A string: quoted, with the quotation mark, the backslash and control characters escaped, every
// other character as UTF-8 and each maximal ill-formed part as U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// A whole number.
void append_json_number(std::string& out, std::uint64_t value);
// An array of whole numbers.
void append_json_numbers(std::string& out, std::span<const std::uint64_t> values);

// The most bytes that append_json_string writes for a text of `size` bytes, and that
// append_json_number writes.
constexpr std::size_t json_string_bound(std::size_t size) { return 2 + 6 * size; }
inline constexpr std::size_t kJsonNumberBound = 20;

// The value of a whole number from 0 to 2^64-1 written without fraction or exponent ("-0"
// included); none for anything else, also for 3.0 and 3e0, which the readers keep as floating
// point.
std::optional<std::uint64_t> json_unsigned(const Json& value);

// A short English description of a JSON value for error texts: "null", "boolean `true`",
// "integer `-1`", "floating point `3.0`", "string \"3\"", "sequence", "map".
std::string describe_json(const Json& value);
std::string describe_json(const nlohmann::json& value);

}  // namespace velkora
