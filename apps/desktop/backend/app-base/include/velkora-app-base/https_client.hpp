#pragma once
// The updater's HTTPS client, a policy of the program's HTTP client (velkora-http): GET requests
// to https addresses only, with the system's trust store and the proxy of the environment, no
// redirects.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velkora {

struct HttpsOptions {
    // Trust only the certificates of this file instead of the system's store. For tests against
    // a loopback server; a normal run leaves it empty.
    std::optional<std::filesystem::path> ca_file;
    long connect_timeout_seconds = 20;
    long low_speed_bytes = 512;
    long low_speed_seconds = 60;
    // A stop asked for ends the transfer at once, also while the server sends nothing.
    std::stop_token stop{};
};

// Receives the body piece by piece; answering false aborts the transfer.
using BodySink = std::function<bool(std::string_view piece)>;

struct HttpsResponse {
    long status = 0;
    bool aborted_by_sink = false;
    bool stopped = false;
};

// A transfer that failed: the transport's description of it (also for an address that is not https),
// or why libcurl could not be loaded.
struct HttpsError {
    std::string text;    // in Russian, for the user
    std::string detail;  // the HTTP client's own words, for the log
    friend bool operator==(const HttpsError&, const HttpsError&) = default;
};

// GETs `url`. The body goes to `sink`. A transfer stopped by the sink answers aborted_by_sink,
// one ended by the stop token answers stopped; a failed one, the error.
// Callable from any thread; blocks until the transfer ends.
std::expected<HttpsResponse, HttpsError> https_get(const std::string& url, const HttpsOptions& options,
                                                   const BodySink& sink);

}  // namespace velkora
