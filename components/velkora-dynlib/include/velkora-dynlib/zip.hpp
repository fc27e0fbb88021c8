#pragma once
// libzip, loaded on its first use (with the libraries it stands on, libcrypto among them). The
// types and constants are libzip's own header's.

#include <expected>

#include <zip.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kZipSoname = "libzip.so.4";

#define VELKORA_ZIP_FUNCTIONS(X) \
    X(zip_error_init)            \
    X(zip_error_init_with_code)  \
    X(zip_error_fini)            \
    X(zip_error_code_zip)        \
    X(zip_error_strerror)        \
    X(zip_source_buffer_create)  \
    X(zip_source_free)           \
    X(zip_open_from_source)      \
    X(zip_discard)               \
    X(zip_name_locate)           \
    X(zip_stat_init)             \
    X(zip_stat_index)            \
    X(zip_fopen_index)           \
    X(zip_fread)                 \
    X(zip_fclose)                \
    X(zip_file_get_error)

// The functions of libzip this program calls, each under its own name.
struct ZipLibrary {
    VELKORA_ZIP_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// libzip, loaded by the first call (from any thread); later calls answer the same.
const std::expected<ZipLibrary, LoadError>& zip_library();

}  // namespace velkora::dynlib
