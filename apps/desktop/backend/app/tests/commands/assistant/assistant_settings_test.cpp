// The settings commands through the dispatcher, with the key store in memory.

#include "velkora-app/commands/assistant_settings.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Both texts go through Json::parse, so a malformed literal throws in the test before the command
// is called. The default "{}" still sends a "keys" member, because the command refuses arguments
// without one.
Json settings_args(std::string_view settings, std::string_view keys = "{}") {
    return Json{{"settings", Json::parse(settings)}, {"keys", Json::parse(keys)}};
}

// Starts from default_profile(), so profiles built here differ only in id, address and key, and a
// changed result can only come from those three.
Profile held(std::string id, std::string url, std::string key) {
    Profile p = default_profile();
    p.id = std::move(id);
    p.base_url = std::move(url);
    p.api_key = std::move(key);
    return p;
}

// Keeps the order of the view's profiles, so comparing the result checks order as well as
// membership.
std::vector<std::string> ids_of(const Json& view) {
    std::vector<std::string> ids;
    for (const Json& p : view["settings"]["profiles"]) ids.push_back(p["id"].get<std::string>());
    return ids;
}

}  // namespace

TEST(AiSettingsCommands, TheViewShowsNoKeyAndTheFourteenFields) {
    Harness app;
    // Profile "a" brings a key inside itself and another in the keys map; the map's one is stored,
    // trimmed of its spaces and the no-break space U+00A0. "zzz" names no profile and "nobody" is
    // no profile's id.
    auto view = app.call("ai_settings_set",
                         settings_args(R"({"profiles":[{"id":"a","apiKey":"sk-in-profile"},{"id":"b"}],
        "active":"nobody","consents":["a"]})",
                                       R"({"a":"  sk-typed\u00a0 ","zzz":"ignored"})"));
    ASSERT_TRUE(view) << view.error();
    // Both keys sent begin with "sk-", so one search over the whole view covers either of them
    // leaking.
    EXPECT_EQ(dump_json(*view).find("sk-"), std::string::npos) << dump_json(*view);
    EXPECT_EQ((*view)["hasKey"], Json::parse(R"({"a":true,"b":false})"));
    // The unknown active id "nobody" gives way to "a", the first profile.
    EXPECT_EQ((*view)["settings"]["active"], "a");
    EXPECT_EQ((*view)["forbidCustom"], false);
    ASSERT_EQ((*view)["fields"].size(), 14u);
    EXPECT_EQ((*view)["fields"][0], Json::parse(R"(["name","название"])"));
    EXPECT_EQ((*view)["fields"][13], Json::parse(R"(["stream","поток"])"));
    // The view hides keys, so the stored one is read from the state, under a lock held only for
    // this statement.
    EXPECT_EQ(app.state().assistant.settings.lock()->settings.profiles[0].api_key, "sk-typed");
    EXPECT_EQ(app.call("ai_settings_get").value(), *view);
    EXPECT_NE(read_text(app.folders.log_file()).find("ассистент: настройки сохранены"), std::string::npos);

    // A blank key removes it; no typed key keeps it while the id stays.
    auto kept = app.call("ai_settings_set", settings_args(R"({"profiles":[{"id":"a"},{"id":"b"}]})", R"({"b":"   "})"));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ((*kept)["hasKey"], Json::parse(R"({"a":true,"b":false})"));
    // "a2" matches no saved id, so the key held under "a" does not pass to it.
    auto renamed = app.call("ai_settings_set", settings_args(R"({"profiles":[{"id":"a2"}]})"));
    EXPECT_EQ((*renamed)["hasKey"], Json::parse(R"({"a2":false})"));
}

// Calls settings_to_save directly, with no harness. Each profile id names what changes between the
// saved and the sent address.
TEST(AiSettingsCommands, KeysAndConsentsFollowAProfileOnlyWhileItsOriginStays) {
    Settings before;
    before.profiles = {held("same", "https://api.example/v1", "k1"), held("path", "https://api.example/v1", "k2"),
                       held("port", "https://api.example/v1", "k3"), held("host", "https://api.example/v1", "k4"),
                       held("typed", "http://api.example/v1", "k5")};
    Settings sent;
    // "same" differs only in spaces, letter case, the default port 443 and a trailing slash, so
    // its origin is equal. "path" changes only /v1 to /v2, which is not part of the origin.
    // "port", "host" and "typed" change the port, the host and the scheme.
    sent.profiles = {held("same", " https://API.example:443/v1/ ", ""), held("path", "https://api.example/v2", ""),
                     held("port", "https://api.example:8443/v1", ""), held("host", "https://evil.example/v1", ""),
                     held("typed", "https://api.example/v1", "")};
    // The managed mark and the locked list arrive from the sender here; neither survives into the
    // saved settings.
    sent.profiles[0].managed = true;
    sent.profiles[0].locked = {"model"};
    sent.consents = {"same", "path", "port", "host", "typed"};
    // Passed by reference and narrowed by the call: "host" drops out with its changed origin,
    // "same" stays.
    UnreadableKeys unreadable{"host", "same"};
    const Settings saved = settings_to_save(sent, StringMap{{"typed", "k-new"}}, before, unreadable);
    std::vector<std::string> keys;
    for (const Profile& p : saved.profiles) keys.push_back(p.api_key);
    EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2", "", "", "k-new"}));
    // "typed" keeps its newly typed key but loses its consent, since going from http to https
    // makes another origin.
    EXPECT_EQ(saved.consents, (std::vector<std::string>{"same", "path"}));
    EXPECT_FALSE(saved.profiles[0].managed);
    EXPECT_TRUE(saved.profiles[0].locked.empty());
    EXPECT_EQ(unreadable, UnreadableKeys{"same"});
}

