// The platform's AI, the profile test and the model list, and the sign-in commands, through the
// dispatcher against TLS and plain stand-ins.

#include <gtest/gtest.h>

#include "velkora-work/platform/sign_in.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/platform_ai.hpp"

#include "app_fixture.hpp"
#include "platform_fixture.hpp"

using namespace velkora;
using namespace velkora::platform_test;
using namespace velkora::test_support;
using velkora::testing::json_reply;

namespace {

constexpr const char* kModels = R"({"data":[
    {"id":"lite","velkora":{"context_window":32000,"tools":true}},
    {"id":"main","velkora":{"default":true,"context_window":64000,"max_output":4000,"vision":true,"tools":false}},
    {"id":"late","velkora":{"default":true}},
    {"name":"no-id"}]})";

Profile platform_profile(std::string model = "", bool pinned = false) {
    Profile p = default_profile();
    p.id = "plat";
    p.name = "Платформа";
    p.base_url = "";  // no address of its own: the configured platform
    p.platform = true;
    p.model = std::move(model);
    p.model_pinned = pinned;
    p.headers = {{"X-Own", "1"}};
    return p;
}

std::string plain_reply(std::string_view text) {
    return R"({"choices":[{"message":{"role":"assistant","content":")" + std::string(text) + R"("}}]})";
}

// The dispatcher's state with the stand-in as its platform, signed in with a fresh token.
struct SignedIn {
    PlatformWorld world;
    Harness app;

    explicit SignedIn(std::vector<Profile> profiles = {platform_profile()}) {
        app.dispatcher->services().platform = world.config;
        app.dispatcher->services().sign_in_spacing = {std::chrono::seconds(0), std::chrono::seconds(0),
                                                      std::chrono::seconds(60)};
        app.state().assistant.settings.lock()->settings.profiles = std::move(profiles);
    }
    void sign_in(std::int64_t obtained_at = platform::system_unix_seconds()) {
        (void)app.state().assistant.account.lock()->keys->set(
            platform::kTokensEntry, platform::tokens_text(tokens("tok-abc", 3600, obtained_at)));
    }
    Profile stored(std::size_t at = 0) { return app.state().assistant.settings.lock()->settings.profiles.at(at); }
};

}  // namespace

TEST(PlatformProfile, IsPreparedWithTheTokenTheChosenModelAndTheTwoHeaders) {
    PlatformWorld world;
    world.route("GET", "/models", {json_reply(200, kModels)});
    world.ai_settings.lock()->settings.profiles = {platform_profile("lite", true)};
    world.store_tokens(tokens("tok-abc", 3600, world.now));

    auto prepared = platform::prepare_platform_profile(world.services(), platform_profile("lite", true));
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->base_url, world.config.base_url);
    EXPECT_EQ(prepared->api_key, "tok-abc");
    EXPECT_EQ(prepared->model, "lite");
    EXPECT_EQ(prepared->context_window, 32000u);
    EXPECT_EQ(prepared->tools, ai::ToolMode::Auto);
    const std::string install = platform::installation_id(world.services());
    EXPECT_EQ(prepared->headers, (std::vector<std::pair<std::string, std::string>>{
                                     {"X-Own", "1"}, {"X-Velkora-Version", "0.9.2"}, {"X-Velkora-Install", install}}));
    const auto models_request = world.server.requests().front();
    EXPECT_EQ(models_request.header_values("Authorization"), std::vector<std::string>{"Bearer tok-abc"});
    EXPECT_TRUE(models_request.header_values("X-Velkora-Install").empty());
    // Stored: the model's limits, the token never.
    const Profile stored = world.ai_settings.lock()->settings.profiles[0];
    EXPECT_EQ(stored.context_window, 32000u);
    EXPECT_TRUE(stored.model_pinned);
    EXPECT_EQ(stored.api_key, "");
    EXPECT_EQ(stored.base_url, "");

    // A pin the platform no longer offers gives way to the first default model and is dropped.
    auto moved = platform::prepare_platform_profile(world.services(), platform_profile("gone", true));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->model, "main");
    EXPECT_EQ(moved->max_output_tokens, 4000u);
    EXPECT_TRUE(moved->vision);
    EXPECT_EQ(moved->tools, ai::ToolMode::Off);
    EXPECT_EQ(world.ai_settings.lock()->settings.profiles[0].model, "main");
    EXPECT_FALSE(world.ai_settings.lock()->settings.profiles[0].model_pinned);
}

