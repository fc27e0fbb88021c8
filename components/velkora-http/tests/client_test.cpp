// The one HTTP client against loopback servers the tests start: what each policy lets through,
// what reaches the sink and in which order, and how every kind of end is told, with the servers
// stalling, cutting their replies or never answering at all.

#include "velkora-http/client.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/scoped_env.hpp"
#include "velkora-test-support/scripted_server.hpp"
#include "velkora-test-support/temp_folder.hpp"

using namespace velkora::http;
using namespace std::chrono_literals;
using velkora::testing::json_reply;
using velkora::testing::ScopedEnv;
using velkora::testing::ScriptedReply;
using velkora::testing::ScriptedServer;
using velkora::testing::TempFolder;

namespace {

// What a sink saw: the heads it was given and the body.
struct Seen {
    std::vector<Head> heads;
    std::string body;
    std::vector<std::string> order;  // "head", then one "data" per piece
};

// The functions hold a reference to `seen`, so it must outlive the exchange. Both answer true, so
// this sink never ends a transfer.
Sink recording(Seen& seen) {
    return Sink{[&seen](const Head& head) {
                    seen.heads.push_back(head);
                    seen.order.emplace_back("head");
                    return true;
                },
                [&seen](std::string_view piece) {
                    seen.body.append(piece);
                    seen.order.emplace_back("data");
                    return true;
                }};
}

Request get(std::string url) { return Request{Method::Get, std::move(url), {}, {}}; }

// Ignoring the proxy keeps the machine's environment from coming between the client and the
// loopback server.
Policy plain_http() {
    Policy policy;
    policy.schemes = Schemes::Http;
    policy.proxy = Proxy::None;
    return policy;
}

// Plain http with the limits `set` gives it.
template <typename Change>
Policy plain_http_with(Change set) {
    // Starts from the proxy-free policy, so a test names just the fields it is about.
    Policy policy = plain_http();
    set(policy);
    return policy;
}

}  // namespace

