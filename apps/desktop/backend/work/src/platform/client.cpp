// The account API's client, a policy of the program's HTTP client: https only, no redirect, the
// two time-outs, the proxy of the environment.

#include "velkora-work/platform/client.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-http/client.hpp"
#include "velkora-text/text.hpp"

namespace velkora::platform {
namespace {

http::Policy platform_policy(const PlatformClient& client) {
    http::Policy policy;
    policy.schemes = http::Schemes::Https;
    policy.proxy = http::Proxy::FromEnvironment;
    policy.ca_file = client.ca_file;
    policy.connect_limit = kPlatformConnectLimit;
    policy.overall_limit = kPlatformRequestLimit;
    return policy;
}

// A header value with a control character would end its line early and begin another.
bool header_safe(std::string_view value) {
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// A null body means that none is sent, which differs from an empty one: the pointer decides the
// Content-Type.
http::Request request_of(bool get, const std::string& url, const std::optional<std::string>& bearer,
                         const std::string* body) {
    http::Request request{
        get ? http::Method::Get : http::Method::Post, url, {}, body != nullptr ? *body : std::string()};
    request.headers.emplace_back("Accept", "application/json");
    if (bearer) request.headers.emplace_back("Authorization", "Bearer " + *bearer);
    // Without a body no content type: the empty header keeps libcurl from adding its form type.
    request.headers.emplace_back("Content-Type", body ? "application/json; charset=utf-8" : "");
    return request;
}

// The result of a request that got as far as a status; a failure before that is a PlatformError
// instead.
struct Exchange {
    long status = 0;
    std::string body;  // empty when it could not be read
};

std::expected<Exchange, PlatformError> exchange(const PlatformClient& client, bool get, const std::string& url,
                                                const std::optional<std::string>& bearer, const std::string* body) {
    // Checked before anything is sent; a refused key is reported as a connection error.
    if (bearer && !header_safe(*bearer)) {
        return std::unexpected(PlatformError::connection("ключ доступа содержит недопустимые символы"));
    }
    std::string received;
    bool overflowed = false;
    const http::Sink keep{{}, [&](std::string_view piece) {
                              // Tested before appending, so received never grows past
                              // kPlatformBodyLimit.
                              if (received.size() + piece.size() > kPlatformBodyLimit) {
                                  overflowed = true;
                                  return false;  // ends the transfer; the status is kept
                              }
                              received.append(piece);
                              return true;
                          }};
    auto head = http::exchange(platform_policy(client), request_of(get, url, bearer, body), keep);
    // Status 0 means that no answer arrived. With a status, a failed transfer goes on below, so
    // the caller still learns what the platform replied.
    if (!head && head.error().status == 0) {
        http::HttpError& error = head.error();
        if (error.kind == http::HttpErrorKind::NotStarted)
            return std::unexpected(PlatformError::connection("libcurl не запускается"));
        return std::unexpected(PlatformError::connection(std::move(error.text), std::move(error.detail)));
    }
    // A body that was cut off, too long or not UTF-8 counts as empty.
    const bool readable = head && !overflowed && text::is_valid_utf8(received);
    // A 401 whose body is too long becomes status 401 with an empty body, which platform_request
    // reports under the code HTTP_ERROR.
    return Exchange{head ? head->status : head.error().status, readable ? std::move(received) : std::string()};
}

// Returns null for a value that is no object, such as the null standing for an empty body. The
// pointer leads into value and is valid as long as that lives.
const Json* string_member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

// Request paths begin with a slash, so the base must not end in one.
PlatformClient platform_http_agent(const PlatformConfig& config) {
    std::string base = config.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return PlatformClient{std::move(base), config.ca_file};
}

// Any method other than GET is sent as POST, and a body given with GET is left out.
std::expected<Json, PlatformError> platform_request(const PlatformClient& client, std::string_view method,
                                                    std::string_view path, const std::optional<std::string>& bearer,
                                                    const std::optional<Json>& body) {
    const bool get = method == "GET";
    const std::string text = body && !get ? dump_json(*body) : std::string();
    VELKORA_TRY(auto answer,
                exchange(client, get, client.base + std::string(path), bearer, body && !get ? &text : nullptr));

    const std::string_view trimmed = text::trim_white_space(answer.body);
    // Stays null for an empty body, so a 204 answer succeeds with a null value.
    Json value = nullptr;
    if (!trimmed.empty()) {
        auto parsed = parse_json(trimmed);
        // Comes before the status check: an HTML page sent with status 502 is therefore a
        // connection error, not an API error.
        if (!parsed) return std::unexpected(PlatformError::connection(fmt::format("ответ {} не JSON", answer.status)));
        value = std::move(*parsed);
    }
    if (answer.status >= 200 && answer.status <= 299) return value;
    const Json* code = string_member(value, "code");
    const Json* message = string_member(value, "message");
    // The platform's own code and message are used where they are strings. A 503 with an empty
    // body gives HTTP_ERROR and a message naming 503.
    return std::unexpected(PlatformError::api(
        code ? code->get<std::string>() : std::string("HTTP_ERROR"),
        message ? message->get<std::string>() : fmt::format("Платформа ответила {}", answer.status)));
}

}  // namespace velkora::platform
