/*
 * Turns one JSON argument into the typed ArgValue that a command handler reads, and gives handlers
 * typed lookups by key. read_argument picks a reader by ArgType; a reader yields its own C++ type
 * or a Shape error, and wrap or read_array lifts that into an ArgValue. An optional argument that
 * is omitted or null becomes an empty ArgValue, which the optional accessors recognise as
 * std::monostate. The accessors of Arguments depend on specs_ and values_ having the same order,
 * since a key's index in one selects the value in the other.
 */
#include <limits>

#include <fmt/format.h>

#include "velkora-app/commands/command.hpp"

namespace velkora {
namespace {

// A value that the argument's type refuses.
std::unexpected<JsonError> shape(std::string text) {
    return std::unexpected<JsonError>(JsonError{JsonErrorKind::Shape, std::move(text)});
}

// For a value of the wrong JSON type; a value of the right type but outside the range gets an
// "invalid value" text that quotes it instead.
std::unexpected<JsonError> mismatch(const Json& value, std::string_view expected) {
    return shape(fmt::format("invalid type: {}, expected {}", describe_json(value), expected));
}

// A whole number without fraction or exponent; the reader keeps "3.0" and "3e0" as floating
// point, so they never count as integers.
std::expected<std::uint64_t, JsonError> read_unsigned(const Json& v) {
    if (auto n = json_unsigned(v)) return *n;
    // An integer that json_unsigned did not take, such as -1, is reported as a bad value rather
    // than as a wrong type.
    if (v.is_number_integer()) {
        return shape(fmt::format("invalid value: integer `{}`, expected u64", v.get<std::int64_t>()));
    }
    return mismatch(v, "u64");
}

std::expected<std::int64_t, JsonError> read_signed(const Json& v) {
    // is_number_integer is also true for numbers stored as unsigned, so the second test leaves
    // those to the range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // Compared as unsigned, so the cast cannot change the value: 9223372036854775807 passes
        // and 9223372036854775808 is refused.
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(n);
        }
        return shape(fmt::format("invalid value: integer `{}`, expected i64", n));
    }
    return mismatch(v, "i64");
}

// All or nothing: the first refused element ends the reading with its error, and an empty array
// gives an empty vector.
template <class T, class Read>
std::expected<ArgValue, JsonError> read_array(const Json& v, std::string_view what, Read read) {
    if (!v.is_array()) return mismatch(v, fmt::format("a sequence of {}", what));
    std::vector<T> out;
    out.reserve(v.size());
    for (const Json& element : v) {
        auto item = read(element);
        if (!item) return std::unexpected<JsonError>(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return ArgValue(std::move(out));
}

std::expected<std::string, JsonError> read_text(const Json& v) {
    if (!v.is_string()) return mismatch(v, "a string");
    return v.get<std::string>();
}

std::expected<Area, JsonError> read_area(const Json& v) {
    if (!v.is_array()) return mismatch(v, "an array of four numbers");
    // Checked before the loop because indexing a const array past its end is undefined. Three
    // numbers give "invalid length 3, expected an array of four numbers".
    if (v.size() != 4) {
        return shape(fmt::format("invalid length {}, expected an array of four numbers", v.size()));
    }
    Area area{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number()) return mismatch(v[i], "a number");
        area[i] = v[i].get<double>();
    }
    return area;
}

std::expected<Json, JsonError> read_object(const Json& v) {
    if (!v.is_object()) return mismatch(v, "a map");
    return v;
}

// One value that is not a string refuses the whole map; the error describes that value but does
// not name its key.
std::expected<ArgValue, JsonError> read_string_map(const Json& v) {
    if (!v.is_object()) return mismatch(v, "a map");
    StringMap out;
    for (const auto& [key, element] : v.items()) {
        if (!element.is_string()) return mismatch(element, "a string");
        out[key] = element.get<std::string>();
    }
    return ArgValue(std::move(out));
}

template <class T>
std::expected<ArgValue, JsonError> wrap(std::expected<T, JsonError> read) {
    if (!read) return std::unexpected<JsonError>(std::move(read.error()));
    return ArgValue(std::move(*read));
}

}  // namespace

