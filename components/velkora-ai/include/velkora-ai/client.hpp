#pragma once
// The chat-completions client: one request to the OpenAI-compatible server of a profile, read
// as one JSON document or as server-sent events, with the adaptation to parameters a server
// rejects; and the small GET questions (model lists, the platform's models and balance).
//
// Every request has its own libcurl handle: http and https only, no redirect followed (a 3xx is
// a BadResponse), TLS verified against the system's trusted roots, the proxy from the
// environment. The profile's key and extra headers go to the profile's own address only. No
// error text carries the profile's key.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkora-ai/error.hpp"
#include "velkora-ai/profile.hpp"

namespace velkora::ai {

// One tool call keeps at most kToolNameLimit bytes of its name and kToolArgumentsLimit bytes of
// its arguments, and the calls of one reply kReplyArgumentsLimit bytes of arguments together. A
// call past them is refused: its arguments are not kept, and it is answered with a short error
// instead of being run.
inline constexpr std::size_t kToolNameLimit = 128;
inline constexpr std::size_t kToolArgumentsLimit = 256 * 1024;
inline constexpr std::size_t kReplyArgumentsLimit = 4 * 1024 * 1024;

struct ToolCall {
    std::string id;
    std::string name;
    std::string arguments;  // the JSON text the server sent; "{}" for a refused call
    bool refused = false;

    friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// Keeps the calls of a reply within the limits, in order: a call past them is refused.
class ToolCallLimits {
public:
    // Whether a call may keep a name of `name_bytes` and arguments of `argument_bytes`, of which
    // `added_bytes` are new; the new ones count toward the reply's.
    bool admit(std::size_t name_bytes, std::size_t argument_bytes, std::size_t added_bytes);

private:
    std::size_t arguments_ = 0;
};

struct ChatReply {
    std::string content;
    std::vector<ToolCall> tool_calls;
    std::optional<std::string> finish_reason;
    std::uint64_t prompt_tokens = 0;
    std::uint64_t completion_tokens = 0;
    std::vector<std::string> adaptations;  // notes of the parameter adaptations of this call

    friend bool operator==(const ChatReply&, const ChatReply&) = default;
};

// Receives each piece of answer text as it arrives.
using OnDelta = std::function<void(std::string_view piece)>;

struct PlatformModel {
    std::string id;
    std::optional<std::uint32_t> context_window;
    std::optional<std::uint32_t> max_output;
    bool vision = false;
    bool tools = false;
    bool is_default = false;

    friend bool operator==(const PlatformModel&, const PlatformModel&) = default;
};

struct PlatformBalance {
    double balance = 0.0;
    std::string currency;

    friend bool operator==(const PlatformBalance&, const PlatformBalance&) = default;
};

// The parameters adaptation may drop, in the order that decides which one goes first.
inline constexpr std::array<std::string_view, 5> kDroppableParams = {"temperature", "top_p", "reasoning_effort",
                                                                     "stream_options", "parallel_tool_calls"};

inline constexpr int kMaxChatAttempts = 5;
// The most bytes of one request's body; a request past it is not sent (TooLarge).
inline constexpr std::size_t kRequestBodyLimit = 32 * 1024 * 1024;
inline constexpr std::uint64_t kFirstTokenSeconds = 25;
inline constexpr std::size_t kErrorBodyLimit = 10 * 1024 * 1024;
inline constexpr std::size_t kPlainReplyLimit = 64 * 1024 * 1024;

// How long a chat request waits for the first byte of the answer's body: a streamed answer's
// first event (a model may think a while before it), a plain answer whole; and how long a
// streamed answer may then go without a data event (keep-alive comments do not count). Past
// either the request ends with NoAnswer, whatever the profile.
inline constexpr std::chrono::seconds kStreamFirstByteLimit{180};
inline constexpr std::chrono::seconds kPlainFirstByteLimit{300};
inline constexpr std::chrono::seconds kStreamIdleLimit{120};

struct ClientOptions {
    std::chrono::milliseconds connect_limit{20'000};
    std::chrono::milliseconds overall_limit{600'000};
    // For the reply head of a streamed request to the maker's platform.
    std::chrono::milliseconds reply_head_limit{kFirstTokenSeconds * 1000};
    std::chrono::milliseconds stream_first_byte_limit{kStreamFirstByteLimit};
    std::chrono::milliseconds plain_first_byte_limit{kPlainFirstByteLimit};
    std::chrono::milliseconds stream_idle_limit{kStreamIdleLimit};
    // Tests only: a PEM file of the roots to trust instead of the system's.
    std::string test_ca_file{};
};

class AiClient {
public:
    explicit AiClient(ClientOptions options = {});

    // One chat completion; adaptations change the profile's droppedParams and
    // useMaxCompletionTokens in place. `tools` offered only when given. The stop is read before
    // each attempt, during the transfer and for each streamed line.
    std::expected<ChatReply, AiError> chat_completion(Profile& profile, const std::vector<nlohmann::json>& messages,
                                                      const std::optional<std::vector<nlohmann::json>>& tools,
                                                      const OnDelta& on_delta, std::stop_token stop) const;

    // The model ids of GET {base}/models, sorted.
    std::expected<std::vector<std::string>, AiError> list_models(const Profile& profile) const;

    // GET {base}{path} of the maker's platform, answered as JSON.
    std::expected<nlohmann::json, AiError> platform_get(const Profile& profile, std::string_view path) const;
    std::expected<std::vector<PlatformModel>, AiError> fetch_platform_models(const Profile& profile) const;
    std::expected<PlatformBalance, AiError> fetch_balance(const Profile& profile) const;

    const ClientOptions& options() const { return options_; }

private:
    ClientOptions options_;
};

// The request body, keys in ascending byte order.
nlohmann::json build_chat_body(const Profile& profile, const std::vector<nlohmann::json>& messages,
                               const std::optional<std::vector<nlohmann::json>>& tools);

// The reply of a plain (not streamed) request.
std::expected<ChatReply, AiError> parse_chat_reply(const nlohmann::json& reply);

// The human message of an error reply: "/error/message", "detail" or "message" of a JSON body,
// else its first 400 characters.
std::string error_message_from_body(std::string_view body);

// BadResponse "ответ не JSON: {}" with the reader's reason in Russian (json_error_reason), its
// own text as the detail.
AiError bad_response_error(const JsonError& error);

// The adaptation of a 400 or 422 reply's lower-cased message: "max_tokens →
// max_completion_tokens" or "без {param}", the profile changed; none when nothing applies.
std::optional<std::string> adapt_to_rejection(Profile& profile, std::string_view lowered_message);

// 36 characters shaped like a version-4 UUID, from the time, a process-wide counter, a stack
// address and the process id.
std::string new_idempotency_key();

// "baseUrl" trimmed of white space, then every trailing "/" removed.
std::string trimmed_base_url(const Profile& profile);

// The host part of the address (a port kept, user information up to the last "@" dropped).
std::string base_url_host(const Profile& profile);

// The model ids of a models reply: "data" or else "models", each element's "id" or else its
// "name"; sorted.
std::vector<std::string> model_ids_from_reply(const nlohmann::json& reply);
std::vector<PlatformModel> platform_models_from_reply(const nlohmann::json& reply);
std::expected<PlatformBalance, AiError> balance_from_reply(const nlohmann::json& reply);

}  // namespace velkora::ai
