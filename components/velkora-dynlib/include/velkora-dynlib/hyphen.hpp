#pragma once
// libhyphen, the reader of hyphenation patterns, loaded on its first use. The types are
// libhyphen's own header's.

#include <expected>

#include <hyphen.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kHyphenSoname = "libhyphen.so.0";

#define VELKORA_HYPHEN_FUNCTIONS(X) \
    X(hnj_hyphen_load)              \
    X(hnj_hyphen_free)              \
    X(hnj_hyphen_hyphenate2)

// The functions of libhyphen this program calls, each under its own name.
struct HyphenLibrary {
    VELKORA_HYPHEN_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// libhyphen, loaded by the first call (from any thread); later calls answer the same.
const std::expected<HyphenLibrary, LoadError>& hyphen_library();

}  // namespace velkora::dynlib
