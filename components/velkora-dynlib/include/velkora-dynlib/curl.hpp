#pragma once
// libcurl, loaded on its first use. The types and constants are curl's own headers'.

#include <expected>
#include <memory>

#include <curl/curl.h>

#include "velkora-dynlib/shared_library.hpp"

namespace velkora::dynlib {

inline constexpr std::string_view kCurlSoname = "libcurl.so.4";

#define VELKORA_CURL_FUNCTIONS(X) \
    X(curl_global_init)           \
    X(curl_easy_init)             \
    X(curl_easy_setopt)           \
    X(curl_easy_perform)          \
    X(curl_easy_getinfo)          \
    X(curl_easy_header)           \
    X(curl_easy_strerror)         \
    X(curl_easy_cleanup)          \
    X(curl_multi_init)            \
    X(curl_multi_add_handle)      \
    X(curl_multi_remove_handle)   \
    X(curl_multi_perform)         \
    X(curl_multi_poll)            \
    X(curl_multi_wakeup)          \
    X(curl_multi_info_read)       \
    X(curl_multi_cleanup)         \
    X(curl_slist_append)          \
    X(curl_slist_free_all)        \
    X(curl_url)                   \
    X(curl_url_set)               \
    X(curl_url_get)               \
    X(curl_url_cleanup)           \
    X(curl_free)

// The functions of libcurl this program calls, each under its own name.
struct CurlLibrary {
    VELKORA_CURL_FUNCTIONS(VELKORA_DYNLIB_MEMBER)
};

// libcurl, loaded and globally initialised by the first call (from any thread); every later call
// answers the same table, or the same error when it could not be loaded.
const std::expected<CurlLibrary, LoadError>& curl_library();

// Handles of libcurl that free themselves through the table that made them.
struct CurlEasyFree {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->curl_easy_cleanup(handle); }
};
struct CurlMultiFree {
    const CurlLibrary* curl;
    void operator()(CURLM* handle) const { curl->curl_multi_cleanup(handle); }
};
struct CurlListFree {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

}  // namespace velkora::dynlib
