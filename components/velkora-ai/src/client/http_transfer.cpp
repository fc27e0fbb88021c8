/*
 * Runs one HTTP exchange by translating between the client's types and those of the http
 * component. perform_http() builds the policy and the request, wraps the sink as two callbacks and
 * calls http::exchange(). Success becomes Complete; an error goes through result_of(), which turns
 * its kind into a TransferEnd.
 */
#include "client/http_transfer.hpp"

#include "velkora-http/client.hpp"

namespace velkora::ai {
namespace {

// The model servers' peer: http or https, the proxy of the environment, the client's connect
// and overall limits, and the limits of the request: its reply head, its first body byte and
// the silence between two bytes of a stream.
http::Policy model_policy(const ClientOptions& options, const HttpRequest& request) {
    http::Policy policy;
    policy.schemes = http::Schemes::HttpOrHttps;
    policy.proxy = http::Proxy::FromEnvironment;
    if (!options.test_ca_file.empty()) policy.ca_file = options.test_ca_file;
    policy.connect_limit = options.connect_limit;
    policy.overall_limit = options.overall_limit;
    // The options hold the length of this limit, and the request decides whether it applies;
    // otherwise the policy keeps its default.
    if (request.reply_head_limit) policy.head_limit = options.reply_head_limit;
    policy.first_byte_limit = request.first_byte_limit;
    policy.idle_limit = request.idle_limit;
    return policy;
}

TransferResult result_of(http::HttpError error) {
    switch (error.kind) {
        case http::HttpErrorKind::Unavailable: return {TransferEnd::Failed, {error.text, error.text}, false, {}};
        case http::HttpErrorKind::NotStarted: return {TransferEnd::Failed, {"libcurl не запускается", {}}, false, {}};
        case http::HttpErrorKind::Stopped: return {TransferEnd::Stopped, {}, false, {}};
        case http::HttpErrorKind::HeadTimeout: return {TransferEnd::HeadTimeout, {}, false, {}};
        case http::HttpErrorKind::Silent: return {TransferEnd::Silent, {}, false, error.limit};
        // Reported as the sink's own ending and not as a failure; the reason is to be read from
        // the sink.
        case http::HttpErrorKind::Refused: return {TransferEnd::SinkEnded, {}, false, {}};
        case http::HttpErrorKind::Transport:
        case http::HttpErrorKind::Cut:
        case http::HttpErrorKind::TimedOut: break;
    }
    // Only Cut sets closed_by_server; a timeout or another transport failure leaves it false.
    const bool cut = error.kind == http::HttpErrorKind::Cut;
    return {TransferEnd::Failed, {std::move(error.text), std::move(error.detail)}, cut, {}};
}

}  // namespace

TransferResult perform_http(const ClientOptions& options, const HttpRequest& request, HttpSink& sink,
                            std::stop_token stop) {
    // A method other than exactly "POST" is sent as GET.
    const http::Request sent{request.method == "POST" ? http::Method::Post : http::Method::Get, request.url,
                             request.headers, request.body};
    // The callbacks refer to the caller's sink and pass its answer on unchanged, so a false from
    // on_head() or on_data() reaches exchange().
    const http::Sink bridge{[&sink](const http::Head& head) {
                                return sink.on_head(HttpHead{head.status, head.content_type});
                            },
                            [&sink](std::string_view bytes) { return sink.on_data(bytes); }};
    auto head = http::exchange(model_policy(options, request), sent, bridge, std::move(stop));
    if (!head) return result_of(std::move(head.error()));
    return {TransferEnd::Complete, {}, false, {}};
}

}  // namespace velkora::ai
