/*
 * Checks how profiles, policies and settings are read from JSON, how policies are merged into
 * settings, and how settings are written. The reading tests go from text to a value or to an error
 * that names the place. The merge tests build `Settings` and `Policy` values in memory and let
 * `apply_policy_profiles` change the settings in place. The last tests write a value and read it
 * back, so the writer and the reader must agree on keys, defaults and number forms.
 */
#include "velkora-ai/settings.hpp"

#include <limits>

#include <gtest/gtest.h>

using namespace velkora;
using namespace velkora::ai;

namespace {

Profile read(std::string_view text) {
    auto json = parse_json_strict(text);
    EXPECT_TRUE(json) << text;
    auto profile = parse_profile(*json);
    EXPECT_TRUE(profile) << text << ": " << profile.error().text;
    // Googletest's ASSERT macros need a function returning void, so a refused profile is recorded
    // as a failure and replaced by an empty one.
    return profile.value_or(Profile{});
}

std::string read_error(std::string_view text) {
    auto policy = parse_policy(text);
    EXPECT_FALSE(policy) << text;
    // An empty result means the text was accepted; no expected mention can be found in it, so the
    // caller's check fails as well.
    return policy ? std::string() : policy.error().text;
}

// A profile that differs from the default only in id and managed flag, so that what a merge test
// changes afterwards is all that matters to it.
Profile named(std::string id, bool managed = false) {
    Profile p = default_profile();
    p.id = std::move(id);
    p.managed = managed;
    return p;
}

}  // namespace

TEST(Profiles, DefaultsAndReadingRules) {
    const Profile p = read(R"({"id":"p1","name":"Мой"})");
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.name, "Мой");
    EXPECT_EQ(p.base_url, "https://api.openai.com/v1");
    EXPECT_EQ(p.context_window, 128000u);
    EXPECT_EQ(p.tools, ToolMode::Auto);
    EXPECT_TRUE(p.stream);
    EXPECT_FALSE(p.vision);
    // An absent temperature stays unset rather than becoming 0, which would be a real setting.
    EXPECT_FALSE(p.temperature);

    // An integer is accepted where a fraction is allowed, null leaves an optional field unset, and
    // an unknown key is skipped whatever it holds. The context window here is the largest 32-bit
    // value.
    const Profile q = read(R"({"temperature":1,"topP":null,"maxOutputTokens":null,"stream":false,
        "tools":"off","headers":[["X-A","1"]],"comment":{"any":[1,2]},"contextWindow":4294967295})");
    EXPECT_EQ(q.temperature, 1.0);
    EXPECT_FALSE(q.top_p);
    EXPECT_FALSE(q.max_output_tokens);
    EXPECT_FALSE(q.stream);
    EXPECT_EQ(q.tools, ToolMode::Off);
    EXPECT_EQ(q.headers, (std::vector<std::pair<std::string, std::string>>{{"X-A", "1"}}));
    EXPECT_EQ(q.context_window, 4294967295u);
}

TEST(Policies, ReadingErrors) {
    // An error names the path to the value that failed. A header that is not a pair is reported as
    // a whole, at `headers[0]`, whether it has one value, three or is no array. The window
    // 4294967296 is one past the 32-bit range. Empty or blank text is a parse error and not an
    // empty policy.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"profiles":[{"contextWindow":128000.5}]})", "profiles[0].contextWindow"},
        {R"({"profiles":[{"contextWindow":-1}]})", "profiles[0].contextWindow"},
        {R"({"profiles":[{"contextWindow":4294967296}]})", "profiles[0].contextWindow"},
        {R"({"profiles":[{"tools":"ON"}]})", "profiles[0].tools"},
        {R"({"profiles":[{"vision":null}]})", "profiles[0].vision"},
        {R"({"profiles":[{"headers":[["a"]]}]})", "profiles[0].headers[0]"},
        {R"({"profiles":[{"headers":[["a","b","c"]]}]})", "profiles[0].headers[0]"},
        {R"({"profiles":[{"headers":["a"]}]})", "profiles[0].headers[0]"},
        {R"({"profiles":[{"id":"a","id":"b"}]})", "duplicate key \"id\""},
        {R"({"forbidCustomProfiles":"yes"})", "forbidCustomProfiles"},
        {R"({"profiles":{}})", "profiles"},
        {R"([])", "the top level"},
        {R"({} {})", "parse error"},
        {"", "parse error"},
        {"  \n", "parse error"},
    };
    for (const auto& [text, mention] : cases) {
        const std::string error = read_error(text);
        EXPECT_NE(error.find(mention), std::string::npos) << text << " → " << error;
    }
}

