// velkora-cmd against a TLS stand-in of the platform named by its switches: the sign-in's polls
// on the account's job, then the platform's AI with the granted token.

#include <gtest/gtest.h>

#include "velkora-work/ai_policy.hpp"

#include "cmd_session.hpp"
#include "platform_fixture.hpp"

using namespace velkora;
using namespace velkora::platform_test;
using namespace velkora::test_support;
using velkora::testing::json_reply;

// Runs velkora-cmd as a whole program and judges it by its exit code, answers, events and log. The
// first test scripts settings, sign-in and balance commands in one session, with replies routed on
// a local server, then reads back the last request that server received. The second passes an
// address on the command line that is refused.
TEST(VelkoraCmdPlatform, SignsInThenAsksThePlatformWithTheGrantedToken) {
    PlatformWorld world;
    world.route("POST", "/device-auth/start",
                {json_reply(200, R"({"deviceCode":"dev-1","userCode":"ABCD","expiresIn":60,"interval":0,
                                    "verificationUrl":"https://ai.tolvane.ru/device"})")});
    world.route("POST", "/device-auth/poll", {json_reply(200, token_answer("acc-cmd", 3600))});
    world.route("GET", "/balance", {json_reply(200, R"({"balance":1234.5,"currency":"RUB"})")});
    Profile profile = default_profile();
    profile.id = "plat";
    profile.platform = true;
    const Json settings{{"settings", {{"profiles", Json::array({ai::profile_json(profile)})}}},
                        {"keys", Json::object()}};

    TempDir dir;
    // The order matters: the first balance is asked before the profile is stored, the settings
    // come before the sign-in, and waiting for the jobs lets the poll finish so that the last
    // balance has a token to send. The wait gives an answer too, hence five.
    const CmdRun run = run_cmd(
        dir,
        {command("ai_platform_balance", {{"profile", "plat"}}), command("ai_settings_set", settings),
         command("account_sign_in_start"), wait_for_jobs(), command("ai_platform_balance", {{"profile", "plat"}})},
        {.switches = {"--platform", world.config.base_url, "--platform-ca", world.config.ca_file->string()}});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), 5u) << run.log;
    EXPECT_EQ(run.answers[0]["ok"], Json(nullptr));
    EXPECT_EQ(run.answers[2]["ok"]["userCode"], "ABCD");
    // Comparing the whole list also fails on a repeated event.
    EXPECT_EQ(events_named(run, "account-changed"),
              std::vector<Json>{Json::parse(R"({"signedIn":true,"error":null})")});
    // 1234.5 is shown with a decimal comma and two places, RUB as its sign.
    EXPECT_EQ(run.answers[4]["ok"], "Баланс ИИ: 1234,50 ₽") << run.log;
    // The last command is the balance, so the last request must carry the token that the poll
    // handed out, in a single header.
    EXPECT_EQ(world.server.requests().back().header_values("Authorization"),
              std::vector<std::string>{"Bearer acc-cmd"});
    // The granted token must stay out of the log, and no tokens.json may appear in the
    // configuration folder.
    EXPECT_EQ(run.log.find("acc-cmd"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "ru.tolvane.velkora" / "tokens.json"));
}

TEST(VelkoraCmdPlatform, RefusesAPlatformAddressThatIsNotHttps) {
    TempDir dir;
    // The address already ends in /api/v1, so the scheme alone causes the refusal.
    const CmdRun run = run_cmd(dir, {command("app_version")},
                               {.switches = {"--platform", "http://127.0.0.1:9/api/v1"}});
    EXPECT_NE(run.exit_code, 0);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(run.answers[0]["err"],
              "Адрес платформы должен начинаться с https:// и оканчиваться на /api/v1: http://127.0.0.1:9/api/v1");
}
