#pragma once
// A loopback HTTP server scripted per test: each route answers its replies in turn (the last one
// again once the others are used), each reply with a status, headers and a body sent in the
// pieces given, with delays, or cut off before its end. It records every request. With TLS it
// serves a certificate made for the run (see self_signed_certificate).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace velkora::testing {

struct ScriptedReply {
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // The body, sent piece by piece (chunked); no piece means an empty body.
    std::vector<std::string> pieces;
    std::chrono::milliseconds delay_before_head{0};
    std::chrono::milliseconds delay_between_pieces{0};
    // After the pieces, the connection is closed without ending the body.
    bool cut = false;
    // After the pieces, the server keeps the connection open and silent until it stops.
    bool hang = false;
};

// One reply whose body is `text` in one piece.
ScriptedReply json_reply(int status, std::string text);
// An event stream of the given pieces.
ScriptedReply event_stream(std::vector<std::string> pieces);

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, sorted by name
    std::string body;

    // Every value of the header, case-insensitively by name.
    std::vector<std::string> header_values(std::string_view name) const;
};

struct Certificate {
    std::filesystem::path certificate;  // PEM, for 127.0.0.1
    std::filesystem::path key;
};

// A self-signed certificate for 127.0.0.1 made with openssl in the folder. Throws when openssl
// fails.
Certificate self_signed_certificate(const std::filesystem::path& folder);

class ScriptedServer {
public:
    // Plain HTTP on 127.0.0.1; with a certificate, HTTPS.
    explicit ScriptedServer(std::optional<Certificate> tls = std::nullopt);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // "http://127.0.0.1:{port}" or "https://…".
    std::string base() const;
    int port() const { return port_; }

    // The replies of `method` ("GET", "POST") on `path`.
    void route(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies);

    std::vector<RecordedRequest> requests() const;

private:
    struct Route {
        std::vector<ScriptedReply> replies;
        std::size_t next = 0;
    };

    ScriptedReply take_reply(const std::string& method, const std::string& path);
    // Sleeps, or less when the server stops; false once it stops.
    bool pause(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace velkora::testing