TEST(Policies, Fields) {
    // A profile in a policy may consist of an id alone.
    auto policy = parse_policy(
        R"({"defaultProfile":"b","forbidCustomProfiles":true,"preconsented":true,
            "cloudAiDisabled":true,"updatesDisabled":true,"profiles":[{"id":"a"},{"id":"b"}]})");
    ASSERT_TRUE(policy) << policy.error().text;
    EXPECT_EQ(policy->profiles.size(), 2u);
    EXPECT_EQ(policy->default_profile, "b");
    EXPECT_TRUE(policy->forbid_custom_profiles && policy->preconsented && policy->cloud_ai_disabled);
    // A null default profile is none.
    auto none = parse_policy(R"({"defaultProfile":null})");
    ASSERT_TRUE(none) << none.error().text;
    EXPECT_EQ(none->default_profile, std::nullopt);
}

TEST(PolicyMerge, NewProfilesGoFirstAndActiveIsRepaired) {
    Settings s;
    s.profiles = {named("user1"), named("user2")};
    // Even with no policy to merge, the call repairs the active id: it was empty and becomes the
    // first profile.
    apply_policy_profiles(s, {});
    EXPECT_EQ(s.active, "user1");

    Policy p;
    p.profiles = {named("A"), named("B")};
    apply_policy_profiles(s, {p});
    std::vector<std::string> ids;
    for (const Profile& q : s.profiles) ids.push_back(q.id);
    // Each new profile goes to the front in turn, A and then B, so the policy's last one ends up
    // first.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "A", "user1", "user2"}));
    EXPECT_TRUE(s.profiles[0].managed);
    // An active id that still names a profile is kept, although the list now starts with another.
    EXPECT_EQ(s.active, "user1");

    Settings empty;
    // With no profile to fall back on, an id that names nothing is cleared.
    empty.active = "gone";
    apply_policy_profiles(empty, {});
    EXPECT_EQ(empty.active, "");
}

TEST(PolicyMerge, LockedFieldsComeFromThePolicy) {
    // Both profiles have the id corp, so they are merged into one entry instead of the policy's
    // being added as new. They differ in nearly every field set here, which shows for each whose
    // value won.
    Profile user = named("corp");
    user.name = "Мой";
    user.model = "m-user";
    user.model_pinned = true;
    user.base_url = "https://user.example/v1";
    user.dropped_params = {"top_p"};
    user.use_max_completion_tokens = true;
    Profile admin = named("corp");
    admin.name = "Корп";
    admin.model = "m-admin";
    admin.base_url = "https://corp.example/v1";
    admin.platform = true;
    admin.locked = {"baseUrl"};

    Settings s;
    s.profiles = {user};
    Policy p;
    p.profiles = {admin};
    apply_policy_profiles(s, {p});
    const Profile& merged = s.profiles.at(0);
    // Only the base URL is locked, so it comes from the policy, while name, model and the
    // parameters stay the user's.
    EXPECT_EQ(merged.base_url, "https://corp.example/v1");
    // The platform flag is not in the locked list and still follows the policy, as do the managed
    // flag and the list itself.
    EXPECT_TRUE(merged.platform);
    EXPECT_EQ(merged.name, "Мой");
    EXPECT_EQ(merged.model, "m-user");
    EXPECT_TRUE(merged.model_pinned);
    EXPECT_EQ(merged.dropped_params, std::vector<std::string>{"top_p"});
    EXPECT_TRUE(merged.use_max_completion_tokens);
    EXPECT_TRUE(merged.managed);
    EXPECT_EQ(merged.locked, std::vector<std::string>{"baseUrl"});

    // With every field locked, the profile is the policy's own.
    for (const auto& field : kProfileFields) admin.locked.emplace_back(field.id);
    Settings all;
    all.profiles = {user};
    // The policy holds a copy of the profile made before the further locks were added, so it has
    // to be assigned again.
    p.profiles = {admin};
    apply_policy_profiles(all, {p});
    Profile expected = admin;
    // Merging sets the managed flag itself; the policy's profile does not carry it.
    expected.managed = true;
    EXPECT_EQ(all.profiles.at(0), expected);
}