TEST(HttpClient, EachPolicySpeaksOnlyItsSchemesAndTrustsOnlyItsRoots) {
    TempFolder dir;
    // Self-signed, so the same file serves as the server's certificate and as the root to trust.
    const auto certificate = velkora::testing::self_signed_certificate(dir.path());
    ScriptedServer plain;
    ScriptedServer tls(certificate);
    // Both servers answer the same path, so a refusal comes from the policy and not from an absent
    // route.
    for (ScriptedServer* server : {&plain, &tls}) server->route("GET", "/x", {json_reply(200, "{}")});
    struct Case {
        const char* name;
        Schemes schemes;
        ScriptedServer* server;
        bool trusted;
        std::optional<std::string> refused;  // the error's text, none when the reply comes
    };
    const Case cases[] = {
        {"https to a plain server", Schemes::Https, &plain, true, "адрес с неподдерживаемым протоколом"},
        {"http to a TLS server", Schemes::Http, &tls, true, "адрес с неподдерживаемым протоколом"},
        {"https to an untrusted server", Schemes::Https, &tls, false, "сертификат сервера не заслуживает доверия"},
        {"https to a trusted server", Schemes::Https, &tls, true, std::nullopt},
        {"http to a plain server", Schemes::Http, &plain, true, std::nullopt},
        {"either to a trusted server", Schemes::HttpOrHttps, &tls, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The servers are shared between the cases and their request lists grow, so the count is
        // compared with the one before.
        const std::size_t before = c.server->requests().size();
        Policy policy = plain_http();
        policy.schemes = c.schemes;
        // Without the file the system's store decides, and it does not know a certificate made for
        // this test.
        if (c.trusted) policy.ca_file = certificate.certificate;
        const auto head = exchange(policy, get(c.server->base() + "/x"), {});
        if (c.refused) {
            ASSERT_FALSE(head) << c.name;
            EXPECT_EQ(head.error().kind, HttpErrorKind::Transport) << c.name;
            EXPECT_EQ(head.error().text, *c.refused) << c.name;
            EXPECT_FALSE(head.error().detail.empty()) << c.name;
            // A wrong scheme fails before connecting and an untrusted certificate fails in the
            // handshake, so no HTTP request gets through.
            EXPECT_EQ(c.server->requests().size(), before) << c.name;
        } else {
            // The message is evaluated only on failure, so reading the error there is valid.
            ASSERT_TRUE(head) << c.name << ": " << head.error().text;
            EXPECT_EQ(head->status, 200) << c.name;
        }
    }
}

TEST(HttpClient, ARedirectIsAReplyAndIsNotFollowed) {
    ScriptedServer server;
    ScriptedReply moved = json_reply(302, "");
    moved.headers = {{"Location", server.base() + "/elsewhere"}};
    server.route("GET", "/moved", {moved});
    // The target really exists: a client that followed the redirect would answer 200 and leave a
    // second request.
    server.route("GET", "/elsewhere", {json_reply(200, "{}")});
    const auto head = exchange(plain_http(), get(server.base() + "/moved"), {});
    ASSERT_TRUE(head) << head.error().text;
    EXPECT_EQ(head->status, 302);
    // The address is given back as the server sent it, for the caller to decide about.
    EXPECT_EQ(head->location, server.base() + "/elsewhere");
    ASSERT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, SendsTheRequestAsGivenAndHandsTheHeadOnceBeforeThePieces) {
    ScriptedServer server;
    // The pieces are Cyrillic, so the comparison below also shows that multi-byte text arrives
    // unchanged.
    server.route("POST", "/stream", {velkora::testing::event_stream({"data: один\n\n", "data: два\n\n", ""})});
    server.route("POST", "/empty", {json_reply(204, "")});
    Policy policy = plain_http();
    policy.user_agent = "Velkora/test";
    Request request{
        Method::Post, server.base() + "/stream", {{"Content-Type", "application/json"}, {"X-Key", "к"}}, "{\"a\":1}"};
    Seen seen;
    const auto head = exchange(policy, request, recording(seen));
    ASSERT_TRUE(head) << head.error().text;
    EXPECT_EQ(head->status, 200);
    // Compares the joined body, not the number of pieces, since the network may split or merge
    // them.
    EXPECT_EQ(seen.body, "data: один\n\ndata: два\n\n");
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, 200);
    // Proves that on_header filled the head before the sink received it.
    EXPECT_EQ(seen.heads[0].content_type, "text/event-stream");
    ASSERT_FALSE(seen.order.empty());
    EXPECT_EQ(seen.order.front(), "head");
    // With one "head" in the list and that one in front, every piece came after it.
    EXPECT_EQ(std::count(seen.order.begin(), seen.order.end(), "head"), 1);

    // A body-less POST with an empty header: no content type, no user agent, no Expect.
    Seen empty;
    // A 204 has no body, so on_body is not called, and the sink gets its head from the last
    // give_head in exchange.
    const auto bare = exchange(
        plain_http(), Request{Method::Post, server.base() + "/empty", {{"Content-Type", ""}}, {}}, recording(empty));
    ASSERT_TRUE(bare) << bare.error().text;
    EXPECT_EQ(bare->status, 204);
    ASSERT_EQ(empty.heads.size(), 1u);
    EXPECT_EQ(empty.heads[0].status, 204);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    // Comparing the whole list also catches a second Content-Type added by libcurl.
    EXPECT_EQ(requests[0].header_values("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(requests[0].header_values("X-Key"), std::vector<std::string>{"к"});
    EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{"Velkora/test"});
    // The "Expect:" line that header_list appends keeps this header out.
    EXPECT_TRUE(requests[0].header_values("Expect").empty());
    EXPECT_TRUE(requests[1].body.empty());
    // For a POST libcurl would add a form content type itself; the empty value in the request
    // prevents it.
    EXPECT_TRUE(requests[1].header_values("Content-Type").empty());
    // The second request ran under the plain policy, whose user agent is empty, so the option was
    // not set.
    EXPECT_TRUE(requests[1].header_values("User-Agent").empty());
}

// Each server below stalls until it is stopped, cuts its reply or is not there: the end comes
// from the client's limits or the transport, whatever the machine's load.
TEST(HttpClient, EveryEndOfATransferHasItsKindAndTheStatusThatCame) {
    // The head and one piece arrive before the connection closes, hence status 200 and a partial
    // body in this case.
    ScriptedReply cut = velkora::testing::event_stream({"data: a\n\n"});
    cut.cut = true;
    // Sends a head and no body, so the first-byte limit is the one that runs out.
    ScriptedReply silent_head = velkora::testing::event_stream({});
    silent_head.hang = true;
    // One piece and then silence: used with idle_limit, and again with overall_limit, where
    // libcurl itself ends the transfer.
    ScriptedReply silent_after_piece = velkora::testing::event_stream({"data: a\n\n"});
    silent_after_piece.hang = true;
    ScriptedReply no_head = json_reply(200, "{}");
    // An hour is far beyond the 150 ms head limit, so the client is the one that gives up.
    no_head.delay_before_head = std::chrono::hours(1);
    struct Case {
        const char* name;
        ScriptedReply reply;
        Policy policy;
        HttpErrorKind kind;
        long status;
        std::string text;
        std::string body;
        // Stays zero for ends that libcurl reports, since transport_error fills in no limit.
        std::chrono::milliseconds limit{0};
    };
    // Shared by three kinds, because limit_error takes its text from the same libcurl timeout
    // code.
    const std::string timed_out = "сервер не ответил вовремя";
    // In the idle case first_byte_limit is 60 s and idle_limit 150 ms. Reporting 150 ms shows that
    // the first piece switched the limit being watched.
    Case cases[] = {
        {"cut", cut, plain_http(), HttpErrorKind::Cut, 200, "ответ оборван: соединение закрыто сервером",
         "data: a\n\n"},
        {"no first byte", silent_head, plain_http_with([](Policy& p) { p.first_byte_limit = 150ms; }),
         HttpErrorKind::Silent, 200, timed_out, "", 150ms},
        {"idle after a piece", silent_after_piece,
         plain_http_with([](Policy& p) { p.first_byte_limit = 60s, p.idle_limit = 150ms; }), HttpErrorKind::Silent, 200,
         timed_out, "data: a\n\n", 150ms},
        {"no head", no_head, plain_http_with([](Policy& p) { p.head_limit = 150ms; }), HttpErrorKind::HeadTimeout, 0,
         timed_out, "", 150ms},
        {"overall limit", silent_after_piece, plain_http_with([](Policy& p) { p.overall_limit = 300ms; }),
         HttpErrorKind::TimedOut, 200, timed_out, "data: a\n\n"},
    };
    for (Case& c : cases) {
        // A new server for each case keeps a stalled connection from affecting the next one.
        ScriptedServer server;
        server.route("GET", "/x", {c.reply});
        Seen seen;
        const auto head = exchange(c.policy, get(server.base() + "/x"), recording(seen));
        ASSERT_FALSE(head) << c.name;
        EXPECT_EQ(head.error().kind, c.kind) << c.name;
        // The status is 200 wherever a head came before the end, and 0 when the server held it
        // back.
        EXPECT_EQ(head.error().status, c.status) << c.name;
        EXPECT_EQ(head.error().text, c.text) << c.name;
        EXPECT_EQ(head.error().limit, c.limit) << c.name;
        // Pieces delivered before the failure stay with the sink; the error does not take them
        // back.
        EXPECT_EQ(seen.body, c.body) << c.name;
    }

    // A server that is gone.
    std::string gone;
    {
        ScriptedServer closed;
        // The server is destroyed at the end of this block, so the saved address points to a port
        // where it no longer listens.
        gone = closed.base() + "/x";
    }
    const auto refused = exchange(plain_http(), get(gone), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Transport);
    EXPECT_EQ(refused.error().text, "не удалось подключиться к серверу");
    // No status line was read, so libcurl reports 0 as the response code.
    EXPECT_EQ(refused.error().status, 0);
}

TEST(HttpClient, TheSinkOrAStopEndsATransferAtOnceAndAStopBeforeSendsNothing) {
    ScriptedServer server;
    // The reply never finishes by itself, so each exchange below can end only through the sink or
    // the stop.
    ScriptedReply stalled = velkora::testing::event_stream({"data: a\n\n"});
    stalled.hang = true;
    server.route("GET", "/stalled", {stalled});

    // The empty on_head accepts the head; on_data then refuses the first piece, when status 200 is
    // already known.
    const auto refused = exchange(plain_http(), get(server.base() + "/stalled"),
                                  Sink{{}, [](std::string_view) { return false; }});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Refused);
    EXPECT_EQ(refused.error().status, 200);

    // Here on_body fails in give_head, before it would offer the piece to on_data.
    const auto head_refused = exchange(plain_http(), get(server.base() + "/stalled"),
                                       Sink{[](const Head&) { return false; }, {}});
    ASSERT_FALSE(head_refused);
    EXPECT_EQ(head_refused.error().kind, HttpErrorKind::Refused);

    // The stop comes while the server says nothing more, and no limit would end it.
    std::stop_source stop;
    // on_data asks for the stop and still answers true through the comma operator, so the end must
    // be told as Stopped and not Refused.
    const auto stopped = exchange(plain_http(), get(server.base() + "/stalled"),
                                  Sink{{}, [&stop](std::string_view) { return stop.request_stop(), true; }},
                                  stop.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, HttpErrorKind::Stopped);
    EXPECT_EQ(stopped.error().text, "остановлено");
    // The head came before the stop, so its status is kept in the error.
    EXPECT_EQ(stopped.error().status, 200);

    const std::size_t before = server.requests().size();
    // The token comes from the source stopped above, so exchange returns before it creates a
    // handle.
    const auto early = exchange(plain_http(), get(server.base() + "/stalled"), {}, stop.get_token());
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().kind, HttpErrorKind::Stopped);
    // An unchanged count shows that the early stop reached the server with nothing.
    EXPECT_EQ(server.requests().size(), before);
}

