// One chat completion: attempts with the adaptation to rejected parameters, the reply read as
// one document or as a stream.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-ai/chat_stream.hpp"
#include "velkora-ai/client.hpp"
#include "velkora-ai/tool_arguments.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

#include "client/http_transfer.hpp"
#include "client/reply_sinks.hpp"
#include "client/request_headers.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

// Sends a chat request for a profile and turns what comes back into a reply, an error or a reason
// to send again. chat_completion loops over send_attempt, which builds the request, runs the
// transfer into a sink and picks a reader by the mode that sink ended in: error body, stream or
// plain document. The attempts share the caller's profile: a rejected parameter changes it in
// place, so the next pass builds a different body. Errors of a streamed answer carry the text
// received so far as their partial text.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Takes lower-case text, since the markers are compared byte for byte. Both a subject and a marker
// are needed: "tools are not supported" matches through "tool" and "not support", while "unknown
// parameter: temperature" names no tool and does not.
bool refuses_tools(std::string_view lowered) {
    if (!contains(lowered, "tool") && !contains(lowered, "function")) return false;
    for (const std::string_view marker :
         {"not support", "unsupported", "does not support", "unknown", "unrecognized"}) {
        if (contains(lowered, marker)) return true;
    }
    return false;
}

// The platform's code of an error body: the top-level "code", else "/error/code" when there is
// no top-level one, else "HTTP_{status}".
std::string platform_code(std::string_view body, long status, bool nested) {
    const std::string fallback = fmt::format("HTTP_{}", status);
    auto parsed = read_sorted_json(body, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    if (!parsed || !parsed->is_object()) return fallback;
    if (const auto code = parsed->find("code"); code != parsed->end()) {
        // A top-level "code" settles the matter even when it is no string: with status 429, a body
        // holding "code": 7 gives HTTP_429, and "/error/code" is not looked at.
        return code->is_string() ? code->get<std::string>() : fallback;
    }
    if (!nested) return fallback;
    const auto error = parsed->find("error");
    if (error == parsed->end() || !error->is_object()) return fallback;
    const auto code = error->find("code");
    return code != error->end() && code->is_string() ? code->get<std::string>() : fallback;
}

HttpRequest chat_request(const Profile& profile, const std::string& url, std::string body, bool head_limit) {
    HttpRequest request{"POST", url, {{"Content-Type", "application/json"}}, std::move(body), head_limit, {}, {}};
    // Only platform profiles carry this key; it is made anew for each request built here.
    if (profile.platform) request.headers.emplace_back("Idempotency-Key", new_idempotency_key());
    add_bearer(request.headers, profile);
    add_profile_headers(request.headers, profile);
    return request;
}

// The outcome of one attempt: a reply, an error, or the note of an adaptation (send again).
struct Attempt {
    // Exactly one of the three fields is set. chat_completion relies on this: with neither an
    // error nor a reply, it dereferences adaptation unchecked.
    std::optional<ChatReply> reply;
    std::optional<AiError> error;
    std::optional<std::string> adaptation;
};

Attempt error_attempt(AiError error) { return Attempt{std::nullopt, std::move(error), std::nullopt}; }

// May change the profile: when adapt_to_rejection finds something to alter, the result is a note
// and not an error, and the caller sends again. An absent body reads as empty text, so the status
// alone still yields an error.
Attempt read_error_reply(Profile& profile, const ReplySink& sink, bool tools_given) {
    const std::string body = sink.body().value_or(std::string());
    const long status = sink.head().status;
    std::string message = error_message_from_body(body);
    // A platform error is final here: it is reported by its code and never leads to an adaptation,
    // whatever its status.
    if (profile.platform) return error_attempt(AiError::api(platform_code(body, status, true), std::move(message)));
    if (status != 400 && status != 422)
        return error_attempt(AiError::http(static_cast<std::uint16_t>(status), std::move(message)));
    const std::string lowered = text::full_lower_case(message);
    // Comes before the adaptation, so that a refusal of tools is reported as such even if the
    // message also names a parameter that could be dropped.
    if (tools_given && refuses_tools(lowered)) return error_attempt(AiError::no_tools(std::move(message)));
    if (auto note = adapt_to_rejection(profile, lowered)) return Attempt{std::nullopt, std::nullopt, std::move(note)};
    return error_attempt(AiError::http(static_cast<std::uint16_t>(status), std::move(message)));
}

// A sink without a body at this point is reported as a reply that is too large. The body must be
// valid UTF-8 before it is parsed.
Attempt read_plain_reply(const ReplySink& sink, const OnDelta& on_delta) {
    if (!sink.body()) return error_attempt(AiError::connection("ответ слишком велик"));
    const std::string& body = *sink.body();
    if (!text::is_valid_utf8(body)) return error_attempt(AiError::connection("ответ не в кодировке UTF-8"));
    auto document = read_sorted_json(body, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    if (!document) return error_attempt(bad_response_error(document.error()));
    auto reply = parse_chat_reply(*document);
    if (!reply) return error_attempt(std::move(reply.error()));
    // The whole content goes out as one delta, so a caller showing deltas gets the text of an
    // unstreamed reply too. It is sent only after parsing has succeeded; a broken reply emits
    // nothing.
    if (!reply->content.empty() && on_delta) on_delta(reply->content);
    return Attempt{std::move(*reply), std::nullopt, std::nullopt};
}

AiError redirect_error(long status) {
    return AiError::bad_response(fmt::format("сервер перенаправляет запрос ({}), переход не выполняется", status));
}

// The cause of a streamed answer that the server ended early.
constexpr std::string_view kClosedByServer = "соединение закрыто сервером";

std::uint64_t whole_seconds(std::chrono::milliseconds limit) {
    // Rounds up and gives at least 1, so a short limit is not reported as zero seconds: 1500 ms
    // gives 2499 / 1000 = 2, 1000 ms gives 1, and 0 ms gives 1.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(1, (limit.count() + 999) / 1000));
}

// A stream that the transport broke off: closed by the server, reset, ...
AiError broken_stream(const TransferResult& result) {
    return AiError::cut_off(result.closed_by_server ? std::string(kClosedByServer) : result.failure.text)
        .with_detail(result.failure.detail);
}

// The streamed answer once its body has ended. One that ended neither with its end mark nor
// with a finish reason was cut off, whatever arrived.
Attempt read_stream_reply(const ReplySink& sink, ChatStreamReader& reader) {
    if (sink.stream_error()) return error_attempt(AiError(*sink.stream_error()).with_partial(reader.content()));
    auto reply = reader.finish();
    if (!reply) return error_attempt(std::move(reply.error()).with_partial(reader.content()));
    // Either sign of completion is enough: a stream with a finish reason but no end mark is
    // accepted. With neither, the text so far becomes the partial text of the error.
    if (!reader.finished() && !reply->finish_reason)
        return error_attempt(AiError::cut_off(std::string(kClosedByServer)).with_partial(reply->content));
    return Attempt{std::move(*reply), std::nullopt, std::nullopt};
}

// A body past kRequestBodyLimit is not sent.
AiError request_too_large(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // The size is rounded up and the limit down, so a body barely over the limit does not read as
    // equal to it: 3 MiB and one byte shows as 4.
    return AiError::too_large(
        fmt::format("запрос {} МБ больше предела {} МБ", (bytes + kMiB - 1) / kMiB, kRequestBodyLimit / kMiB));
}

// The request of one attempt; its body is weighed before it is written out. Error: TooLarge.
std::expected<HttpRequest, AiError> attempt_request(const ClientOptions& options, const Profile& profile,
                                                    const std::string& url, const std::vector<json>& messages,
                                                    const std::optional<std::vector<json>>& tools) {
    const json body = build_chat_body(profile, messages, tools);
    if (const std::size_t bytes = json_text_size(body); bytes > kRequestBodyLimit)
        return std::unexpected(request_too_large(bytes));
    const bool head_limit = profile.stream && profile.platform;
    HttpRequest request = chat_request(profile, url, dump_json(body), head_limit);
    request.first_byte_limit = profile.stream ? options.stream_first_byte_limit : options.plain_first_byte_limit;
    // The idle limit is set for streams only; send_attempt uses its presence to decide whether to
    // watch for a stream without events.
    if (profile.stream) request.idle_limit = options.stream_idle_limit;
    return request;
}

Attempt send_attempt(const ClientOptions& options, Profile& profile, const std::string& url,
                     const std::vector<json>& messages, const std::optional<std::vector<json>>& tools,
                     const OnDelta& on_delta, const std::stop_token& stop) {
    auto made = attempt_request(options, profile, url, messages, tools);
    if (!made) return error_attempt(std::move(made.error()));
    const HttpRequest& request = *made;
    // Headers are checked before any transfer starts, so a refused one means nothing is sent.
    if (auto refused = refused_header(request.headers)) return error_attempt(std::move(*refused));
    // The reader is declared before the sink because the sink holds a pointer to it; locals are
    // destroyed in reverse order, so the reader outlives the sink. A null pointer tells the sink
    // that no stream was asked for.
    ChatStreamReader reader(on_delta, stop);
    ReplySink sink(profile.stream ? &reader : nullptr, kPlainReplyLimit);
    // Comments that only keep a stream alive are no answer: past the limits of silence without a
    // data event, the stream ends as a silent one does.
    if (request.idle_limit && request.first_byte_limit)
        sink.end_stream_without_events({*request.first_byte_limit, *request.idle_limit});
    const TransferResult result = perform_http(options, request, sink, stop);
    // Tested before the transfer's own end: a sink that ended an overdue stream would otherwise
    // fall through the switch below and be read as an ordinary finished stream.
    if (sink.overdue())
        return error_attempt(AiError::no_answer(whole_seconds(*sink.overdue())).with_partial(reader.content()));
    switch (result.end) {
        case TransferEnd::Stopped: return error_attempt(AiError::stopped());
        case TransferEnd::HeadTimeout: return error_attempt(AiError::first_token_timeout(kFirstTokenSeconds));
        case TransferEnd::Silent:
            return error_attempt(AiError::no_answer(whole_seconds(result.silent_for)).with_partial(reader.content()));
        case TransferEnd::Failed:
            // What a failed transfer means depends on how far it got. A stream keeps its partial
            // text, an error body is still read for its message, and in the other modes the
            // failure is a plain connection error.
            if (sink.mode() == BodyMode::Stream)
                return error_attempt(broken_stream(result).with_partial(reader.content()));
            if (sink.mode() != BodyMode::Error)
                return error_attempt(AiError::connection(result.failure.text).with_detail(result.failure.detail));
            break;  // an error body cut short reads as what arrived
        case TransferEnd::SinkEnded:
        case TransferEnd::Complete: break;
    }
    switch (sink.mode()) {
        // The mode reflects what the server actually sent, so a streaming request answered with
        // one plain document ends up in read_plain_reply.
        case BodyMode::Redirect: return error_attempt(redirect_error(sink.head().status));
        case BodyMode::Error: return read_error_reply(profile, sink, tools.has_value());
        case BodyMode::Stream: return read_stream_reply(sink, reader);
        case BodyMode::Plain:
        case BodyMode::None: break;
    }
    return read_plain_reply(sink, on_delta);
}

}  // namespace

AiClient::AiClient(ClientOptions options) : options_(std::move(options)) {}

// Returns the first reply or the first error; only an adaptation leads to another attempt. The
// profile keeps its changes after the call, even when a later attempt fails, so the next call
// starts with the adapted parameters.
std::expected<ChatReply, AiError> AiClient::chat_completion(Profile& profile, const std::vector<json>& messages,
                                                            const std::optional<std::vector<json>>& tools,
                                                            const OnDelta& on_delta, std::stop_token stop) const {
    // White space alone counts as unset, and the check precedes the loop, so an unconfigured
    // profile causes no traffic.
    if (text::trim_white_space(profile.base_url).empty() || text::trim_white_space(profile.model).empty()) {
        return std::unexpected(AiError::not_configured());
    }
    const std::string url = trimmed_base_url(profile) + "/chat/completions";
    std::vector<std::string> notes;
    for (int attempt = 0; attempt < kMaxChatAttempts; ++attempt) {
        // Checked before every attempt, so a stop that arrives between two of them prevents the
        // resend.
        if (stop.stop_requested()) return std::unexpected(AiError::stopped());
        Attempt outcome = send_attempt(options_, profile, url, messages, tools, on_delta, stop);
        if (outcome.error) return std::unexpected(without_key(std::move(*outcome.error), profile));
        if (outcome.reply) {
            // The reply carries the notes of all earlier attempts in order; on an error they are
            // discarded.
            outcome.reply->adaptations = std::move(notes);
            return std::move(*outcome.reply);
        }
        notes.push_back(std::move(*outcome.adaptation));
    }
    // Reached when every attempt ended in an adaptation, which happens only for statuses 400 and
    // 422; the error therefore reports 400 with a text of its own.
    return std::unexpected(AiError::http(400, "сервер отвергает параметры запроса"));
}

}  // namespace velkora::ai
