// The keyring store against a gnome-keyring daemon of the test's own session bus (ctest starts
// it with a private HOME): keys typed in the settings reach the keyring and no file, and come
// back at the next start, also one that another program stored.

#include "velkora-shell/secret_key_store.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-work/assistant/settings_file.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;
using velkora::testing::run_tool;

namespace {

std::string lookup(std::string_view id) {
    auto found = run_tool({"secret-tool", "lookup", "service", "ru.tolvane.velkora.ai", "username", std::string(id)});
    return found.exit_code == 0 ? found.output : std::string("(нет записи)");
}

EngineLoaders keyring_loaders() {
    EngineLoaders loaders = missing_engines();
    loaders.open_key_store = [] { return shell::make_secret_key_store(); };
    return loaders;
}

// Whether any file under the folder holds the text.
bool found_in_files(const fs::path& folder, std::string_view text) {
    return run_tool({"grep", "-r", "-q", "-F", std::string(text), folder.string()}).exit_code == 0;
}

}  // namespace

TEST(KeyringStore, TypedKeysLiveInTheKeyringOnly) {
    Harness app({"velkora"}, {}, keyring_loaders());
    const Json sent = Json::parse(
        R"({"settings":{"profiles":[{"id":"p1","model":"m"},{"id":"p2","model":"m"}],"active":"p1"},
            "keys":{"p1":" sk-test-123 "}})");
    auto view = app.call("ai_settings_set", sent);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["hasKey"], Json::parse(R"({"p1":true,"p2":false})"));
    EXPECT_EQ(lookup("p1"), "sk-test-123");

    // Nothing the program wrote holds the key, and the keyring's own file keeps it sealed.
    EXPECT_FALSE(found_in_files(app.folders.root.path(), "sk-test-123"));
    EXPECT_FALSE(found_in_files(std::getenv("HOME"), "sk-test-123"));

    // Another program's entry for p2 and ours for p1 are both read at the next start.
    ASSERT_EQ(run_tool({"sh", "-c",
                        "printf sk-from-tool | secret-tool store --label=test service ru.tolvane.velkora.ai "
                        "username p2"})
                  .exit_code,
              0);
    auto store = shell::make_secret_key_store();
    LoadedAiSettings loaded = load_ai_settings(app.folders.resolver->config.value(), *store);
    ASSERT_EQ(loaded.settings.profiles.size(), 2u);
    EXPECT_EQ(loaded.settings.profiles[0].api_key, "sk-test-123");
    EXPECT_EQ(loaded.settings.profiles[1].api_key, "sk-from-tool");
    EXPECT_TRUE(loaded.unreadable_keys.empty());

    // A blank key removes the entry.
    auto cleared = app.call("ai_settings_set",
                            Json::parse(R"({"settings":{"profiles":[{"id":"p1"}]},"keys":{"p1":"  "}})"));
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(lookup("p1"), "(нет записи)");
}

// Run by ctest on its own, with a session bus address where no bus listens.
TEST(NoKeyring, EachCallIsAStorageErrorAndTheSettingsAreSavedWithoutTheKey) {
    auto got = shell::make_secret_key_store()->get("p1");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ai::AiErrorKind::Storage);

    Harness app({"velkora"}, {}, keyring_loaders());
    auto view = app.call("ai_settings_set",
                         Json::parse(R"({"settings":{"profiles":[{"id":"p1"}]},"keys":{"p1":"sk-refused-1"}})"));
    ASSERT_TRUE(view) << view.error();
    // The key stays for the run, and is written nowhere.
    EXPECT_EQ((*view)["hasKey"]["p1"], true);
    EXPECT_TRUE(fs::exists(app.folders.resolver->config.value() / "ai.json"));
    EXPECT_FALSE(found_in_files(app.folders.root.path(), "sk-refused-1")) << "a key reached a file";
    EXPECT_TRUE(found_in_files(app.folders.root.path(), "не сохранён в связке ключей"));
}

TEST(KeyringStore, ThePlatformTokensHaveAnEntryOfTheirOwn) {
    auto store = shell::make_account_key_store();
    ASSERT_TRUE(store->set("tokens", R"({"accessToken":"a-1"})"));
    const auto found = run_tool(
        {"secret-tool", "lookup", "service", "ru.tolvane.velkora.account", "username", "tokens"});
    EXPECT_EQ(found.exit_code, 0);
    EXPECT_EQ(found.output, R"({"accessToken":"a-1"})");
    EXPECT_EQ(lookup("tokens"), "(нет записи)");
    EXPECT_EQ(store->get("tokens").value(), R"({"accessToken":"a-1"})");
    ASSERT_TRUE(store->remove("tokens"));
    EXPECT_EQ(store->get("tokens").value(), std::nullopt);
}
