/*
 * Calls the commands by name through an in-process Harness and checks the JSON answer together
 * with what the command left behind: URIs and check marks recorded by the harness's shell, lines
 * in its log. Files a command reads are written into the harness's folders first, so a call made
 * before the write shows the answer for a missing file. Most case tables build a new Harness per
 * case, which keeps files and recorded URIs from carrying over. The theme table shares one, so
 * each case there must also undo the marks of the case before.
 */
#include "velkora-app/commands/shell_info.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(ShellInfo, VersionAndBuildFacts) {
    Harness h;
    EXPECT_EQ(h.call("app_version").value(), Json("0.9.2"));
    const Json info = h.call("build_info").value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    // The order counts as well as the names: a Json type that sorted its keys would put "arch"
    // first and fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "commit", "built", "os", "arch"}));
    EXPECT_EQ(info["version"], "0.9.2");
    // regex_match has to cover the whole string, so the commit is exactly ten lowercase hex
    // digits. The pattern for `built` checks the shape only; a month 99 would pass.
    EXPECT_TRUE(std::regex_match(info["commit"].get<std::string>(), std::regex("[0-9a-f]{10}"))) << info["commit"];
    EXPECT_TRUE(std::regex_match(info["built"].get<std::string>(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // Literal values, so this test holds only for a build for Linux on x86_64.
    EXPECT_EQ(info["os"], "linux");
    EXPECT_EQ(info["arch"], "x86_64");
}

TEST(ShellInfo, Notices) {
    Harness h;
    const fs::path file = *h.folders.resolver->resource / "THIRD-PARTY-NOTICES.txt";
    // A missing file is answered with a fixed text as a success, not as an error. The later calls
    // use the same harness and see each new content, so the answer may not be kept from the first
    // call.
    EXPECT_EQ(h.call("third_party_notices").value(), Json(std::string(kNoticesMissingText)));
    write_text(file, "zlib — лицензия zlib\n");
    EXPECT_EQ(h.call("third_party_notices").value(), Json("zlib — лицензия zlib\n"));
    // C3 starts a two-byte UTF-8 sequence and needs a byte from 80 to BF after it; 28 is "(", so
    // the file is not valid UTF-8 and is answered like a missing one.
    write_text(file, "bad \xC3\x28 text");
    EXPECT_EQ(h.call("third_party_notices").value(), Json(std::string(kNoticesMissingText)));
}

TEST(ShellInfo, OpenUrlOpensOnlyTheProductsLinks) {
    struct Case {
        std::string url;
        bool opens;
    };
    const Case cases[] = {
        {"https://velkora.tolvane.ru/", true},
        {"https://ai.tolvane.ru/account?tab=balance", true},
        {"https://support.tolvane.ru/kb/42#top", true},
        {"https://VELKORA.tolvane.ru/", false},
        {"http://velkora.tolvane.ru/", false},
        {"https://velkora.tolvane.ru", false},
        {"https://velkora.tolvane.ru.evil.example/", false},
        {"https://example.com/https://velkora.tolvane.ru/", false},
        {"https://velkora.tolvane.ru/a b", false},
        {"https://velkora.tolvane.ru/?q='x'", false},
        {"https://velkora.tolvane.ru/?q=\"x\"", false},
        {"https://velkora.tolvane.ru/\nx", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Harness h;
        auto result = h.call("open_url", Json{{"url", c.url}});
        if (c.opens) {
            EXPECT_EQ(result.value(), Json(nullptr)) << c.url;
            EXPECT_EQ(h.shell.opened_uris(), std::vector<std::string>{c.url});
        } else {
            EXPECT_EQ(result.error(), "Ссылка не открывается: " + c.url);
            EXPECT_TRUE(h.shell.opened_uris().empty()) << c.url;
        }
    }
}

TEST(ShellInfo, OpenUrlHandsShellCharactersOverAsOneArgument) {
    Harness h;
    // None of these characters is among those the command refuses, so the URL must reach the shell
    // unchanged and as a single entry.
    const std::string url = "https://velkora.tolvane.ru/?a=$(touch${IFS}x)&b=`id`;c|d";
    EXPECT_EQ(h.call("open_url", Json{{"url", url}}).value(), Json(nullptr));
    EXPECT_EQ(h.shell.opened_uris(), std::vector<std::string>{url});
    // From here the URL still passes the check but the opening fails, which gives a different
    // error text with the shell's reason at its end.
    h.shell.fail_open_uri("нет приложения для https");
    EXPECT_EQ(h.call("open_url", Json{{"url", url}}).error(), "Браузер не открылся: нет приложения для https");
}

TEST(ShellInfo, UiNoteKeepsTheFirst2000Characters) {
    Harness h;
    const std::string latin(5000, 'a');
    // 1500 letters of two bytes are 3000 bytes but fewer than 2000 characters, so this note must
    // stay whole; a limit counted in bytes would cut it.
    std::string cyrillic;
    for (int i = 0; i < 1500; ++i) cyrillic += "ж";
    std::string mixed;
    for (int i = 0; i < 2001; ++i) mixed += "ё";
    ASSERT_EQ(h.call("ui_note", Json{{"text", latin}}).value(), Json(nullptr));
    ASSERT_TRUE(h.call("ui_note", Json{{"text", cyrillic}}));
    ASSERT_TRUE(h.call("ui_note", Json{{"text", mixed}}));
    const auto lines = h.log_lines();
    // The notes are looked up from the end because other lines may precede them. With fewer than
    // three lines, size() - 3 would wrap around to a huge index, so the test stops here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "00:00:00 окно: " + std::string(2000, 'a'));
    EXPECT_EQ(lines[lines.size() - 2], "00:00:00 окно: " + cyrillic);
    // 2001 letters are 4002 bytes; the first 4000 bytes are the 2000 letters that are kept.
    EXPECT_EQ(lines[lines.size() - 1], "00:00:00 окно: " + mixed.substr(0, 4000));
}

TEST(ShellInfo, SetThemeChecksOneItemAndSetsTheWindow) {
    struct Case {
        std::string theme;
        std::map<std::string, bool> marks;
        WindowTheme window;
    };
    // An unknown name such as "Dark" is no error: it clears all three marks and puts the window
    // back to the system theme.
    const Case cases[] = {
        {"dark", {{"theme-dark", true}, {"theme-light", false}, {"theme-system", false}}, WindowTheme::Dark},
        {"light", {{"theme-dark", false}, {"theme-light", true}, {"theme-system", false}}, WindowTheme::Light},
        {"system", {{"theme-dark", false}, {"theme-light", false}, {"theme-system", true}}, WindowTheme::System},
        {"Dark", {{"theme-dark", false}, {"theme-light", false}, {"theme-system", false}}, WindowTheme::System},
    };
    Harness h;
    for (const Case& c : cases) {
        EXPECT_EQ(h.call("set_theme", Json{{"theme", c.theme}}).value(), Json(nullptr));
        EXPECT_EQ(h.shell.check_marks(), c.marks) << c.theme;
        EXPECT_EQ(h.shell.window_theme(), c.window) << c.theme;
    }
    // Setting check marks sends no menu event.
    EXPECT_TRUE(h.shell.events().empty());
}

TEST(ShellInfo, UpdateDisabledReadsBothPolicyFiles) {
    struct Case {
        std::optional<std::string> resource, machine;
        bool disabled;
    };
    // Either file is enough to disable updates, but only with a JSON boolean `true` in a top-level
    // object: the string "true", the number 1 and an object inside an array do not count. A file
    // that does not parse is passed over, and the other one still decides.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {R"({"updatesDisabled":false})", R"({"updatesDisabled":true})", true},
        {R"({"updatesDisabled":true})", std::nullopt, true},
        {std::nullopt, R"({"updatesDisabled":"true"})", false},
        {R"({"updatesDisabled":1})", R"([{"updatesDisabled":true}])", false},
        {"{ broken", R"({"profiles":[],"updatesDisabled":true})", true},
        // A repeated key takes its last value here: this file is not read as a policy record.
        {R"({"updatesDisabled":false,"updatesDisabled":true})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        Harness h;
        if (c.resource) write_text(*h.folders.resolver->resource / "ai-policy.json", *c.resource);
        if (c.machine) write_text(*h.folders.resolver->machine / "ai-policy.json", *c.machine);
        EXPECT_EQ(h.call("update_disabled").value(), Json(c.disabled))
            << c.resource.value_or("-") << " / " << c.machine.value_or("-");
    }
}

TEST(ShellInfo, PolicyFilesOthersMayChangeCountForNothing) {
    struct Case {
        fs::perms file, folder;
        bool counts;
    };
    // Write permission for the group or for others, on the file or on its folder, is enough to
    // make the file count for nothing: 0664 and 0775 add it for the group, 0646 for others, 0777
    // for both.
    const Case cases[] = {
        {fs::perms(0644), fs::perms(0755), true},  {fs::perms(0664), fs::perms(0755), false},
        {fs::perms(0646), fs::perms(0755), false}, {fs::perms(0644), fs::perms(0777), false},
        {fs::perms(0644), fs::perms(0775), false},
    };
    for (const Case& c : cases) {
        Harness h;
        const fs::path folder = *h.folders.resolver->machine;
        write_text(folder / "ai-policy.json", R"({"updatesDisabled":true})");
        // Set explicitly after writing, so the umask of the test run has no say in the mode.
        fs::permissions(folder / "ai-policy.json", c.file);
        fs::permissions(folder, c.folder);
        // The mode is printed in decimal on failure: 0644 appears as 420.
        EXPECT_EQ(h.call("update_disabled").value(), Json(c.counts)) << static_cast<int>(c.file);
        EXPECT_EQ(policy_file_trusted(folder / "ai-policy.json"), c.counts);
        fs::permissions(folder, fs::perms(0755));
    }
}
