#include "velkora-app-base/https_client.hpp"

#include "velkora-http/client.hpp"
#include "velkora-app-base/app_config.hpp"

namespace velkora {
namespace {

// The updater's peer: https only with the system's roots (or the test's), the proxy of the
// environment, 20 s to connect, and a transfer slower than 512 bytes a second for a minute fails.
http::Policy update_policy(const HttpsOptions& options) {
    http::Policy policy;
    policy.schemes = http::Schemes::Https;
    policy.proxy = http::Proxy::FromEnvironment;
    policy.ca_file = options.ca_file;
    policy.user_agent = std::string("Velkora/") + std::string(kProductVersion);
    policy.connect_limit = std::chrono::seconds(options.connect_timeout_seconds);
    policy.low_speed = http::LowSpeed{options.low_speed_bytes, std::chrono::seconds(options.low_speed_seconds)};
    return policy;
}

}  // namespace

std::expected<HttpsResponse, HttpsError> https_get(const std::string& url, const HttpsOptions& options,
                                                   const BodySink& sink) {
    const http::Sink body{{}, [&sink](std::string_view piece) { return sink(piece); }};
    auto head = http::exchange(update_policy(options), http::Request{http::Method::Get, url, {}, {}}, body,
                               options.stop);
    if (head) return HttpsResponse{head->status, false, false};
    http::HttpError& error = head.error();
    switch (error.kind) {
        case http::HttpErrorKind::Stopped: return HttpsResponse{error.status, false, true};
        case http::HttpErrorKind::Refused: return HttpsResponse{error.status, true, false};
        default: return std::unexpected(HttpsError{std::move(error.text), std::move(error.detail)});
    }
}

}  // namespace velkora
