// velkora-scripted-server SCRIPT [--requests FILE]: the scripted loopback server for checks that
// run whole programs (velkora-cmd, the window). The script is one JSON object:
//   {"tls": false, "routes": [{"method": "POST", "path": "/v1/chat/completions",
//     "replies": [{"status": 200, "contentType": "text/event-stream", "headers": [["name", "value"]],
//                  "pieces": ["data: …\n\n"], "delayMs": 0, "pieceDelayMs": 0, "cut": false,
//                  "hang": false}]}]}
// It prints one line {"base": "http://127.0.0.1:…", "certificate": "…"} and serves until its
// standard input closes; then it writes the requests it received, one JSON object per line, to
// FILE.

#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "velkora-test-support/scripted_server.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velkora::testing;

namespace {

ScriptedReply reply_from(const json& r) {
    ScriptedReply reply;
    reply.status = r.value("status", 200);
    reply.content_type = r.value("contentType", std::string("application/json"));
    for (const json& header : r.value("headers", json::array())) {
        reply.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
    }
    reply.pieces = r.value("pieces", std::vector<std::string>{});
    reply.delay_before_head = std::chrono::milliseconds(r.value("delayMs", 0));
    reply.delay_between_pieces = std::chrono::milliseconds(r.value("pieceDelayMs", 0));
    reply.cut = r.value("cut", false);
    reply.hang = r.value("hang", false);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--requests")) {
        std::cerr << "usage: velkora-scripted-server SCRIPT [--requests FILE]\n";
        return 2;
    }
    try {
        const fs::path script_path = argv[1];
        std::ifstream in(script_path);
        std::stringstream text;
        text << in.rdbuf();
        const json script = json::parse(text.str());
        std::optional<Certificate> tls;
        if (script.value("tls", false)) tls = self_signed_certificate(fs::absolute(script_path).parent_path());
        ScriptedServer server(tls);
        for (const json& route : script.value("routes", json::array())) {
            std::vector<ScriptedReply> replies;
            for (const json& r : route.at("replies")) replies.push_back(reply_from(r));
            server.route(route.at("method").get<std::string>(), route.at("path").get<std::string>(),
                         std::move(replies));
        }
        std::cout << json{{"base", server.base()}, {"certificate", tls ? tls->certificate.string() : ""}}.dump()
                  << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
        if (argc == 4) {
            std::ofstream out(argv[3]);
            for (const RecordedRequest& request : server.requests()) {
                out << json{{"method", request.method},
                            {"path", request.path},
                            {"headers", request.headers},
                            {"body", request.body}}
                           .dump(-1, ' ', false, json::error_handler_t::replace)
                    << '\n';
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "velkora-scripted-server: " << e.what() << '\n';
        return 1;
    }
}
