#pragma once
// The client of the platform's account API: JSON requests to the configured https base, and the
// one error of every account operation. No redirect is followed, no other scheme is spoken, and
// no text of an error carries a token.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-work/platform/config.hpp"

namespace velkora::platform {

struct PlatformError {
    enum class Kind : std::uint8_t { Connection, Api };
    Kind kind = Kind::Connection;
    std::string code;     // Api: the platform's code
    std::string message;  // Connection: the cause; Api: the platform's message
    std::string detail;   // Connection: the transport's own words, for the log

    static PlatformError connection(std::string cause, std::string detail = {}) {
        return {Kind::Connection, {}, std::move(cause), std::move(detail)};
    }
    static PlatformError api(std::string code, std::string message) {
        return {Kind::Api, std::move(code), std::move(message), {}};
    }
    bool is_api(std::string_view wanted) const { return kind == Kind::Api && code == wanted; }

    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

inline constexpr std::chrono::seconds kPlatformConnectLimit{15};
inline constexpr std::chrono::seconds kPlatformRequestLimit{40};
inline constexpr std::size_t kPlatformBodyLimit = 10 * 1024 * 1024;

struct PlatformClient {
    std::string base;  // without trailing "/"
    std::optional<std::filesystem::path> ca_file;
};

// A client of the base address (trailing "/" removed) and the config's roots.
PlatformClient platform_http_agent(const PlatformConfig& config);

// One request: GET when `method` is exactly "GET", else POST; "Accept: application/json", the
// bearer token when given, a POST body as compact JSON. The answer body (at most 10 MiB, else
// counted as empty) trimmed of white space: empty is JSON null, other text must be JSON
// ("ответ {status} не JSON"). A status outside 200..299 is Api with the body's "code" (else
// "HTTP_ERROR") and "message" (else "Платформа ответила {status}").
std::expected<Json, PlatformError> platform_request(const PlatformClient& client, std::string_view method,
                                                    std::string_view path, const std::optional<std::string>& bearer,
                                                    const std::optional<Json>& body);

}  // namespace velkora::platform
