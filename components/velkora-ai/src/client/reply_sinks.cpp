/*
 * Chooses from a reply's head what happens to its body, then takes the body piece by piece.
 * on_head() sets the mode and limit that on_data() works by, so it must come first. A false from
 * either ends the transfer, and the sink's fields then tell why.
 */
#include "client/reply_sinks.hpp"

#include <algorithm>

namespace velkora::ai {

bool is_event_stream(const std::optional<std::string>& content_type) {
    if (!content_type) return false;
    const bool printable = std::all_of(content_type->begin(), content_type->end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 32 && b <= 126);
    });
    // The search minds case: "text/event-stream; charset=utf-8" matches, "Text/Event-Stream" does
    // not.
    return printable && content_type->find("event-stream") != std::string::npos;
}

bool ReplySink::on_head(const HttpHead& head) {
    head_ = head;
    if (head.status >= 400) {
        mode_ = BodyMode::Error;
        limit_ = kErrorBodyLimit;
    } else if (head.status >= 300) {
        mode_ = BodyMode::Redirect;
        return false;
    } else if (stream_ != nullptr && is_event_stream(head.content_type)) {
        mode_ = BodyMode::Stream;
        // The wait for the first event is counted from the head.
        last_event_ = std::chrono::steady_clock::now();
    } else {
        mode_ = BodyMode::Plain;
        limit_ = plain_limit_;
    }
    return true;
}

// Runs only when bytes arrive, so complete silence is left to the transfer's own limits.
std::optional<std::chrono::milliseconds> ReplySink::event_overdue() {
    const auto now = std::chrono::steady_clock::now();
    if (stream_->data_events() != events_seen_) {
        events_seen_ = stream_->data_events();
        last_event_ = now;
        return std::nullopt;
    }
    if (!event_limits_) return std::nullopt;
    const std::chrono::milliseconds limit = events_seen_ == 0 ? event_limits_->first : event_limits_->between;
    if (now - last_event_ <= limit) return std::nullopt;
    return limit;
}

bool ReplySink::on_data(std::string_view bytes) {
    if (mode_ == BodyMode::Stream) {
        // Fed before the overdue check, so an event completed by these bytes restarts the clock.
        auto fed = stream_->feed(bytes);
        if (!fed) {
            stream_error_ = std::move(fed.error());
            return false;
        }
        if (overdue_ = event_overdue(); overdue_) return false;
        return !stream_->finished();  // lines after the end mark are not read
    }
    if (!body_) return false;
    if (body_->size() + bytes.size() > limit_) {
        // Emptied rather than cut short, so that a partial body is not taken for a whole one.
        body_.reset();
        return false;
    }
    body_->append(bytes);
    return true;
}

}  // namespace velkora::ai
