/*
 * Serves prepared HTTP or HTTPS replies on a loopback port and records what clients ask. The
 * server's own threads run one handler for each request: it records the request, takes the next
 * reply of the route, then sends the pieces with the scripted delays. One lock guards the
 * requests, the routes and the stop flag, while the delays wait on a condition variable, so that
 * destruction can interrupt them. Routes can be set while the server runs, since its loop is
 * already up when the constructor returns.
 */
#include "velkora-test-support/scripted_server.hpp"

#include <algorithm>
#include <stdexcept>

#include <httplib.h>

#include "velkora-test-support/run_tool.hpp"

namespace velkora::testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ScriptedReply json_reply(int status, std::string text) {
    ScriptedReply reply;
    reply.status = status;
    reply.pieces.push_back(std::move(text));
    return reply;
}

ScriptedReply event_stream(std::vector<std::string> pieces) {
    ScriptedReply reply;
    reply.content_type = "text/event-stream";
    reply.pieces = std::move(pieces);
    return reply;
}

// Header names are compared without regard to case, and a repeated header gives all its values, in
// recorded order.
std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : headers) {
        if (iequals(n, name)) values.push_back(v);
    }
    return values;
}

Certificate self_signed_certificate(const std::filesystem::path& folder) {
    Certificate made{folder / "cert.pem", folder / "key.pem"};
    const ToolResult result = run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                        made.key.string(), "-out", made.certificate.string()});
    if (result.exit_code != 0) throw std::runtime_error("openssl failed: " + result.output);
    return made;
}

ScriptedServer::ScriptedServer(std::optional<Certificate> tls) : tls_(tls.has_value()) {
    if (tls) {
        server_ = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.method, req.path, {}, req.body};
        for (const auto& [name, value] : req.headers) recorded.headers.emplace_back(name, value);
        {
            std::lock_guard guard(lock_);
            // Recorded before any delay or sending, so a test can already see a request whose
            // reply still hangs.
            requests_.push_back(std::move(recorded));
        }
        ScriptedReply reply = take_reply(req.method, req.path);
        if (!pause(reply.delay_before_head)) return;
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        // The provider runs after this handler has returned, so the script is shared with it; a
        // reference to the local reply would dangle.
        auto script = std::make_shared<ScriptedReply>(std::move(reply));
        res.set_chunked_content_provider(script->content_type, [this, script](std::size_t, httplib::DataSink& sink) {
            for (std::size_t i = 0; i < script->pieces.size(); ++i) {
                // The delay lies between pieces: three pieces have two delays, and the first
                // follows the head at once.
                if (i > 0 && !pause(script->delay_between_pieces)) return false;
                const std::string& piece = script->pieces[i];
                // An empty piece is not written, though its delay still counts.
                if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
            }
            if (script->hang) {
                // Keeps the connection open without data until the server stops, or for an hour at
                // most.
                pause(std::chrono::hours(1));
                return false;
            }
            // Returning false without done() breaks the chunked body off before its closing chunk,
            // so the client sees an incomplete reply.
            if (script->cut) return false;
            sink.done();
            return true;
        });
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Binding comes before the thread starts, so the port is known and a failure can be thrown
    // from here.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("no port for the scripted server");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs is lost and the join waits for ever: the loop runs first.
    while (!server_->is_running()) std::this_thread::yield();
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard guard(lock_);
        // The flag is set under the lock, so a handler about to wait cannot miss the notification.
        // Waking the handlers comes before the join, which would otherwise last as long as their
        // delays.
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    server_->stop();
    thread_.join();
}

std::string ScriptedServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ScriptedServer::route(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
    std::lock_guard guard(lock_);
    // Setting a route again replaces its replies and starts from the first one.
    routes_[{method, path}] = Route{std::move(replies), 0};
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

ScriptedReply ScriptedServer::take_reply(const std::string& method, const std::string& path) {
    std::lock_guard guard(lock_);
    const auto it = routes_.find({method, path});
    if (it == routes_.end() || it->second.replies.empty())
        return json_reply(404, R"({"error":{"message":"no route"}})");
    Route& route = it->second;
    // The last reply repeats: with two replies, the requests get index 0, 1, 1 and so on. The list
    // is not empty here, so size() - 1 cannot wrap round.
    const std::size_t index = std::min(route.next, route.replies.size() - 1);
    ++route.next;
    return route.replies[index];
}

bool ScriptedServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock_);
    // The predicate covers false wake-ups and a stop that came before the wait. With no duration,
    // only the flag is asked.
    if (duration.count() > 0) stopping_changed_.wait_for(guard, duration, [this] { return stopping_; });
    return !stopping_;
}

}  // namespace velkora::testing
