// The pure parts of the chat protocol: the request body, the plain reply, error messages, the
// adaptation rule and the address helpers.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velkora-ai/client.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

#include "json_access.hpp"

namespace velkora::ai {
namespace {

using access::member;
using nlohmann::json;

// Converts between profiles and the JSON of the chat protocol without any network access.
// build_chat_body writes a request from the profile's settings, parse_chat_reply reads an
// unstreamed answer, and error_message_from_body extracts readable text from a failure.
// adapt_to_rejection closes the circle: it records in the profile what a server refused, and
// build_chat_body consults those records for the next body. Members of a reply are read leniently,
// so a wrong type usually counts as absent.
constexpr std::size_t kFallbackMessageChars = 400;

bool dropped(const Profile& profile, std::string_view param) {
    return std::find(profile.dropped_params.begin(), profile.dropped_params.end(), param) !=
           profile.dropped_params.end();
}

// JSON has no NaN or infinity, so such a value is written as null.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string string_member(const json& value, std::string_view key, std::string fallback) {
    const json* v = member(value, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::move(fallback);
}

// Token counts are informative, so a missing, negative or fractional one reads as 0 and does not
// fail the reply. The signed branch covers non-negative integers that the JSON value stores as
// signed.
std::uint64_t usage_count(const json& reply, std::string_view key) {
    const json* usage = member(reply, "usage");
    const json* v = usage != nullptr ? member(*usage, key) : nullptr;
    if (v == nullptr) return 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return 0;
}

// Returns a pointer into the JSON value, valid only while that value lives and is unchanged. This
// lets plain_tool_call measure long arguments before deciding to copy them.
const std::string* string_at(const json* value, std::string_view key) {
    const json* v = value != nullptr ? member(*value, key) : nullptr;
    return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

ToolCall plain_tool_call(const json& element, ToolCallLimits& limits) {
    ToolCall call;
    call.id = string_member(element, "id", "");
    const json* function = member(element, "function");
    const std::string* name = string_at(function, "name");
    const std::string* arguments = string_at(function, "arguments");
    const std::size_t name_bytes = name != nullptr ? name->size() : 0;
    const std::size_t argument_bytes = arguments != nullptr ? arguments->size() : 0;
    // The arguments arrive whole here, so their size serves both as the call's length and as the
    // amount added to the reply's total.
    call.refused = !limits.admit(name_bytes, argument_bytes, argument_bytes);
    if (name != nullptr) call.name = text::first_bytes(*name, kToolNameLimit);
    // A refused call stays in the list with its id and a name cut to the limit, but its arguments
    // are replaced by an empty object. Missing arguments read the same way without the call being
    // refused for it.
    call.arguments = arguments != nullptr && !call.refused ? *arguments : "{}";
    return call;
}

// Counts code points, not bytes, so a cut never splits a multi-byte character: "ответ" with a
// limit of 2 moves the offset to 4 and gives "от".
std::string first_chars(std::string_view text, std::size_t limit) {
    std::size_t offset = 0;
    for (std::size_t n = 0; n < limit && offset < text.size(); ++n) text::next_code_point(text, offset);
    return std::string(text.substr(0, offset));
}

}  // namespace

// Sizes equal to a limit still pass. A refused call adds nothing to the total, so a smaller one
// may follow: if the total limit were 100 bytes with 90 used, 20 more would be refused, and then
// 10 would be admitted.
bool ToolCallLimits::admit(std::size_t name_bytes, std::size_t argument_bytes, std::size_t added_bytes) {
    if (name_bytes > kToolNameLimit || argument_bytes > kToolArgumentsLimit ||
        arguments_ + added_bytes > kReplyArgumentsLimit)
        return false;
    arguments_ += added_bytes;
    return true;
}

json build_chat_body(const Profile& profile, const std::vector<json>& messages,
                     const std::optional<std::vector<json>>& tools) {
    json body = json::object();
    body["model"] = profile.model;
    body["messages"] = messages;
    if (profile.temperature && !dropped(profile, "temperature"))
        body["temperature"] = finite_or_null(*profile.temperature);
    if (profile.top_p && !dropped(profile, "top_p")) body["top_p"] = finite_or_null(*profile.top_p);
    if (profile.max_output_tokens) {
        // Only the key of the output limit varies, never both keys at once; adapt_to_rejection
        // flips the flag when a server rejects the older name.
        body[profile.use_max_completion_tokens ? "max_completion_tokens" : "max_tokens"] = *profile.max_output_tokens;
    }
    if (profile.reasoning_effort && !profile.reasoning_effort->empty() && !dropped(profile, "reasoning_effort")) {
        body["reasoning_effort"] = *profile.reasoning_effort;
    }
    // An empty list is treated like no list, so "tool_choice" never appears without tools.
    if (tools && !tools->empty()) {
        body["tools"] = *tools;
        body["tool_choice"] = "auto";
    }
    if (profile.stream) {
        body["stream"] = true;
        // Asks the server to report token usage within the stream; dropping this option leaves
        // streaming itself on.
        if (!dropped(profile, "stream_options")) body["stream_options"] = {{"include_usage", true}};
    }
    return body;
}

// Only the first choice is read. A missing "choices" list is an error, but a missing message or
// null content gives a reply with empty text, as is normal when the model only calls tools.
std::expected<ChatReply, AiError> parse_chat_reply(const json& reply) {
    const json* choices = member(reply, "choices");
    if (choices == nullptr || !choices->is_array() || choices->empty()) {
        return std::unexpected(AiError::bad_response("в ответе нет choices"));
    }
    const json& choice = (*choices)[0];
    ChatReply out;
    const json* message = member(choice, "message");
    if (message != nullptr && message->is_object()) {
        out.content = string_member(*message, "content", "");
        const json* calls = member(*message, "tool_calls");
        if (calls != nullptr && calls->is_array()) {
            // One set of limits covers all calls of the reply, so their arguments count towards a
            // common total.
            ToolCallLimits limits;
            for (const json& element : *calls) out.tool_calls.push_back(plain_tool_call(element, limits));
        }
    }
    if (const json* reason = member(choice, "finish_reason"); reason != nullptr && reason->is_string()) {
        out.finish_reason = reason->get<std::string>();
    }
    out.prompt_tokens = usage_count(reply, "prompt_tokens");
    out.completion_tokens = usage_count(reply, "completion_tokens");
    return out;
}

// Tries "error"/"message", then "detail", then the top-level "message", and takes the first that
// is a string. Valid JSON with none of them falls back to the start of the raw body, just like
// text that does not parse.
std::string error_message_from_body(std::string_view body) {
    if (auto json_body = read_sorted_json(body, {128, RepeatedKeys::KeepLast, {}})) {
        const json* error = member(*json_body, "error");
        if (error != nullptr) {
            if (const json* message = member(*error, "message"); message != nullptr && message->is_string()) {
                return message->get<std::string>();
            }
        }
        if (const json* detail = member(*json_body, "detail"); detail != nullptr && detail->is_string()) {
            return detail->get<std::string>();
        }
        if (const json* message = member(*json_body, "message"); message != nullptr && message->is_string()) {
            return message->get<std::string>();
        }
    }
    return first_chars(body, kFallbackMessageChars);
}

AiError bad_response_error(const JsonError& error) {
    return AiError::bad_response(fmt::format("ответ не JSON: {}", json_error_reason(error))).with_detail(error.text);
}

// Expects lower-case text and makes at most one change per call. Each change is guarded by its own
// record in the profile, so the same complaint cannot trigger it twice; once nothing is left to
// change, the empty result lets the caller report the error.
std::optional<std::string> adapt_to_rejection(Profile& profile, std::string_view m) {
    const bool names_limit = m.find("max_tokens") != std::string_view::npos;
    const bool names_new_limit = m.find("max_completion_tokens") != std::string_view::npos;
    const bool unsupported = m.find("unsupported") != std::string_view::npos;
    // "max_completion_tokens" does not contain "max_tokens", so a message naming only the newer
    // parameter does not cause the switch. "unsupported parameter: max_tokens" does.
    if (names_limit && (names_new_limit || unsupported) && !profile.use_max_completion_tokens) {
        profile.use_max_completion_tokens = true;
        return "max_tokens → max_completion_tokens";
    }
    // The first match in the order of kDroppableParams wins; a message naming two parameters loses
    // the second only if the server rejects the next attempt too.
    for (const std::string_view param : kDroppableParams) {
        if (m.find(param) != std::string_view::npos && !dropped(profile, param)) {
            profile.dropped_params.emplace_back(param);
            return fmt::format("без {}", param);
        }
    }
    return std::nullopt;
}

// Strips every trailing slash so that a path can be appended with exactly one: "host/v1//" becomes
// "host/v1".
std::string trimmed_base_url(const Profile& profile) {
    std::string_view url = text::trim_white_space(profile.base_url);
    while (url.ends_with('/')) url.remove_suffix(1);
    return std::string(url);
}

std::string base_url_host(const Profile& profile) {
    const std::string url = trimmed_base_url(profile);
    std::string_view rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
    // User information is no part of what is shown or logged.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    return std::string(rest);
}

}  // namespace velkora::ai
