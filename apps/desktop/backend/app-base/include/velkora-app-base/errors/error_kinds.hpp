#pragma once
// The error kinds as data: each kind of error_kinds.def with its stable code and its text, for
// `velkora-cmd --describe` and whoever names kinds by code.

#include <span>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// A kind as --describe publishes it: its name in the enumeration, its code and its text with
// "{}" for each of its values.
struct ErrorKindEntry {
    std::string_view name;
    std::string_view code;
    std::string_view text;
};

// Every kind of error_kinds.def, in its order, which is the enumeration's.
std::span<const ErrorKindEntry> error_kinds();

// The kind's stable code, such as "password_required".
std::string_view error_code(ErrorKind kind);

}  // namespace velkora
