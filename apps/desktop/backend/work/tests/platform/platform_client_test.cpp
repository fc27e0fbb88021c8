// The account API's client against a TLS stand-in: addresses, bodies, headers, and how every
// kind of answer is read.

#include <gtest/gtest.h>

#include "velkora-work/platform/client.hpp"

#include "platform_fixture.hpp"

using namespace velkora;
using namespace velkora::platform_test;
using platform::PlatformError;
using velkora::testing::json_reply;

namespace {

// Sends requests through platform_request to scripted routes, then checks both the value or error
// returned and what the server recorded. The first test covers how answers are read, the second
// how requests are built, and the third which addresses, redirects and tokens are refused. This
// helper builds a client from the world's configuration for each call; it takes the body before
// the bearer, the reverse of platform_request, because most callers give neither.
std::expected<Json, PlatformError> post(PlatformWorld& world, std::string_view path,
                                        std::optional<Json> body = std::nullopt,
                                        std::optional<std::string> bearer = std::nullopt) {
    return platform::platform_request(platform::platform_http_agent(world.config), "POST", path, bearer, body);
}

}  // namespace

TEST(PlatformClient, AnswersAreReadWhateverTheirStatusHolds) {
    PlatformWorld world;
    // With its brackets the answer is 12 bytes over the limit, yet it is valid JSON: read whole,
    // it would give an empty array.
    const std::string big(platform::kPlatformBodyLimit + 10, ' ');
    ScriptedReply html = json_reply(200, "<html>прокси</html>");
    html.content_type = "text/html";
    world.route("POST", "/empty", {json_reply(200, " \n\t ")});
    world.route("POST", "/html", {html});
    world.route("POST", "/token", {json_reply(401, R"({"code":"INVALID_TOKEN","message":"Сеанс закрыт"})")});
    world.route("POST", "/bare", {json_reply(500, R"({"detail":"x"})")});
    world.route("POST", "/nothing", {json_reply(404, "")});
    world.route("POST", "/number", {json_reply(400, R"({"code":7,"message":"текст"})")});
    world.route("POST", "/blank-code", {json_reply(400, R"({"code":""})")});
    world.route("POST", "/array", {json_reply(400, R"(["code","message"])")});
    world.route("POST", "/big", {json_reply(200, "[" + big + "]")});

    EXPECT_EQ(post(world, "/empty").value(), Json(nullptr));
    // A success status does not excuse a body that is not JSON: it counts as a connection failure,
    // not as an API error.
    EXPECT_EQ(post(world, "/html").error(), PlatformError::connection("ответ 200 не JSON"));
    EXPECT_EQ(post(world, "/token").error(), PlatformError::api("INVALID_TOKEN", "Сеанс закрыт"));
    // An error answer without a usable code gets HTTP_ERROR, and without a message a text built
    // from the status.
    EXPECT_EQ(post(world, "/bare").error(), PlatformError::api("HTTP_ERROR", "Платформа ответила 500"));
    EXPECT_EQ(post(world, "/nothing").error(), PlatformError::api("HTTP_ERROR", "Платформа ответила 404"));
    // Code and message are read separately: the numeric code is replaced, while the message beside
    // it is kept.
    EXPECT_EQ(post(world, "/number").error(), PlatformError::api("HTTP_ERROR", "текст"));
    // An empty code is still a string, so it is kept and not replaced by HTTP_ERROR.
    EXPECT_EQ(post(world, "/blank-code").error(), PlatformError::api("", "Платформа ответила 400"));
    // The words are array elements here, not keys of an object, so neither is picked up.
    EXPECT_EQ(post(world, "/array").error(), PlatformError::api("HTTP_ERROR", "Платформа ответила 400"));
    // An oversized answer reads as null, like an empty one, and not as an error.
    EXPECT_EQ(post(world, "/big").value(), Json(nullptr));
}

