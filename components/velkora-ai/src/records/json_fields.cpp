/*
 * Checks single JSON values and converts them to C++ types, and builds the error messages the
 * record readers share. Each reader gets the path of its value in `where` and puts it in the
 * error, so a failure deep in a record names its place. Paths grow on the way down through
 * member_path and element_path. Nothing is converted between strings, booleans and numbers.
 */
#include "records/json_fields.hpp"

#include <limits>

#include <fmt/format.h>

namespace velkora::ai::fields {

// Returns std::unexpected and not a Read, so the same call can be returned from a reader of any
// type.
std::unexpected<JsonError> shape_error(std::string text) {
    return std::unexpected(JsonError{JsonErrorKind::Shape, std::move(text)});
}

std::unexpected<JsonError> type_error(const Json& value, std::string_view expected, std::string_view where) {
    return shape_error(fmt::format("invalid type: {}, expected {} at {}", describe_json(value), expected, where));
}

std::unexpected<JsonError> missing_field(std::string_view field, std::string_view where) {
    return shape_error(fmt::format("missing field `{}` at {}", field, where));
}

std::string member_path(std::string_view where, std::string_view key) { return fmt::format("{}.{}", where, key); }

std::string element_path(std::string_view where, std::size_t index) { return fmt::format("{}[{}]", where, index); }

Read<std::string> read_string(const Json& v, std::string_view where) {
    if (!v.is_string()) return type_error(v, "a string", where);
    return v.get<std::string>();
}

Read<bool> read_bool(const Json& v, std::string_view where) {
    if (!v.is_boolean()) return type_error(v, "a boolean", where);
    return v.get<bool>();
}

// Whole numbers are accepted too, so 3 reads as 3.0. Integers beyond 2^53 may lose their last
// digits in a double.
Read<double> read_double(const Json& v, std::string_view where) {
    if (!v.is_number()) return type_error(v, "a number", where);
    return v.get<double>();
}

// Two different errors: -1 or "3" is of the wrong type, while 4294967296 is an integer but one
// past the range, so it is reported as an invalid value with its number.
Read<std::uint32_t> read_u32(const Json& v, std::string_view where) {
    const auto whole = json_unsigned(v);
    if (!whole) return type_error(v, "an unsigned 32-bit integer", where);
    if (*whole > std::numeric_limits<std::uint32_t>::max()) {
        return shape_error(
            fmt::format("invalid value: integer `{}`, expected an unsigned 32-bit integer at {}", *whole, where));
    }
    return static_cast<std::uint32_t>(*whole);
}

Read<std::uint64_t> read_u64(const Json& v, std::string_view where) {
    const auto whole = json_unsigned(v);
    if (!whole) return type_error(v, "an unsigned integer", where);
    return *whole;
}

// In nlohmann is_number_integer is true for unsigned values as well, so the two storages are told
// apart first. A signed value always fits; an unsigned one fits up to 9223372036854775807, and one
// more is an invalid value. A fraction, even 3.0, falls through to the type error.
Read<std::int64_t> read_i64(const Json& v, std::string_view where) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_unsigned()) {
        return shape_error(
            fmt::format("invalid value: integer `{}`, expected a signed 64-bit integer at {}", v.dump(), where));
    }
    return type_error(v, "a signed integer", where);
}

// The first element that fails ends the read, with its index added to the path; no partial list is
// returned.
Read<std::vector<std::string>> read_strings(const Json& v, std::string_view where) {
    return read_sequence<std::string>(v, where, "a sequence of strings", read_string);
}

Read<std::vector<std::uint64_t>> read_u64s(const Json& v, std::string_view where) {
    return read_sequence<std::uint64_t>(v, where, "a sequence of unsigned integers", read_u64);
}

}  // namespace velkora::ai::fields
