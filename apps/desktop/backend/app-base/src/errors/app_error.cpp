/*
 * Holds one table of error kinds, generated from error_kinds.def, and looks up a kind's code and
 * text template in it. The numeric value of an ErrorKind is the index, unchecked, so the
 * enumerators must keep the order of the entries.
 */
#include "velkora-app-base/errors/app_error.hpp"

#include <array>

#include "velkora-app-base/errors/error_kinds.hpp"

namespace velkora {
namespace {

constexpr std::array<ErrorKindEntry, kErrorKindCount> kKinds = {{
#define VELKORA_ERROR_KIND(name, code, text) {#name, code, text},
#include "velkora-app-base/errors/error_kinds.def"
#undef VELKORA_ERROR_KIND
}};

constexpr bool codes_are_unique() {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        for (std::size_t j = i + 1; j < kKinds.size(); ++j) {
            if (kKinds[i].code == kKinds[j].code) return false;
        }
    }
    return true;
}
// A repeated code stops the build, so a code identifies one kind.
static_assert(codes_are_unique(), "two kinds of error_kinds.def share a code");

}  // namespace

std::span<const ErrorKindEntry> error_kinds() { return kKinds; }

std::string_view error_code(ErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)].code; }

std::string_view error_template(ErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)].text; }

}  // namespace velkora