TEST(PlatformProfile, AnAddressOfItsOwnTakesItsRequestsAndMustBeAnHttpsPlatformAddress) {
    PlatformWorld world;
    world.store_tokens(tokens("tok-abc", 3600, world.now));
    ScriptedServer own(certificate());
    own.route("GET", "/company/api/v1/models", {json_reply(200, kModels)});
    Profile given = platform_profile();
    given.base_url = " " + own.base() + "/company/api/v1/ ";
    world.ai_settings.lock()->settings.profiles = {given};

    auto prepared = platform::prepare_platform_profile(world.services(), given);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->base_url, own.base() + "/company/api/v1");
    EXPECT_EQ(prepared->model, "main");
    ASSERT_EQ(own.requests().size(), 1u);
    EXPECT_EQ(own.requests()[0].header_values("Authorization"), std::vector<std::string>{"Bearer tok-abc"});
    EXPECT_TRUE(world.server.requests().empty());

    // The account's token never goes to a plain or foreign-shaped address.
    for (const std::string address :
         {"http://127.0.0.1:9/api/v1", "https://elsewhere.example/v1", "https://user@elsewhere.example/api/v1"}) {
        Profile refused = platform_profile();
        refused.base_url = address;
        EXPECT_EQ(platform::prepare_platform_profile(world.services(), refused).error(),
                  "Адрес платформы должен начинаться с https:// и оканчиваться на /api/v1: " + address);
    }
    EXPECT_EQ(own.requests().size(), 1u);
    EXPECT_TRUE(world.server.requests().empty());
    // The default address of a profile that names none stands for the configured platform.
    world.route("GET", "/models", {json_reply(200, kModels)});
    Profile unnamed = platform_profile();
    unnamed.base_url = std::string(ai::kDefaultBaseUrl);
    auto configured = platform::prepare_platform_profile(world.services(), unnamed);
    ASSERT_TRUE(configured) << configured.error();
    EXPECT_EQ(configured->base_url, world.config.base_url);
}

TEST(PlatformProfile, AFailedOrEmptyModelListDependsOnTheProfilesOwnModel) {
    PlatformWorld world;
    world.store_tokens(tokens("tok-abc", 3600, world.now));
    world.route(
        "GET", "/models",
        {json_reply(503, R"({"code":"PROVIDER_UNAVAILABLE","message":"x"})"),
         json_reply(503, R"({"code":"PROVIDER_UNAVAILABLE","message":"x"})"), json_reply(200, R"({"data":[]})")});
    auto kept = platform::prepare_platform_profile(world.services(), platform_profile("own"));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->model, "own");
    EXPECT_EQ(kept->headers.size(), 3u);
    EXPECT_EQ(platform::prepare_platform_profile(world.services(), platform_profile("  ")).error(),
              "ИИ платформы временно недоступен — повторите позже.");
    EXPECT_EQ(platform::prepare_platform_profile(world.services(), platform_profile("own")).error(),
              "ИИ платформы ещё не настроен: модели пока не добавлены. Повторите позже.");

    PlatformWorld signed_out;
    EXPECT_EQ(platform::prepare_platform_profile(signed_out.services(), platform_profile("own")).error(),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    EXPECT_TRUE(signed_out.server.requests().empty());
}