TEST(PolicyMerge, ConsentsForbiddenCustomDefaultAndCloud) {
    Settings s;
    // One managed profile that the policy below does not mention, and one of the user's own.
    s.profiles = {named("old-managed", true), named("mine")};
    Profile cloud = named("cloud");
    cloud.platform = true;
    Policy p;
    p.profiles = {named("a"), cloud};
    p.preconsented = true;
    p.forbid_custom_profiles = true;
    p.default_profile = "cloud";
    p.cloud_ai_disabled = true;
    apply_policy_profiles(s, {p});
    apply_policy_profiles(s, {p});  // merging again adds no consent twice
    std::vector<std::string> ids;
    for (const Profile& q : s.profiles) ids.push_back(q.id);
    // The user's own profile goes because custom ones are forbidden, and cloud goes because it is
    // a platform profile while cloud AI is disabled. The older managed profile stays, though this
    // policy does not list it.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "old-managed"}));
    // Consent is recorded for both policy profiles, including cloud, which is not in the final
    // list.
    EXPECT_EQ(s.consents, (std::vector<std::string>{"a", "cloud"}));
    // The policy's default names the removed cloud profile, so the first one left becomes active.
    EXPECT_EQ(s.active, "a");
}

TEST(Settings, ReadingDefaultsAndErrors) {
    auto empty = parse_settings("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Settings{});
    auto read_back = parse_settings(R"({"profiles":[{"id":"p","name":"П"}],"active":"p","consents":["p"],"x":1})");
    ASSERT_TRUE(read_back) << read_back.error().text;
    // A profile inside settings gets the same defaults as one read by itself.
    EXPECT_EQ(read_back->profiles.at(0).stream, true);
    EXPECT_EQ(read_back->profiles.at(0).context_window, 128000u);
    EXPECT_EQ(read_back->active, "p");
    // Settings are read as strictly as policies: blank text, text after the object, a wrong type,
    // a repeated key at either level and a negative count each refuse the whole text.
    const std::string_view refused[] = {
        "",
        "  ",
        "{} x",
        R"({"active":1})",
        R"({"consents":[1]})",
        R"({"active":"a","active":"b"})",
        R"({"profiles":[{"id":"a","id":"b"}]})",
        R"({"profiles":[{"maxOutputTokens":-1}]})",
    };
    for (const std::string_view text : refused) EXPECT_FALSE(parse_settings(text)) << text;
}

TEST(Settings, WrittenFormAndRoundTrip) {
    Settings s;
    Profile p = default_profile();
    p.id = "p1";
    p.api_key = "sk-secret";
    p.temperature = 1.0;
    p.top_p = 0.1;
    p.headers = {{"X-A", "1"}};
    s.profiles = {p};
    s.active = "p1";
    const std::string written = format_settings(s);
    EXPECT_TRUE(written.starts_with("{\n  \"profiles\": [\n    {\n      \"id\": \"p1\",")) << written;
    EXPECT_NE(written.find("\"apiKey\": \"sk-secret\""), std::string::npos);
    // A whole number keeps its fraction, and 0.1 is written in its short form rather than with all
    // the digits of the stored double.
    EXPECT_NE(written.find("\"temperature\": 1.0,"), std::string::npos);
    EXPECT_NE(written.find("\"topP\": 0.1,"), std::string::npos);
    // An unset optional is written as null, so its key is still there.
    EXPECT_NE(written.find("\"maxOutputTokens\": null,"), std::string::npos);
    EXPECT_NE(written.find("\"consents\": []"), std::string::npos);
    EXPECT_FALSE(written.ends_with("\n"));
    auto back = parse_settings(written);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, s);

    // An empty key is not written; a number that is not finite is null.
    s.profiles[0].api_key.clear();
    s.profiles[0].temperature = std::numeric_limits<double>::infinity();
    const std::string keyless = format_settings(s);
    EXPECT_EQ(keyless.find("apiKey"), std::string::npos);
    EXPECT_NE(keyless.find("\"temperature\": null,"), std::string::npos);
}

TEST(Profiles, JsonKeysInFieldOrder) {
    const Json json = profile_json(default_profile());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The order is that of the fields and not alphabetical, so `Json` has to keep insertion order.
    // There is no apiKey here, because the default profile's key is empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "name",
                                              "baseUrl",
                                              "model",
                                              "temperature",
                                              "topP",
                                              "maxOutputTokens",
                                              "reasoningEffort",
                                              "contextWindow",
                                              "headers",
                                              "systemPrompt",
                                              "tools",
                                              "vision",
                                              "stream",
                                              "droppedParams",
                                              "useMaxCompletionTokens",
                                              "locked",
                                              "managed",
                                              "platform",
                                              "modelPinned"}));
    auto back = parse_profile(json);
    ASSERT_TRUE(back);
    // The profile reads back equal although the empty key was never written.
    EXPECT_EQ(*back, default_profile());
}
