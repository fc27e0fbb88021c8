/*
 * Checks how replies to model list and balance requests are read, first by the parsing functions
 * on JSON literals and then by the client over a scripted loopback server. In the server test each
 * route hands out its replies in order, so the order of the client calls decides which reply each
 * assertion sees and which index its request has in the log.
 */
#include <gtest/gtest.h>

#include "client/client_fixture.hpp"

using namespace velkora::ai;
using namespace velkora::ai::testing;
using nlohmann::json;
using velkora::testing::json_reply;

TEST(ModelLists, IdsOfTheReplyShapes) {
    // The ids come out sorted. A name stands in only for an absent id, so the entry with id 5 is
    // dropped, as is the bare string "d". When data is present but is not a list, models is not
    // consulted.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"({"data":[{"id":"b"},{"id":"a"},{"name":"c"},"d",{"id":5,"name":"e"}]})", {"a", "b", "c"}},
        {R"({"models":[{"name":"x"}]})", {"x"}},
        {R"({"data":{},"models":[{"name":"x"}]})", {}},
        {R"([{"id":"a"}])", {}},
    };
    for (const auto& [body, ids] : cases) EXPECT_EQ(model_ids_from_reply(json::parse(body)), ids) << body;
}

TEST(ModelLists, PlatformModelsAndBalance) {
    const auto models = platform_models_from_reply(json::parse(
        R"({"data":[{"id":"m","velkora":{"context_window":4294967296,"max_output":8192,"tools":true}},{"name":"no id"},
                    {"id":"d","velkora":{"default":true,"vision":true,"context_window":32000}}]})"));
    // The window 4294967296 is 2^32, one more than 32 unsigned bits hold, and reads as absent
    // instead of wrapping to 0. The entry without an id is dropped, and the order of the reply is
    // kept. The three flags stand for default, tools and vision.
    EXPECT_EQ(models, (std::vector<PlatformModel>{{"m", std::nullopt, 8192, false, true, false},
                                                  {"d", 32000, std::nullopt, true, false, true}}));
    EXPECT_EQ(balance_from_reply(json::parse(R"({"balance":"12.5"})")).value(), (PlatformBalance{12.5, "RUB"}));
    EXPECT_EQ(balance_from_reply(json::parse(R"({"balance":3,"currency":"USD"})")).value(),
              (PlatformBalance{3, "USD"}));
    // Only an absent currency becomes RUB; an empty one is kept as sent.
    EXPECT_EQ(balance_from_reply(json::parse(R"({"balance":3,"currency":""})")).value(), (PlatformBalance{3, ""}));
    for (const std::string body : {R"({"balance":null})", R"({"balance":"n/a"})", "[]"}) {
        EXPECT_EQ(balance_from_reply(json::parse(body)).error(), AiError::bad_response("нет поля balance")) << body;
    }
}

TEST(ModelLists, RequestsAndErrors) {
    LoopbackOnly loopback;
    velkora::testing::ScriptedServer server;
    server.route("GET", "/v1/models",
                 {json_reply(200, R"({"data":[{"id":"z"},{"id":"y"}]})"),
                  json_reply(401, R"({"error":{"message":"ключ sk-secret-1 неверен"}})"), json_reply(200, "not json")});
    server.route(
        "GET", "/v1/balance",
        {json_reply(502, "<html>шлюз</html>"), json_reply(401, R"({"code":"AUTH_EXPIRED","message":"войдите"})")});
    const AiClient client;
    Profile profile = server_profile(server);
    profile.api_key = "sk-secret-1";
    profile.headers = {{"X-Org", "o"}};
    EXPECT_EQ(client.list_models(profile).value(), (std::vector<std::string>{"y", "z"}));
    // The server repeats the key in its message, and the error text must show *** in its place.
    EXPECT_EQ(format_ai_error(client.list_models(profile).error()), "сервер модели ответил 401: ключ *** неверен");
    EXPECT_EQ(client.list_models(profile).error().kind, AiErrorKind::BadResponse);
    profile.platform = true;
    // A body that is not JSON gives a code made from the status, with the body as the message; the
    // next reply brings its own code.
    EXPECT_EQ(client.fetch_balance(profile).error(), AiError::api("HTTP_502", "<html>шлюз</html>"));
    EXPECT_EQ(client.fetch_balance(profile).error(), AiError::api("AUTH_EXPIRED", "войдите"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].header_values("X-Org"), std::vector<std::string>{"o"});
    EXPECT_EQ(requests[0].header_values("Authorization"), std::vector<std::string>{"Bearer sk-secret-1"});
    EXPECT_TRUE(requests[0].header_values("Content-Type").empty());
    // Request 3 is the first balance call, after three model lists. With platform set, the
    // profile's own headers are not sent.
    EXPECT_TRUE(requests[3].header_values("X-Org").empty());
    EXPECT_EQ(requests[3].method, "GET");

    Profile unreachable = profile;
    // Relies on nothing listening on port 1 of the loopback address.
    unreachable.base_url = "http://127.0.0.1:1/v1";
    EXPECT_EQ(client.list_models(unreachable).error().kind, AiErrorKind::Connection);
}