TEST(PlatformCommands, TheModelListShowsTheChoiceAndThePin) {
    SignedIn platform({platform_profile("late", true), [] {
                           Profile p = default_profile();
                           p.id = "plain";
                           return p;
                       }()});
    platform.world.route("GET", "/models", {json_reply(200, kModels), json_reply(200, R"({"data":[]})")});
    EXPECT_EQ(platform.app.call("ai_platform_models", {{"profile", "nobody"}}).error(), "Профиль не найден");
    EXPECT_EQ(platform.app.call("ai_platform_models", {{"profile", "plain"}}).error(), "Профиль не платформы");
    EXPECT_EQ(platform.app.call("ai_platform_models", {{"profile", "plat"}}).error(),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    platform.sign_in();
    auto listed = platform.app.call("ai_platform_models", {{"profile", "plat"}});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, Json::parse(R"({"models":[{"id":"lite","default":false},{"id":"main","default":true},
                                               {"id":"late","default":true}],"current":"late","pinned":true})"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : listed->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>(kPlatformModelsKeys.begin(), kPlatformModelsKeys.end())));
    EXPECT_EQ(platform.app.call("ai_platform_models", {{"profile", "plat"}}).error(),
              "ИИ платформы ещё не настроен: модели пока не добавлены.");

    // Pinning: a text pins exactly what was sent, null only removes the pin.
    auto pinned = platform.app.call("ai_platform_model_set", {{"profile", "plat"}, {"model", " lite "}});
    ASSERT_TRUE(pinned) << pinned.error();
    EXPECT_EQ((*pinned)["settings"]["profiles"][0]["model"], " lite ");
    EXPECT_TRUE(platform.stored().model_pinned);
    ASSERT_TRUE(platform.app.call("ai_platform_model_set", {{"profile", "plat"}, {"model", nullptr}}));
    EXPECT_EQ(platform.stored().model, " lite ");
    EXPECT_FALSE(platform.stored().model_pinned);
    EXPECT_EQ(platform.app.call("ai_platform_model_set", {{"profile", "plain"}}).error(),
              "Профиль платформы не найден");
}

TEST(PlatformCommands, TheBalanceIsWrittenWithACommaOrIsNull) {
    SignedIn platform;
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "plat"}}).value(), Json(nullptr));
    platform.sign_in();
    platform.world.route(
        "GET", "/balance",
        {json_reply(200, R"({"balance":1234.5,"currency":"RUB"})"),
         json_reply(200, R"({"balance":"-0.005","currency":"usd"})"), json_reply(200, R"({"balance":7,"currency":""})"),
         json_reply(401, R"({"code":"INVALID_TOKEN"})")});
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "plat"}}).value(),
              "Баланс ИИ: 1234,50 ₽");
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "plat"}}).value(), "Баланс ИИ: -0,01 usd");
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "plat"}}).value(), "Баланс ИИ: 7,00 ");
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "plat"}}).value(), Json(nullptr));
    EXPECT_EQ(platform.app.call("ai_platform_balance", {{"profile", "nobody"}}).value(), Json(nullptr));
    const auto request = platform.world.server.requests().front();
    EXPECT_EQ(request.path, "/api/v1/balance");
    EXPECT_EQ(request.header_values("Authorization"), std::vector<std::string>{"Bearer tok-abc"});
}

