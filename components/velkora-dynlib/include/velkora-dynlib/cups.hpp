#pragma once
// The CUPS client library, loaded on its first use. The types and constants are CUPS's own
// headers'.

#include <expected>

#include <cups/cups.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kCupsSoname = "libcups.so.2";

#define VELKORA_CUPS_FUNCTIONS(X) \
    X(cupsServer)                 \
    X(cupsEncryption)             \
    X(cupsLastErrorString)        \
    X(cupsGetDests2)              \
    X(cupsGetNamedDest)           \
    X(cupsFreeDests)              \
    X(cupsGetOption)              \
    X(cupsAddOption)              \
    X(cupsFreeOptions)            \
    X(cupsCopyDestInfo)           \
    X(cupsFreeDestInfo)           \
    X(cupsCreateDestJob)          \
    X(cupsStartDestDocument)      \
    X(cupsWriteRequestData)       \
    X(cupsFinishDestDocument)     \
    X(cupsCancelDestJob)          \
    X(httpConnect2)               \
    X(httpSetTimeout)             \
    X(httpClose)                  \
    X(ippPort)

// The functions of libcups this program calls, each under its own name.
struct CupsLibrary {
    VELKORA_CUPS_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// libcups, loaded by the first call (from any thread); later calls answer the same.
const std::expected<CupsLibrary, LoadError>& cups_library();

}  // namespace velkora::dynlib