// A type listed here may come without a value; read_argument then returns before it dereferences
// the pointer.
bool is_optional(ArgType type) {
    return type == ArgType::OptionalString || type == ArgType::OptionalInteger || type == ArgType::OptionalBoolean ||
           type == ArgType::OptionalStyle;
}

// For a type that is not optional, `value` must not be a null pointer: the caller settles a
// missing key first.
std::expected<ArgValue, JsonError> read_argument(ArgType type, const Json* value) {
    if (is_optional(type) && (value == nullptr || value->is_null())) return ArgValue();
    const Json& v = *value;
    switch (type) {
        case ArgType::Integer:
        case ArgType::OptionalInteger: return wrap(read_unsigned(v));
        case ArgType::SignedInteger: return wrap(read_signed(v));
        case ArgType::Boolean:
        case ArgType::OptionalBoolean:
            if (!v.is_boolean()) return mismatch(v, "a boolean");
            return ArgValue(v.get<bool>());
        case ArgType::String:
        case ArgType::OptionalString: return wrap(read_text(v));
        case ArgType::IntegerArray: return read_array<std::uint64_t>(v, "u64", read_unsigned);
        case ArgType::StringArray: return read_array<std::string>(v, "strings", read_text);
        case ArgType::Object:
        case ArgType::Record: return wrap(read_object(v));
        case ArgType::RecordArray: {
            if (!v.is_array()) return mismatch(v, "a sequence of maps");
            for (const Json& element : v) {
                if (auto ok = read_object(element); !ok) return std::unexpected<JsonError>(std::move(ok.error()));
            }
            // The elements were only checked; the array is passed on as one Json value, not as a
            // vector of records.
            return ArgValue(v);
        }
        case ArgType::OptionalStyle: return wrap(read_text_style(v));
        case ArgType::Areas: return read_array<Area>(v, "areas", read_area);
        case ArgType::UpdateInfo: return wrap(read_update_info(v));
        case ArgType::Profile: {
            auto profile = parse_profile(v);
            if (!profile) return std::unexpected<JsonError>(std::move(profile.error()));
            return ArgValue(std::move(*profile));
        }
        case ArgType::Settings: {
            auto settings = ai::parse_settings_value(v);
            if (!settings) return std::unexpected<JsonError>(std::move(settings.error()));
            return ArgValue(std::move(*settings));
        }
        case ArgType::StringMap: return read_string_map(v);
        case ArgType::ScanParams: {
            auto params = scanning::read_scan_params(v);
            if (!params) return std::unexpected<JsonError>(std::move(params.error()));
            return ArgValue(std::move(*params));
        }
    }
    // Reached by a type without a case above. The switch has no default label, so a compiler can
    // warn when a new ArgType is left out.
    return shape("unknown argument type");
}

// Omitted and null look the same to the caller. An argument declared with another type makes
// std::get throw std::bad_variant_access.
std::optional<std::string> Arguments::optional_string(std::string_view key) const {
    const ArgValue& v = value(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::string>(v);
}

// An omitted argument reads as false, so a handler cannot tell it from an explicit false.
bool Arguments::optional_boolean(std::string_view key) const {
    const ArgValue& v = value(key);
    return !std::holds_alternative<std::monostate>(v) && std::get<bool>(v);
}

std::optional<std::uint64_t> Arguments::optional_integer(std::string_view key) const {
    const ArgValue& v = value(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::uint64_t>(v);
}

std::optional<TextStyle> Arguments::style(std::string_view key) const {
    const ArgValue& v = value(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<TextStyle>(v);
}

const ArgValue& Arguments::value(std::string_view key) const {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].key == key) return values_.at(i);
    }
    // A key that the command did not declare is a programming error, raised as the same exception
    // as reading a value under the wrong type.
    throw std::bad_variant_access();
}

}  // namespace velkora
