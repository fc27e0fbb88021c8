#pragma once
// One HTTP exchange with a model server, its reply body handed to a sink as it arrives.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-ai/client.hpp"

namespace velkora::ai {

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool reply_head_limit = false;  // the reply head must come within the options' limit
    // The first byte of the body must come within this, and then each byte within `idle_limit`
    // of the one before; none: no such limit.
    std::optional<std::chrono::milliseconds> first_byte_limit;
    std::optional<std::chrono::milliseconds> idle_limit;
};

// The status line and headers of the final reply (after any 1xx).
struct HttpHead {
    long status = 0;
    std::optional<std::string> content_type;
};

class HttpSink {
public:
    virtual ~HttpSink() = default;
    // Called once, before the first body bytes (also for an empty body); false ends the transfer.
    virtual bool on_head(const HttpHead& head) = 0;
    // false ends the transfer.
    virtual bool on_data(std::string_view bytes) = 0;
};

enum class TransferEnd : std::uint8_t {
    Complete,     // the reply was read to its end
    SinkEnded,    // the sink ended it
    Failed,       // a transport failure: `failure` holds its texts
    HeadTimeout,  // the reply head did not come in time
    Silent,       // no byte of the body within a limit: `silent_for` holds it
    Stopped,      // the stop was asked
};

// A transport failure: the Russian text for the user and the transport's own words for the log.
struct TransferFailure {
    std::string text;
    std::string detail;
};

struct TransferResult {
    TransferEnd end = TransferEnd::Complete;
    TransferFailure failure;
    // Failed: the server closed the connection before the end of its reply, or said nothing.
    bool closed_by_server = false;
    std::chrono::milliseconds silent_for{0};
};

TransferResult perform_http(const ClientOptions& options, const HttpRequest& request, HttpSink& sink,
                            std::stop_token stop);

}  // namespace velkora::ai
