// Fields of the platform's JSON answers and of the stored tokens, read with a shape error that
// names the field.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"

namespace velkora::platform {

JsonError shape_error(std::string text);

// The text member `key`; missing or of another type: a shape error.
std::expected<std::string, JsonError> required_string(const Json& object, std::string_view key);

// The unsigned whole number member `key`; missing or of another value: a shape error.
std::expected<std::uint64_t, JsonError> required_unsigned(const Json& object, std::string_view key);

// The member `key` unless it is missing or null.
const Json* present(const Json& object, std::string_view key);

}  // namespace velkora::platform
