/*
 * Checks the small rules chats rest on: ids derived from a document key, list order, titles, the
 * clock and the in-memory key store. The tests share no state and work on literal data. The digest
 * test alone runs a shell command, to get its expected value from a second source.
 */
#include "velkora-ai/chat_rules.hpp"

#include <set>

#include <gtest/gtest.h>

#include "velkora-ai/key_store.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "repeated_text.hpp"

using namespace velkora::ai;
using velkora::ai::testing::repeated;

TEST(ChatIds, DigestOfTheDocumentKey) {
    // The first 32 digits of `printf abc | sha256sum`.
    const auto digest = velkora::testing::run_tool({"sh", "-c", "printf abc | sha256sum"});
    ASSERT_EQ(digest.exit_code, 0);
    EXPECT_EQ(chat_id_for("abc", 0), digest.output.substr(0, 32));
    EXPECT_EQ(chat_id_for("abc", 0), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(chat_id_for("abc", 2), "ba7816bf8f01cfea414140de5dae2223-2");
    EXPECT_EQ(chat_id_for("abc", 12), "ba7816bf8f01cfea414140de5dae2223-12");
    // Number 0 adds no suffix, any other tested here is appended in decimal; the largest 32-bit
    // value must not wrap or turn negative.
    EXPECT_EQ(chat_id_for("abc", 4294967295u), "ba7816bf8f01cfea414140de5dae2223-4294967295");
}

TEST(ChatIds, OnlyLettersDigitsAndHyphensNameFiles) {
    const std::pair<std::string_view, bool> cases[] = {
        {"ba7816bf-2", true}, {"A-z", true},  {"", false},    {"../x", false}, {"a/b", false},
        {"a\\b", false},      {"a.b", false}, {"a b", false}, {"ф", false},    {".", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(is_valid_chat_id(id), valid) << id;
}

TEST(ChatIds, NewIdsSkipStoredChats) {
    const std::string plain = chat_id_for("doc", 0);
    std::set<std::string> stored = {plain, chat_id_for("doc", 1)};
    // Captures `stored` by reference, so assigning a new set below changes its answers.
    const auto exists = [&](const std::string& id) { return stored.count(id) > 0; };
    EXPECT_EQ(new_chat_id("doc", exists), chat_id_for("doc", 2));
    stored = {chat_id_for("doc", 1)};
    EXPECT_EQ(new_chat_id("doc", exists), plain);
    // When every id is reported as taken, the result is the one with the highest number, not a
    // failure.
    EXPECT_EQ(new_chat_id("doc", [](const std::string&) { return true; }), chat_id_for("doc", 4294967295u));
}

TEST(ChatList, NewestFirstAndTheDocumentsLatest) {
    // The fifth field orders the rows. a and c tie at 5: the list puts a first, yet the latest
    // chat of k1 is c.
    std::vector<ChatSummary> rows = {
        {"a", "k1", "", "", 5, 1}, {"b", "k2", "", "", 9, 1}, {"c", "k1", "", "", 5, 1}, {"d", "k1", "", "", 1, 1}};
    sort_chat_summaries(rows);
    std::vector<std::string> ids;
    for (const ChatSummary& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(latest_chat_for_doc(rows, "k1")->id, "c");
    EXPECT_EQ(latest_chat_for_doc(rows, "k3"), std::nullopt);
}

TEST(ChatTitle, WordsJoinedAndCut) {
    const std::string sixty(60, 'x');
    // The limit is 60 characters, not bytes: 30 x, a blank and 29 two-byte letters fit before the
    // ellipsis. Runs of Unicode blanks become one blank.
    const std::pair<std::string, std::string> cases[] = {
        {"  Привет,\n\tмир  ", "Привет, мир"},
        {sixty, sixty},
        {sixty + "y", sixty + "…"},
        {std::string(59, 'x') + " yy", std::string(59, 'x') + " …"},
        {" \u00A0\u3000\n", ""},
        {std::string(30, 'x') + "\u2028" + repeated("я", 40), std::string(30, 'x') + " " + repeated("я", 29) + "…"},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(chat_title_from_text(text), title) << text;
}

TEST(ChatClock, SecondsSince1970) {
    const std::uint64_t now = unix_now();
    EXPECT_GT(now, 1'700'000'000u);
    // A clock counting milliseconds would exceed this bound.
    EXPECT_LT(now, 10'000'000'000u);
}

TEST(KeyStores, MemoryStoreKeepsKeysForTheRun) {
    MemoryKeyStore store;
    EXPECT_FALSE(store.lasting());
    EXPECT_EQ(store.get("p1").value(), std::nullopt);
    ASSERT_TRUE(store.set("p1", "sk-1"));
    ASSERT_TRUE(store.set("p1", "sk-2"));
    EXPECT_EQ(store.get("p1").value(), "sk-2");
    ASSERT_TRUE(store.remove("p1"));
    // Removing an absent key succeeds too.
    ASSERT_TRUE(store.remove("p1"));
    EXPECT_EQ(store.get("p1").value(), std::nullopt);
}