TEST(AiSettingsCommands, PolicyProfilesComeBackAndCustomOnesGoWhenForbidden) {
    Harness app;
    Policy policy;
    Profile corp = default_profile();
    corp.id = "corp";
    corp.model = "m-admin";
    corp.locked = {"model"};
    policy.profiles = {corp};
    policy.forbid_custom_profiles = true;
    // The policy has to be in the state before the first save, which merges it into the result.
    app.state().assistant.policies = {policy};
    // Claiming "managed" does not save "mine" from the ban on custom profiles. For "corp" the
    // locked model stays "m-admin", while the unlocked name takes the user's value.
    auto view = app.call("ai_settings_set", settings_args(R"({"profiles":[{"id":"mine","managed":true},
        {"id":"corp","model":"m-user","name":"Мой"}]})"));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(ids_of(*view), std::vector<std::string>{"corp"});
    EXPECT_EQ((*view)["settings"]["profiles"][0]["model"], "m-admin");
    EXPECT_EQ((*view)["settings"]["profiles"][0]["name"], "Мой");
    EXPECT_EQ((*view)["settings"]["profiles"][0]["managed"], true);
    EXPECT_EQ((*view)["forbidCustom"], true);
    // Even settings without profiles give "corp" back.
    auto again = app.call("ai_settings_set", settings_args("{}"));
    EXPECT_EQ(ids_of(*again), std::vector<std::string>{"corp"});
}

TEST(AiSettingsCommands, ConsentIsRecordedOnceAndFailedSavesChangeNothing) {
    Harness app;
    EXPECT_EQ(app.call("ai_consent", {{"profile", "p"}}).value(), Json(nullptr));
    EXPECT_EQ(app.call("ai_consent", {{"profile", "p"}}).value(), Json(nullptr));
    EXPECT_EQ(app.state().assistant.settings.lock()->settings.consents, std::vector<std::string>{"p"});

    // A configuration folder that cannot be made (a file stands in its place).
    const fs::path config = app.state().assistant.config_dir;
    // Taken after the successful consents and before the folder is switched, to show later that
    // the failed saves left this file as it was.
    const std::string old = read_text(config / "ai.json");
    write_text(app.folders.root / "blocked", "");
    app.state().assistant.config_dir = app.folders.root / "blocked" / "config";
    auto failed = app.call("ai_settings_set", settings_args(R"({"profiles":[{"id":"new"}]})", R"({"new":"k"})"));
    auto consent = app.call("ai_consent", {{"profile", "q"}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with("хранилище: ")) << failed.error();
    ASSERT_FALSE(consent);
    // The refused "new" profile must be absent from memory too, not just from disk.
    EXPECT_TRUE(ids_of(app.call("ai_settings_get").value()).empty());
    EXPECT_EQ(read_text(config / "ai.json"), old);
    // The refused consent stays for the run.
    EXPECT_EQ(app.state().assistant.settings.lock()->settings.consents, (std::vector<std::string>{"p", "q"}));
}

TEST(AiSettingsCommands, WrongArgumentsAreRefusedAndNothingIsSaved) {
    Harness app;
    // Each expected text is compared as a prefix, so only the first case pins down the reason; the
    // others pin which argument was refused.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"settings":{},"keys":{"a":1}})",
         "invalid args `keys` for command `ai_settings_set`: invalid type: integer `1`, expected a string"},
        {R"({"settings":{"profiles":[{"vision":"on"}]},"keys":{}})", "invalid args `settings`"},
        {R"({"settings":{"active":null},"keys":{}})", "invalid args `settings`"},
        {R"({"settings":[],"keys":{}})", "invalid args `settings`"},
        {R"({"settings":{}})", "invalid args `keys`"},
    };
    for (const auto& [args, expected] : cases) {
        auto answer = app.call("ai_settings_set", Json::parse(args));
        ASSERT_FALSE(answer) << args;
        EXPECT_TRUE(answer.error().text().starts_with(expected)) << answer.error();
    }
    EXPECT_FALSE(app.call("ai_consent", {{"profile", 3}}));
    // Checked after all the refusals, so a single one that saved anyway would leave the file
    // behind.
    EXPECT_FALSE(fs::exists(app.state().assistant.config_dir / "ai.json"));
}
