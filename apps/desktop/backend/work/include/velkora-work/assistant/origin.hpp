#pragma once
// Whether two server addresses reach the same origin: scheme, host and port as libcurl's URL
// parser reads them (a missing port is the scheme's own). A key and a consent belong to an
// origin: they follow a profile only while its address keeps it.

#include <string_view>

namespace velkora {

// Two addresses that do not parse are the same only when their texts are equal.
bool same_origin(std::string_view a, std::string_view b);

// Whether the address names this computer: its host is "localhost", "127.0.0.1" or "::1" (any
// port). An address with user information, or one that does not parse, never does.
bool is_this_computer(std::string_view address);

}  // namespace velkora
