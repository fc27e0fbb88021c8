#pragma once
// How the client speaks to one kind of peer. Each caller keeps its peer's rules as one value of
// this type; everything not named here is the same for every peer: certificates and host names
// verified, no redirect followed (a 3xx reply is a reply), no "Expect: 100-continue" round trip,
// no signals.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkora::http {

enum class Schemes : std::uint8_t { Https, Http, HttpOrHttps };

enum class Proxy : std::uint8_t {
    // The proxy the environment names, as libcurl reads it ("ALL_PROXY", "HTTPS_PROXY",
    // "http_proxy", "NO_PROXY"), and the upper-case "HTTP_PROXY" for http addresses too.
    FromEnvironment,
    // Never a proxy: for devices of the local network.
    None,
};

// The transfer fails when fewer than `bytes` a second arrive during `during`.
struct LowSpeed {
    long bytes = 0;
    std::chrono::seconds during{0};
};

struct Policy {
    Schemes schemes = Schemes::Https;
    Proxy proxy = Proxy::FromEnvironment;
    // Trust only the certificates of this file instead of the system's store: for tests against
    // a loopback server; a normal run leaves it empty.
    std::optional<std::filesystem::path> ca_file;
    std::string user_agent;  // empty: no "User-Agent"
    std::optional<std::chrono::milliseconds> connect_limit;
    // The whole exchange, from resolving the name to the end of the body.
    std::optional<std::chrono::milliseconds> overall_limit;
    std::optional<LowSpeed> low_speed;
    // The final reply head must come within this of the start.
    std::optional<std::chrono::milliseconds> head_limit;
    // The first byte of the body must come within this of the start, and then each byte
    // within `idle_limit` of the one before.
    std::optional<std::chrono::milliseconds> first_byte_limit;
    std::optional<std::chrono::milliseconds> idle_limit;
};

}  // namespace velkora::http
