#pragma once
// Strict readers of single JSON values for the records: each refuses what its field does not
// accept with the reader's message ("invalid type: string \"3\", expected an unsigned integer at
// items[0].page"). Shared by the profile, proposal and chat readers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-expected/try.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora::ai::fields {

template <class T>
using Read = std::expected<T, JsonError>;

std::unexpected<JsonError> shape_error(std::string text);
std::unexpected<JsonError> type_error(const Json& value, std::string_view expected, std::string_view where);
std::unexpected<JsonError> missing_field(std::string_view field, std::string_view where);

// "{where}.{key}" and "{where}[{index}]".
std::string member_path(std::string_view where, std::string_view key);
std::string element_path(std::string_view where, std::size_t index);

Read<std::string> read_string(const Json& v, std::string_view where);
Read<bool> read_bool(const Json& v, std::string_view where);
Read<double> read_double(const Json& v, std::string_view where);
Read<std::uint32_t> read_u32(const Json& v, std::string_view where);
// A JSON integer from 0 to 2^64-1; a fraction (also 3.0), a negative number or a string is refused.
Read<std::uint64_t> read_u64(const Json& v, std::string_view where);
// A JSON integer within the signed 64-bit range.
Read<std::int64_t> read_i64(const Json& v, std::string_view where);
Read<std::vector<std::string>> read_strings(const Json& v, std::string_view where);
Read<std::vector<std::uint64_t>> read_u64s(const Json& v, std::string_view where);

// A JSON array read element by element with `reader(element, "{where}[{index}]")`.
template <class T, class Reader>
Read<std::vector<T>> read_sequence(const Json& v, std::string_view where, std::string_view expected, Reader reader) {
    if (!v.is_array()) return type_error(v, expected, where);
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        VELKORA_TRY(auto element, reader(v[i], element_path(where, i)));
        out.push_back(std::move(element));
    }
    return out;
}

// A whole text holding one object (parse_json_strict), each member given to
// `member(record, key, value)` in the order of the text.
template <class T, class Member>
Read<T> read_object(const Json& json, std::string_view expected, Member member) {
    if (!json.is_object()) return type_error(json, expected, "the top level");
    T record;
    for (const auto& [key, v] : json.items()) {
        VELKORA_TRY_VOID(member(record, key, v));
    }
    return record;
}

template <class T, class Member>
Read<T> read_object_text(std::string_view text, std::string_view expected, Member member) {
    VELKORA_TRY(auto json, parse_json_strict(text));
    return read_object<T>(json, expected, member);
}

// null is nothing; anything else is read by `reader`.
template <class T, class Reader>
Read<std::optional<T>> read_nullable(const Json& v, std::string_view where, Reader reader) {
    if (v.is_null()) return std::optional<T>();
    VELKORA_TRY(auto value, reader(v, where));
    return std::optional<T>(std::move(value));
}

// Assigns the read value to `field`, or passes the error on.
template <class T, class R>
Read<void> assign(T& field, R&& read) {
    if (!read) return std::unexpected(std::move(read.error()));
    field = std::move(*read);
    return {};
}

}  // namespace velkora::ai::fields