TEST(HttpClient, TakesTheProxyFromTheEnvironmentUnlessThePolicySaysNone) {
    ScriptedServer peer;
    ScriptedServer proxy;
    peer.route("GET", "/x", {json_reply(200, "напрямую")});
    // A client asks an HTTP proxy with the whole address in the request line, so the route is the
    // full URL and not "/x".
    proxy.route("GET", peer.base() + "/x", {json_reply(200, "через прокси")});
    // A set http_proxy would make apply_proxy ignore the upper-case variable, and a NO_PROXY entry
    // could exempt the loopback address.
    const ScopedEnv unset[] = {{"http_proxy", std::nullopt},
                               {"ALL_PROXY", std::nullopt},
                               {"all_proxy", std::nullopt},
                               {"NO_PROXY", std::nullopt},
                               {"no_proxy", std::nullopt}};
    // Stays set in both rounds, so the direct reply under Proxy::None shows that the policy
    // overrides the environment.
    const ScopedEnv upper("HTTP_PROXY", proxy.base());
    for (const auto& [way, body] :
         {std::pair{Proxy::FromEnvironment, "через прокси"}, std::pair{Proxy::None, "напрямую"}}) {
        Seen seen;
        const auto head = exchange(plain_http_with([way](Policy& p) { p.proxy = way; }), get(peer.base() + "/x"),
                                   recording(seen));
        ASSERT_TRUE(head) << head.error().text;
        // The two servers answer the same address with different bodies, so the text tells which
        // way the request went.
        EXPECT_EQ(seen.body, body);
    }
}
