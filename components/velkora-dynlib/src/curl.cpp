/*
 * Binds libcurl with its own loader instead of the shared defining macro, because curl_global_init
 * has to succeed before the table is handed out.
 */
#include "velkora-dynlib/curl.hpp"

#include "velkora-expected/try.hpp"

namespace velkora::dynlib {
namespace {

std::expected<CurlLibrary, LoadError> load_curl() {
    VELKORA_TRY(auto library, SharedLibrary::open(kCurlSoname));
    CurlLibrary table;
    // Binding comes first, since the start-up call and its error text both go through the table.
    VELKORA_CURL_FUNCTIONS(VELKORA_DYNLIB_BIND)
    if (const CURLcode started = table.curl_global_init(CURL_GLOBAL_DEFAULT); started != CURLE_OK) {
        return std::unexpected(
            LoadError{LoadError::Kind::StartFailed, library.name(), table.curl_easy_strerror(started)});
    }
    return table;
}

}  // namespace

const std::expected<CurlLibrary, LoadError>& curl_library() {
    static const std::expected<CurlLibrary, LoadError> loaded = load_curl();
    return loaded;
}

}  // namespace velkora::dynlib
