#pragma once
// FreeXL, the reader of XLS workbooks, loaded on its first use. The types and constants are
// FreeXL's own header's.

#include <expected>

#include <freexl.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kFreexlSoname = "libfreexl.so.1";

#define VELKORA_FREEXL_FUNCTIONS(X)   \
    X(freexl_open)                    \
    X(freexl_close)                   \
    X(freexl_get_info)                \
    X(freexl_get_worksheet_name)      \
    X(freexl_select_active_worksheet) \
    X(freexl_worksheet_dimensions)    \
    X(freexl_get_cell_value)

// The functions of FreeXL this program calls, each under its own name.
struct FreexlLibrary {
    VELKORA_FREEXL_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// FreeXL, loaded by the first call (from any thread); later calls answer the same.
const std::expected<FreexlLibrary, LoadError>& freexl_library();

}  // namespace velkora::dynlib