TEST(PlatformClient, SendsOneSlashJsonBodiesAndTheBearerOnlyWhenGiven) {
    PlatformWorld world;
    // Three extra slashes on the base must still give /api/v1/app/logout, with a single slash at
    // the join.
    world.config.base_url += "///";
    world.route("POST", "/app/logout", {json_reply(200, "{}")});
    world.route("POST", "/device-auth/poll", {json_reply(200, "{}")});
    world.route("GET", "/models", {json_reply(200, "{}")});
    const auto client = platform::platform_http_agent(world.config);

    ASSERT_TRUE(platform::platform_request(client, "POST", "/app/logout", std::string("tok-1"), std::nullopt));
    // The method is matched exactly: "PUT" here and the lower-case "get" below both go out as
    // POST.
    ASSERT_TRUE(
        platform::platform_request(client, "PUT", "/device-auth/poll", std::nullopt, Json{{"deviceCode", "дк"}}));
    ASSERT_TRUE(platform::platform_request(client, "get", "/device-auth/poll", std::nullopt, std::nullopt));
    // A GET drops the body it is given, so the recorded request must be empty.
    ASSERT_TRUE(platform::platform_request(client, "GET", "/models", std::nullopt, Json{{"ignored", true}}));

    // Recorded in order of arrival, so the indexes below match the four calls above.
    const auto requests = world.server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v1/app/logout");
    EXPECT_EQ(requests[0].header_values("Authorization"), std::vector<std::string>{"Bearer tok-1"});
    EXPECT_EQ(requests[0].header_values("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_TRUE(requests[0].body.empty());
    // Without a body no Content-Type is sent either.
    EXPECT_TRUE(requests[0].header_values("Content-Type").empty());

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, R"({"deviceCode":"дк"})");
    EXPECT_EQ(requests[1].header_values("Content-Type"), std::vector<std::string>{"application/json; charset=utf-8"});
    EXPECT_TRUE(requests[1].header_values("Authorization").empty());
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[3].method, "GET");
    EXPECT_TRUE(requests[3].body.empty());
}

TEST(PlatformClient, SpeaksHttpsOnlyAndFollowsNoRedirect) {
    PlatformWorld world;
    ScriptedReply moved = json_reply(302, "");
    // The target is a working route that answers 200, so a followed redirect would show both as a
    // success and as a request counted there.
    moved.headers = {{"Location", world.server.base() + "/api/v1/elsewhere"}};
    world.route("POST", "/moved", {moved});
    world.route("POST", "/elsewhere", {json_reply(200, "{}")});
    EXPECT_EQ(post(world, "/moved").error(), PlatformError::api("HTTP_ERROR", "Платформа ответила 302"));
    EXPECT_EQ(world.requests_to("/elsewhere"), 0u);

    ScriptedServer plain;
    plain.route("POST", "/api/v1/x", {json_reply(200, "{}")});
    // Built directly and not through platform_config, which refuses plain http itself, so here the
    // request has to refuse.
    const platform::PlatformClient client{plain.base() + "/api/v1", std::nullopt};
    auto refused = platform::platform_request(client, "POST", "/x", std::string("tok"), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PlatformError::Kind::Connection);
    // The refusal comes before anything is sent, so the token never crosses the unencrypted
    // connection.
    EXPECT_TRUE(plain.requests().empty());

    // A token that would add a header line is never sent.
    auto injected = post(world, "/elsewhere", std::nullopt, std::string("tok\r\nX-Evil: 1"));
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().kind, PlatformError::Kind::Connection);
    // The message may end up in front of the user or in a log, so it must not repeat the token.
    EXPECT_EQ(injected.error().message.find("tok"), std::string::npos);
    EXPECT_EQ(world.requests_to("/elsewhere"), 0u);

    EXPECT_TRUE(platform::platform_config("https://ai.example/api/v1/"));
    // Refused in turn for plain http, another API version, a user name in the address, a foreign
    // scheme and no scheme at all.
    for (const char* refused_base : {"http://ai.example/api/v1", "https://ai.example/api/v2",
                                     "https://user@ai.example/api/v1", "ftp://ai.example/api/v1", "ai.example"}) {
        EXPECT_FALSE(platform::platform_config(refused_base)) << refused_base;
    }
}
