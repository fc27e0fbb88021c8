#pragma once
// The plain-HTTP client of the scanner exchanges, a policy of the program's HTTP client
// (velkora-http): "http://" addresses only, no redirects, no proxy (scanners are devices of the
// local network), an overall time-out per request, bodies handed out piece by piece, and a stop
// token that ends a transfer at once.
// Every status comes back as an answer; only a failed exchange is an error.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "velkora-http/request.hpp"

namespace velkora::scanning {

using HttpMethod = http::Method;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string body;          // sent with POST
    std::string content_type;  // the "Content-Type" of the body, when not empty
    // The whole exchange, from resolving the name to the end of the answer's body.
    std::chrono::milliseconds timeout{8000};
};

struct HttpAnswer {
    long status = 0;
    // The "Location" header of the answer, when it has one.
    std::optional<std::string> location;
};

enum class HttpFailure : std::uint8_t {
    NoAnswer,  // no connection, a broken answer, a body cut off
    TimedOut,  // the overall time-out passed
    Refused,   // the body sink refused a piece (too long, not writable)
    Stopped,   // the stop token asked for the end
};

struct HttpError {
    HttpFailure failure = HttpFailure::NoAnswer;
    // The client's description: "нет ответа за 8 с", the transport's failure in Russian
    // (dynlib::curl_failure), or the sink's reason.
    std::string text;
    std::string detail;  // the transport's own words, for the log
};

// Receives the answer's body piece by piece with the answer's status. Answering a text refuses
// the piece and ends the transfer with HttpFailure::Refused and that text.
using BodySink = std::function<std::optional<std::string>(long status, std::string_view piece)>;

// Runs one exchange. Without a sink the body is read and dropped. Callable from any thread.
std::expected<HttpAnswer, HttpError> http_exchange(const HttpRequest& request, const BodySink& sink,
                                                   std::stop_token stop);

// A GET whose body, at most `limit` bytes, is kept as text (the body of an answer other than
// 200 is dropped). A longer body fails with HttpFailure::Refused, "ответ длиннее {} МиБ".
struct HttpText {
    long status = 0;
    std::string body;
};
std::expected<HttpText, HttpError> http_get_text(const std::string& url, std::chrono::milliseconds timeout,
                                                 std::uint64_t limit, std::stop_token stop);

// "ответ длиннее {} МиБ" with the limit in whole MiB.
std::string body_too_long_text(std::uint64_t limit);

}  // namespace velkora::scanning
