/*
 * Carries out one HTTP request to a scanner on top of the shared http client. The request and the
 * policy are translated on the way in, and failures are reduced to this module's own error kinds
 * on the way out. Body pieces are passed to the caller's sink as they arrive, and the sink may end
 * the exchange by answering with a text. http_get_text is built on the same path with a sink that
 * collects a body up to a limit.
 */
#include "velkora-work/scanning/http_client.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-http/client.hpp"
#include "velkora-app-base/app_config.hpp"

namespace velkora::scanning {
namespace {

// The scanners' peer: plain http only, never a proxy (scanners are devices of the local
// network), no redirect, one overall time-out per request.
http::Policy scanner_policy(std::chrono::milliseconds timeout) {
    http::Policy policy;
    policy.schemes = http::Schemes::Http;
    policy.proxy = http::Proxy::None;
    policy.user_agent = std::string("Velkora/") + std::string(kProductVersion);
    policy.overall_limit = timeout;
    return policy;
}

http::Request request_of(const HttpRequest& request) {
    http::Request out{request.method, request.url, {}, request.body};
    if (!request.content_type.empty()) out.headers.emplace_back("Content-Type", request.content_type);
    return out;
}

// Whole seconds are shown without a fraction: 30000 ms gives "30" and 1500 ms gives "1.5".
std::string seconds_text(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    return fmt::format("{:.1f}", static_cast<double>(ms) / 1000.0);
}

// A refusal carries the sink's own text when there is one, otherwise the client's. The time-out
// message is built from the limit that was set, and the technical detail is kept only for the
// remaining kinds, which all become NoAnswer.
HttpError error_of(http::HttpError error, std::optional<std::string> refused, std::chrono::milliseconds timeout) {
    switch (error.kind) {
        case http::HttpErrorKind::Stopped: return HttpError{HttpFailure::Stopped, std::move(error.text), {}};
        case http::HttpErrorKind::Refused:
            return HttpError{HttpFailure::Refused, std::move(refused).value_or(error.text), {}};
        case http::HttpErrorKind::TimedOut:
            return HttpError{HttpFailure::TimedOut, fmt::format("нет ответа за {} с", seconds_text(timeout)), {}};
        default: return HttpError{HttpFailure::NoAnswer, std::move(error.text), std::move(error.detail)};
    }
}

}  // namespace

// The division rounds down, so the text is exact only for limits that are whole mebibytes.
std::string body_too_long_text(std::uint64_t limit) {
    return fmt::format("ответ длиннее {} МиБ", limit / (1024 * 1024));
}

std::expected<HttpAnswer, HttpError> http_exchange(const HttpRequest& request, const BodySink& sink,
                                                   std::stop_token stop) {
    long status = 0;
    std::optional<std::string> refused;
    // Both callbacks write to locals of this function: status is kept for the sink's calls, and
    // refused is read once the exchange has failed.
    const http::Sink pieces{[&status](const http::Head& head) { return status = head.status, true; },
                            [&](std::string_view piece) {
                                // Without a sink the body is dropped and the exchange still runs
                                // to its end.
                                if (!sink) return true;
                                refused = sink(status, piece);
                                return !refused;
                            }};
    auto head = http::exchange(scanner_policy(request.timeout), request_of(request), pieces, std::move(stop));
    if (!head) return std::unexpected(error_of(std::move(head.error()), std::move(refused), request.timeout));
    return HttpAnswer{head->status, std::move(head->location)};
}

std::expected<HttpText, HttpError> http_get_text(const std::string& url, std::chrono::milliseconds timeout,
                                                 std::uint64_t limit, std::stop_token stop) {
    HttpText text;
    const BodySink keep = [&text, limit](long status, std::string_view piece) -> std::optional<std::string> {
        // The body of any other status is skipped without an error, so the caller must look at the
        // status before using the text, which is then empty.
        if (status != 200) return std::nullopt;
        // Tested before appending, so the kept text never exceeds the limit; a body of exactly the
        // limit is accepted.
        if (text.body.size() + piece.size() > limit) return body_too_long_text(limit);
        text.body.append(piece);
        return std::nullopt;
    };
    VELKORA_TRY(auto answer, http_exchange(HttpRequest{HttpMethod::Get, url, {}, {}, timeout}, keep, std::move(stop)));
    text.status = answer.status;
    return text;
}

}  // namespace velkora::scanning