TEST(ProfileTest, AnswersWithTheModelsWordsAndLogsTheOutcome) {
    ScriptedServer server;
    server.route("POST", "/v1/chat/completions",
                 {json_reply(200, plain_reply(R"(  готов\n)")), json_reply(200, plain_reply(std::string(70, 'x'))),
                  json_reply(401, R"({"error":{"message":"bad key"}})")});
    Harness app;
    Profile stored = default_profile();
    stored.id = "p1";
    stored.base_url = server.base() + "/v1";
    stored.api_key = "sk-stored";
    app.state().assistant.settings.lock()->settings.profiles = {stored};

    Profile edited = stored;
    edited.name = "Другое имя";
    edited.model = "m-1";
    edited.api_key = "sk-in-argument";
    auto ok = app.call("ai_profile_test", {{"profile", ai::profile_json(edited)}, {"key", "   "}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ((*ok)["ok"], true);
    EXPECT_EQ((*ok)["message"], "Модель m-1 ответила: «готов»");
    EXPECT_TRUE((*ok)["ms"].is_number_unsigned());
    const auto first = server.requests().at(0);
    EXPECT_EQ(first.header_values("Authorization"), std::vector<std::string>{"Bearer sk-stored"});
    const Json body = Json::parse(first.body);
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
    EXPECT_EQ(body["messages"][0]["content"], "Ответь одним словом: готов");
    EXPECT_EQ(body.value("stream", false), false);
    EXPECT_FALSE(body.contains("tools"));

    auto cut = app.call("ai_profile_test", {{"profile", ai::profile_json(edited)}, {"key", " sk-typed "}});
    EXPECT_EQ((*cut)["message"], "Модель m-1 ответила: «" + std::string(60, 'x') + "»");
    EXPECT_EQ(server.requests().at(1).header_values("Authorization"), std::vector<std::string>{"Bearer sk-typed"});

    auto failed = app.call("ai_profile_test", {{"profile", ai::profile_json(edited)}, {"key", nullptr}});
    EXPECT_EQ((*failed)["ok"], false);
    EXPECT_EQ((*failed)["message"], "сервер модели ответил 401: bad key");
    const std::string log = read_text(app.folders.log_file());
    EXPECT_NE(log.find("ассистент: проверка подключения успешна, "), std::string::npos);
    EXPECT_NE(log.find("ассистент: проверка подключения не удалась, "), std::string::npos);
    EXPECT_EQ(log.find("sk-"), std::string::npos);
}

TEST(ProfileTest, TheStoredKeyGoesOnlyToItsOwnOrigin) {
    ScriptedServer stored_server;
    ScriptedServer other_server;
    for (ScriptedServer* server : {&stored_server, &other_server}) {
        server->route("GET", "/v1/models", {json_reply(200, R"({"data":[{"id":"b"},{"id":"B"},{"id":"a"}]})")});
    }
    Harness app;
    Profile stored = default_profile();
    stored.id = "p1";
    stored.base_url = stored_server.base() + "/v1";
    stored.api_key = "sk-stored";
    app.state().assistant.settings.lock()->settings.profiles = {stored};

    EXPECT_EQ(app.call("ai_models", {{"profile", ai::profile_json(stored)}}).value(), Json::parse(R"(["B","a","b"])"));
    EXPECT_EQ(stored_server.requests().at(0).header_values("Authorization"),
              std::vector<std::string>{"Bearer sk-stored"});
    Profile moved = stored;
    moved.base_url = other_server.base() + "/v1";
    ASSERT_TRUE(app.call("ai_models", {{"profile", ai::profile_json(moved)}}));
    EXPECT_TRUE(other_server.requests().at(0).header_values("Authorization").empty());
    Profile fresh = moved;
    fresh.id = "new";
    ASSERT_TRUE(app.call("ai_models", {{"profile", ai::profile_json(fresh)}, {"key", "sk-typed"}}));
    EXPECT_EQ(other_server.requests().at(1).header_values("Authorization"),
              std::vector<std::string>{"Bearer sk-typed"});
}

TEST(ProfileTest, ThePlatformProfileGoesToThePlatformWithItsToken) {
    SignedIn platform;
    platform.sign_in();
    platform.world.route("GET", "/models",
                         {json_reply(200, kModels), json_reply(200, kModels), json_reply(200, R"({"data":[]})")});
    platform.world.route("POST", "/chat/completions", {json_reply(200, plain_reply("готов"))});

    EXPECT_EQ(platform.app.call("ai_models", {{"profile", ai::profile_json(platform_profile())}}).value(),
              Json::parse(R"(["lite","main","late"])"));
    auto tested = platform.app.call("ai_profile_test", {{"profile", ai::profile_json(platform_profile())}});
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_EQ((*tested)["message"], "Модель main ответила: «готов»");
    const auto chat = platform.world.server.requests().back();
    EXPECT_EQ(chat.path, "/api/v1/chat/completions");
    EXPECT_EQ(chat.header_values("Authorization"), std::vector<std::string>{"Bearer tok-abc"});
    EXPECT_EQ(chat.header_values("X-Velkora-Version"), std::vector<std::string>{"0.9.2"});
    EXPECT_EQ(platform.stored().model, "main");

    auto empty = platform.app.call("ai_profile_test", {{"profile", ai::profile_json(platform_profile())}});
    EXPECT_EQ((*empty)["ok"], false);
    EXPECT_EQ((*empty)["message"], "ИИ платформы ещё не настроен: модели пока не добавлены. Повторите позже.");
}

TEST(AccountCommands, SignInPollsUntilGrantedAndSignOutEndsTheSession) {
    SignedIn platform;
    platform.world.route("POST", "/device-auth/start",
                         {json_reply(200, R"({"deviceCode":"dev-1","userCode":"ABCD","expiresIn":30,"interval":0,
                                             "verificationUrl":"https://ai.tolvane.ru/device?code=ABCD"})")});
    platform.world.route(
        "POST", "/device-auth/poll",
        {json_reply(400, R"({"code":"DEVICE_AUTH_PENDING"})"), json_reply(400, R"({"code":"DEVICE_AUTH_SLOW_DOWN"})"),
         json_reply(200, token_answer("acc-1", 3600))});
    platform.world.route("POST", "/app/logout", {json_reply(204, "")});

    EXPECT_EQ(platform.app.call("account_sign_in_open").error(), "Вход не начат: нажмите «Войти»");
    auto started = platform.app.call("account_sign_in_start");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, Json::parse(R"({"userCode":"ABCD","verificationUrl":"https://ai.tolvane.ru/device?code=ABCD",
                                       "expiresIn":30,"interval":0})"));
    const auto start_body = Json::parse(platform.world.server.requests().front().body);
    EXPECT_EQ(start_body["version"], "0.9.2");
    platform.app.state().work.jobs.wait_all();
    EXPECT_EQ(platform.app.call("account_sign_in_open").error(), "Вход не начат: нажмите «Войти»");
    EXPECT_EQ(platform.app.shell.events().back().name, "account-changed");
    EXPECT_EQ(platform.app.shell.events().back().payload, Json::parse(R"({"signedIn":true,"error":null})"));
    EXPECT_EQ(platform.world.requests_to("/device-auth/poll"), 3u);
    {
        auto account = platform.app.state().assistant.account.lock();
        EXPECT_EQ(platform::load_platform_tokens(*account, platform.app.state().assistant.config_dir)->access_token,
                  "acc-1");
    }
    EXPECT_FALSE(std::filesystem::exists(platform.app.state().assistant.config_dir / platform::kTokensFileName));

    ASSERT_TRUE(platform.app.call("account_sign_out"));
    EXPECT_EQ(platform.world.server.requests().back().header_values("Authorization"),
              std::vector<std::string>{"Bearer acc-1"});
    EXPECT_EQ(platform.app.shell.events().back().payload, Json::parse(R"({"signedIn":false,"error":null})"));
    EXPECT_EQ(platform.app.call("ai_platform_models", {{"profile", "plat"}}).error(),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    EXPECT_EQ(read_text(platform.app.folders.log_file()).find("acc-1"), std::string::npos);
}

TEST(AccountCommands, APendingSignInOpensOnlyThePlatformsPagesAndEndsWhenCancelled) {
    SignedIn platform;
    platform.app.dispatcher->services().sign_in_spacing.shortest = std::chrono::seconds(30);
    platform.world.route("POST", "/device-auth/start",
                         {json_reply(200, R"({"deviceCode":"d1","userCode":"U1","expiresIn":600,"interval":5,
                                             "verificationUrl":"https://ai.tolvane.ru/device"})"),
                          json_reply(200, R"({"deviceCode":"d2","userCode":"U2","expiresIn":600,"interval":5,
                                             "verificationUrl":"https://evil.example/device"})")});
    ASSERT_TRUE(platform.app.call("account_sign_in_start"));
    ASSERT_TRUE(platform.app.call("account_sign_in_open"));
    EXPECT_EQ(platform.app.shell.opened_uris(), std::vector<std::string>{"https://ai.tolvane.ru/device"});

    // A new start ends the pending attempt; a page outside the platform's sites is never opened.
    ASSERT_TRUE(platform.app.call("account_sign_in_start"));
    EXPECT_EQ(platform.app.call("account_sign_in_open").error().kind(), ErrorKind::LinkRefused);
    EXPECT_EQ(platform.app.shell.opened_uris().size(), 1u);
    ASSERT_TRUE(platform.app.call("account_sign_in_cancel"));
    platform.app.state().work.jobs.wait_all();
    EXPECT_EQ(platform.world.requests_to("/device-auth/poll"), 0u);
    EXPECT_TRUE(platform.app.shell.events().empty());
    EXPECT_EQ(platform.app.call("account_sign_in_open").error(), "Вход не начат: нажмите «Войти»");
}
