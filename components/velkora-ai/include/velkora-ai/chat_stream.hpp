#pragma once
// The reader of a streamed reply (server-sent events): fed the body's bytes in any split, it
// reads line by line, hands each piece of answer text to the caller at once, assembles the tool
// calls from their fragments and keeps the finish reason and the token usage.

#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/client.hpp"
#include "velkora-ai/error.hpp"

namespace velkora::ai {

// A line or the answer text beyond this end the stream; a call's name and arguments keep to the
// limits of ToolCallLimits, past which the call is refused and the stream goes on.
inline constexpr std::size_t kStreamPartLimit = 64 * 1024 * 1024;
// A fragment index at or beyond this counts as one without index.
inline constexpr std::uint64_t kToolIndexLimit = 1024;

class ChatStreamReader {
public:
    ChatStreamReader(OnDelta on_delta, std::stop_token stop);

    // Reads the complete lines of the bytes. An error ends the stream (Stopped, an error event,
    // bytes that are not UTF-8, a part too large, a bad event: one that escapes half of a
    // surrogate pair, or a delta whose content is neither text nor null); once the end mark
    // "[DONE]" is read, finished() is true and further bytes are ignored.
    std::expected<void, AiError> feed(std::string_view bytes);

    // The end of the body: the last line, also without a line break, then the reply.
    std::expected<ChatReply, AiError> finish();

    bool finished() const { return done_; }
    // How many data events have been read: what counts as the stream's progress (comments and
    // other lines keep a connection alive, but bring nothing).
    std::size_t data_events() const { return data_events_; }
    // The answer text read so far.
    const std::string& content() const { return content_; }

private:
    struct Slot {
        std::string id;
        std::string name;
        std::string arguments;
        bool refused = false;  // past the limits: the fragments that follow are not kept
    };

    std::expected<void, AiError> read_line(std::string_view line);
    std::expected<void, AiError> read_event(const nlohmann::json& event);
    std::expected<void, AiError> apply_fragment(const nlohmann::json& fragment);
    ChatReply reply() const;

    OnDelta on_delta_;
    std::stop_token stop_;
    std::string pending_;  // bytes after the last line break
    bool done_ = false;
    std::size_t data_events_ = 0;
    std::string content_;
    std::vector<Slot> slots_;
    ToolCallLimits call_limits_;
    std::optional<std::string> finish_reason_;
    std::uint64_t prompt_tokens_ = 0;
    std::uint64_t completion_tokens_ = 0;
};

}  // namespace velkora::ai
