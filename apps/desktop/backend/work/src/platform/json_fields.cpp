/*
 * Looks up members of a parsed JSON object; a null member is a type error for required_string but
 * counts as absent for present.
 */
#include "json_fields.hpp"

#include <fmt/format.h>

namespace velkora::platform {

JsonError shape_error(std::string text) { return JsonError{JsonErrorKind::Shape, std::move(text)}; }

std::expected<std::string, JsonError> required_string(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::unexpected(shape_error(fmt::format("missing field `{}`", key)));
    // A member that exists with another type gets its own message, so it can be told from a
    // missing one.
    if (!found->is_string()) {
        return std::unexpected(
            shape_error(fmt::format("invalid type: {} for `{}`, expected a string", describe_json(*found), key)));
    }
    return found->get<std::string>();
}

std::expected<std::uint64_t, JsonError> required_unsigned(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::unexpected(shape_error(fmt::format("missing field `{}`", key)));
    // json_unsigned decides which values count as unsigned; a refusal becomes an error describing
    // the value found.
    const auto number = json_unsigned(*found);
    if (!number)
        return std::unexpected(shape_error(fmt::format("invalid value: {} for `{}`", describe_json(*found), key)));
    return *number;
}

// The result points into object, so it must not be used after object is changed or destroyed.
const Json* present(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace velkora::platform
