#pragma once
// What the client does with a reply body as it arrives: an error body collected up to 10 MiB, a
// plain reply up to 64 MiB, a stream fed line by line to its reader, a redirect refused.

#include <chrono>
#include <optional>
#include <string>

#include "velkora-ai/chat_stream.hpp"

#include "client/http_transfer.hpp"

namespace velkora::ai {

enum class BodyMode : std::uint8_t { None, Error, Plain, Stream, Redirect };

class ReplySink final : public HttpSink {
public:
    // `stream_reader` is used when the reply is an event stream and it is given; a successful
    // plain body may hold `plain_limit` bytes.
    ReplySink(ChatStreamReader* stream_reader, std::size_t plain_limit)
        : stream_(stream_reader), plain_limit_(plain_limit) {}

    // How long a stream may bring bytes but no data event (only comments or other lines that
    // keep it alive) before its first event and between two, as it may go silent.
    struct EventLimits {
        std::chrono::milliseconds first;
        std::chrono::milliseconds between;
    };

    // A stream that brings no data event within its limit is ended; overdue() then names the
    // limit.
    void end_stream_without_events(EventLimits limits) { event_limits_ = limits; }
    const std::optional<std::chrono::milliseconds>& overdue() const { return overdue_; }

    bool on_head(const HttpHead& head) override;
    bool on_data(std::string_view bytes) override;

    const HttpHead& head() const { return head_; }
    BodyMode mode() const { return mode_; }
    // The collected body; none when it grew beyond its limit.
    const std::optional<std::string>& body() const { return body_; }
    // The stream's error that ended the transfer.
    const std::optional<AiError>& stream_error() const { return stream_error_; }

private:
    // The limit the stream has gone past without a data event, if any; notes a new event.
    std::optional<std::chrono::milliseconds> event_overdue();

    ChatStreamReader* stream_;
    std::size_t plain_limit_;
    HttpHead head_;
    BodyMode mode_ = BodyMode::None;
    std::optional<std::string> body_ = std::string();
    std::size_t limit_ = 0;
    std::optional<AiError> stream_error_;
    std::optional<EventLimits> event_limits_;
    std::optional<std::chrono::milliseconds> overdue_;
    std::chrono::steady_clock::time_point last_event_{};
    std::size_t events_seen_ = 0;
};

// Whether a Content-Type names an event stream: printable ASCII and tabs only, holding
// "event-stream".
bool is_event_stream(const std::optional<std::string>& content_type);

}  // namespace velkora::ai
