// The assistant's files: ai.json with its keys in the key store, and the chats folder.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-work/assistant/chat_store.hpp"
#include "velkora-work/assistant/settings_file.hpp"

#include "app_base_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A store that may refuse to be written or asked, as a locked or missing keyring does.
class FlakyKeyStore final : public ai::KeyStore {
public:
    // The real contents. Tests fill and read it directly, which gets past the refusals and leaves
    // the write count alone.
    ai::MemoryKeyStore held;
    // Makes get return an error, which callers must tell apart from a successful answer that holds
    // no key.
    bool refuse_get = false;
    bool refuse_set = false;
    // What lasting() answers; false stands for a store whose keys cannot be relied on later.
    bool is_lasting = true;

    std::expected<std::optional<std::string>, ai::AiError> get(std::string_view id) override {
        if (refuse_get) return std::unexpected(ai::AiError::storage("связка заперта"));
        return held.get(id);
    }
    std::expected<void, ai::AiError> set(std::string_view id, std::string_view key) override {
        // Counted before the refusal, so an attempt that fails still shows up in writes.
        ++writes;
        if (refuse_set) return std::unexpected(ai::AiError::storage("связка заперта"));
        return held.set(id, key);
    }
    // Removal is counted but does not obey refuse_set.
    std::expected<void, ai::AiError> remove(std::string_view id) override {
        ++writes;
        return held.remove(id);
    }
    int writes = 0;  // the calls of set and remove
    bool lasting() const override { return is_lasting; }
};

// Starts from the default profile, so test profiles differ only in id and key. An empty key means
// that the profile has none.
ai::Profile profile(std::string id, std::string key = {}) {
    ai::Profile p = ai::default_profile();
    p.id = std::move(id);
    p.api_key = std::move(key);
    return p;
}

// Keeps only the permission bits. A path that cannot be read gives 0, which matches none of the
// modes the tests expect.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Members are initialised in the order they are declared, so root must stay above config, which is
// built from it. The config folder itself is not created here; the first test relies on that.
struct SettingsFolder {
    TempDir root;
    fs::path config = root / "config";
    FlakyKeyStore keys;
    LogSinkHandle log = LogSink::without_file([] { return 0; }, -1);

    std::expected<void, ai::AiError> save(const ai::Settings& settings, const UnreadableKeys& unreadable = {}) {
        return save_ai_settings(config, settings, keys, unreadable, *log);
    }
};

// Without an item the chat is empty, which list_chats treats differently from a chat with a
// question in it.
ai::Chat chat(std::string id, std::string doc_key, std::uint64_t updated, bool with_item = true) {
    ai::Chat c;
    c.id = std::move(id);
    c.doc_key = std::move(doc_key);
    c.updated = updated;
    if (with_item) c.items.push_back(ai::Item{ai::Item::User{"вопрос"}});
    return c;
}

// Takes the chat by value because save_chat may cut messages in the chat it is given. The copy
// lets tests pass a temporary and keeps that change from the caller.
std::expected<void, ai::AiError> save_new_chat(const fs::path& data_dir, ai::Chat chat) {
    return save_chat(data_dir, chat);
}

}  // namespace

TEST(AiSettingsFile, NothingStoredIsTheEmptySettingsAndNothingIsWritten) {
    SettingsFolder f;
    LoadedAiSettings loaded = load_ai_settings(f.config, f.keys);
    EXPECT_EQ(loaded.settings, ai::Settings{});
    EXPECT_FALSE(fs::exists(f.config));
    // In turn: only white space, text after a complete object, an array in place of an object, and
    // the same member twice. Each one loads as empty settings rather than as a partial result.
    for (std::string_view bad : {"  \n", "{} x", "[]", R"({"profiles":[{"id":"a"}],"profiles":[]})"}) {
        write_text(f.config / "ai.json", bad);
        EXPECT_EQ(load_ai_settings(f.config, f.keys).settings, ai::Settings{}) << bad;
    }
}

TEST(AiSettingsFile, KeysComeFromTheStoreThenTheKeyFileAndNeverFromAiJson) {
    SettingsFolder f;
    write_text(
        f.config / "ai.json",
        R"({"profiles":[{"id":"store","apiKey":"in-file"},{"id":"empty"},{"id":"file"},{"id":"none","apiKey":"x"}]})");
    // Here a repeated member is accepted and the last value wins, unlike in ai.json, where a
    // duplicate spoils the whole file.
    write_text(f.config / "ai-keys.json", R"({"store":"from-keys","empty":"k-empty","file":"k-file","file":"k-last"})");
    ASSERT_TRUE(f.keys.held.set("store", "from-store"));
    // An empty key in the store counts as no key, so the key file is asked next.
    ASSERT_TRUE(f.keys.held.set("empty", ""));
    const LoadedAiSettings loaded = load_ai_settings(f.config, f.keys);
    std::vector<std::string> keys;
    for (const auto& p : loaded.settings.profiles) keys.push_back(p.api_key);
    // "store" takes the store's key over both files, "empty" and "file" fall back to the key file,
    // and "none" stays empty although ai.json holds a key for it.
    EXPECT_EQ(keys, (std::vector<std::string>{"from-store", "k-empty", "k-last", ""}));

    // A key file with one value that is not a text, or that is an array, gives no keys at all.
    for (std::string_view bad : {R"({"file":"k","other":1})", R"(["file","k"])"}) {
        write_text(f.config / "ai-keys.json", bad);
        // Index 2 is the profile "file", whose own entry in the first bad text is a valid one; it
        // is still not used.
        EXPECT_EQ(load_ai_settings(f.config, f.keys).settings.profiles[2].api_key, "") << bad;
    }
}

TEST(AiSettingsFile, ASaveStoresKeysWritesNoneAndKeepsTheSettingsInMemory) {
    SettingsFolder f;
    write_text(f.config / "ai-keys.json", R"({"a":"old"})");
    ai::Settings settings;
    ai::Profile locked = profile("locked", "admin-key");
    // A locked apiKey is not the user's to change, so the save must neither store "admin-key" nor
    // touch the entry already held under that id.
    locked.locked = {"apiKey"};
    settings.profiles = {profile("a", "sk-aaaaaaaa"), profile("b"), locked};
    // Profile b has an empty key in the settings, so the save removes this entry.
    ASSERT_TRUE(f.keys.held.set("b", "to-remove"));
    ASSERT_TRUE(f.keys.held.set("locked", "untouched"));
    // No profile has this id. The save leaves the entry alone instead of clearing out what it does
    // not know.
    ASSERT_TRUE(f.keys.held.set("gone", "left"));
    const ai::Settings before = settings;
    ASSERT_TRUE(f.save(settings));
    EXPECT_EQ(settings, before);
    const std::string written = read_text(f.config / "ai.json");
    // The colon limits the search to a member name, so the same word as a value in a list of
    // locked fields would not match.
    EXPECT_EQ(written.find("\"apiKey\":"), std::string::npos) << written;
    EXPECT_EQ(written.back(), '}');
    EXPECT_EQ(f.keys.held.entries(), (std::map<std::string, std::string, std::less<>>{
                                         {"a", "sk-aaaaaaaa"}, {"gone", "left"}, {"locked", "untouched"}}));
    // Every key reached the store: the key file goes.
    EXPECT_FALSE(fs::exists(f.config / "ai-keys.json"));
    EXPECT_EQ(mode_of(f.config / "ai.json"), 0600u);
}

TEST(AiSettingsFile, ARefusedKeyStaysInMemoryOnlyAndKeepsTheKeyFile) {
    SettingsFolder f;
    write_text(f.config / "ai-keys.json", R"({"a":"old"})");
    f.keys.refuse_set = true;
    ai::Settings settings;
    settings.profiles = {profile("a", "sk-refused")};
    // A refused key does not fail the save: the other settings are still written and the caller
    // gets success.
    ASSERT_TRUE(f.save(settings));
    EXPECT_EQ(read_text(f.config / "ai-keys.json"), R"({"a":"old"})");
    // The refused key must not end up in ai.json as a fallback.
    EXPECT_EQ(read_text(f.config / "ai.json").find("sk-refused"), std::string::npos);

    // A store that does not last keeps the key file too.
    f.keys.refuse_set = false;
    f.keys.is_lasting = false;
    // This time the store accepts the key, but the key file may go only when the store also lasts.
    ASSERT_TRUE(f.save(settings));
    EXPECT_TRUE(fs::exists(f.config / "ai-keys.json"));
}

TEST(AiSettingsFile, AKeyUnreadableAtStartIsNotDeletedByASave) {
    SettingsFolder f;
    write_text(f.config / "ai.json", R"({"profiles":[{"id":"a"},{"id":"b"}]})");
    ASSERT_TRUE(f.keys.held.set("a", "sk-kept"));
    ASSERT_TRUE(f.keys.held.set("b", "sk-dropped"));
    f.keys.refuse_get = true;
    LoadedAiSettings loaded = load_ai_settings(f.config, f.keys);
    // The ids are reported so that a later save can tell "could not be read" from "has no key"; in
    // the settings both look like an empty key.
    EXPECT_EQ(loaded.unreadable_keys, (UnreadableKeys{"a", "b"}));
    f.keys.refuse_get = false;
    // Only a is passed as unreadable. Both profiles have empty keys, so b's entry is removed as a
    // cleared key while a's is kept.
    ASSERT_TRUE(f.save(loaded.settings, UnreadableKeys{"a"}));
    EXPECT_EQ(f.keys.held.entries(), (std::map<std::string, std::string, std::less<>>{{"a", "sk-kept"}}));
}

// A save that changes no key (a consent, say) asks a slow or locked keyring nothing; a changed
// key is written once. A key the keyring refused is not offered again while it stays the same:
// it stays in memory, the key file stays, and only a changed key is tried again.
TEST(AiSettingsFile, SavesWriteOnlyChangedKeysAndDoNotRetryARefusedOne) {
    SettingsFolder f;
    // This test needs a log with a file, since it reads the message about the refused key back
    // from it.
    const LogSinkHandle log = LogSink::open(
        f.root / "logs", [] { return 0; }, -1);
    write_text(f.config / "ai.json", R"({"profiles":[{"id":"a"},{"id":"b"},{"id":"c"}]})");
    // Shared with the wrapper below, so the test can still change the refusals and read the count
    // underneath it.
    auto keyring = std::make_shared<FlakyKeyStore>();
    ASSERT_TRUE(keyring->held.set("a", "sk-a"));
    ai::KnownKeyStore keys(keyring);
    // Loading goes through the same wrapper as the saves, so it has seen a's key, and the lack of
    // one for b and c, before the first save.
    LoadedAiSettings loaded = load_ai_settings(f.config, keys);
    keyring->writes = 0;
    ai::Settings settings = loaded.settings;
    for (int save = 0; save < 3; ++save) {
        settings.consents.push_back("a");
        ASSERT_TRUE(save_ai_settings(f.config, settings, keys, {}, *log));
    }
    // The empty keys of b and c cause no calls of remove either.
    EXPECT_EQ(keyring->writes, 0);

    settings.profiles[1].api_key = "sk-b";
    ASSERT_TRUE(save_ai_settings(f.config, settings, keys, {}, *log));
    // The second save has the same key for b, so the count stays at one write.
    ASSERT_TRUE(save_ai_settings(f.config, settings, keys, {}, *log));
    EXPECT_EQ(keyring->writes, 1);
    EXPECT_EQ(keyring->held.entries(), (std::map<std::string, std::string, std::less<>>{{"a", "sk-a"}, {"b", "sk-b"}}));

    keyring->writes = 0;
    keyring->refuse_set = true;
    settings.profiles[2].api_key = "sk-c";
    // The key file already holds the very key that is refused below. It still has to stay, because
    // it is the only lasting copy.
    write_text(f.config / "ai-keys.json", R"({"c":"sk-c"})");
    for (int save = 0; save < 3; ++save) {
        settings.consents.push_back("c");
        ASSERT_TRUE(save_ai_settings(f.config, settings, keys, {}, *log));
    }
    EXPECT_EQ(keyring->writes, 1) << "the refused key is offered once";
    EXPECT_TRUE(fs::exists(f.config / "ai-keys.json")) << "the key did not reach the keyring";
    const std::string logged = read_text(f.root / "logs" / std::string(kLogFileName));
    // The message names the profile by its id and carries the store's own error text.
    EXPECT_NE(logged.find("ассистент: ключ профиля «c» не сохранён в связке ключей: связка заперта"), std::string::npos)
        << logged;

    keyring->refuse_set = false;
    // A different value lifts the block on c. The count was not reset after the refused attempt,
    // so this write makes it 2.
    settings.profiles[2].api_key = "sk-c2";
    ASSERT_TRUE(save_ai_settings(f.config, settings, keys, {}, *log));
    EXPECT_EQ(keyring->writes, 2);
    EXPECT_EQ(keyring->held.entries().at("c"), "sk-c2");
}

TEST(AiSettingsFile, ABadFileIsKeptAsBackupAndAFailedWriteKeepsTheOldFile) {
    SettingsFolder f;
    write_text(f.config / "ai.json", "{broken");
    ai::Settings settings;
    settings.profiles = {profile("a")};
    ASSERT_TRUE(f.save(settings));
    // The unreadable text is kept byte for byte, so a save over a damaged file loses nothing.
    EXPECT_EQ(read_text(f.config / "ai.json.bak"), "{broken");
    EXPECT_EQ(ai::parse_settings(read_text(f.config / "ai.json")).value().profiles.size(), 1u);

    // The target cannot be replaced (a folder stands in the way of the rename): the old file of
    // the backup name and the settings file's folder stay as they were.
    const std::string old = read_text(f.config / "ai.json");
    fs::rename(f.config / "ai.json", f.config / "ai.json.old");
    // A file cannot be renamed over a folder, so this makes the final step of the save fail after
    // the good file has been moved aside.
    fs::create_directories(f.config / "ai.json" / "inside");
    auto failed = f.save(ai::Settings{});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(ai::format_ai_error(failed.error()).starts_with("хранилище: ")) << ai::format_ai_error(failed.error());
    EXPECT_TRUE(fs::is_directory(f.config / "ai.json" / "inside"));
    EXPECT_EQ(read_text(f.config / "ai.json.old"), old);

    // A configuration folder that cannot be made is the same error.
    f.config = f.root / "file" / "config";
    // The parent of the new config path is now a regular file, so the folder cannot be created
    // under it.
    write_text(f.root / "file", "x");
    auto unmade = f.save(ai::Settings{});
    ASSERT_FALSE(unmade);
    EXPECT_EQ(unmade.error().kind, ai::AiErrorKind::Storage);
}

TEST(ChatStore, SavedChatsAreListedNewestFirstAndFoundByDocument) {
    TempDir data;
    // A missing chats folder is an empty list, not an error.
    EXPECT_TRUE(list_chats(data.path()).empty());
    const std::string id = new_chat_id(data.path(), "doc-a");
    EXPECT_EQ(id, ai::chat_id_for("doc-a", 0));
    ASSERT_TRUE(save_new_chat(data.path(), chat(id, "doc-a", 5)));
    // The number moves on only once a chat with the earlier id is saved: 0 before the save above,
    // 1 after it.
    EXPECT_EQ(new_chat_id(data.path(), "doc-a"), ai::chat_id_for("doc-a", 1));
    ASSERT_TRUE(save_new_chat(data.path(), chat(ai::chat_id_for("doc-a", 1), "doc-a", 9)));
    ASSERT_TRUE(save_new_chat(data.path(), chat("b", "doc-b", 7)));
    // It has the latest time of all, 99, so it would come first if chats without items were
    // listed.
    ASSERT_TRUE(save_new_chat(data.path(), chat("empty", "doc-a", 99, false)));
    // A valid chat under an upper-case extension. Its time of 50 would put it at the top, so its
    // absence below shows that the file is passed over.
    write_text(chats_folder(data.path()) / "CAPS.JSON",
               dump_json(Json::parse(ai::chat_to_json(chat("c", "doc-a", 50)))));
    // One damaged file must not stop the others from being listed.
    write_text(chats_folder(data.path()) / "broken.json", "{");

    std::vector<std::string> order;
    for (const auto& row : list_chats(data.path())) order.push_back(row.id);
    // The times are 9, 7 and 5.
    EXPECT_EQ(order, (std::vector<std::string>{ai::chat_id_for("doc-a", 1), "b", id}));
    // The newest listed chat of doc-a wins; neither the empty chat at 99 nor the one at 50 is
    // chosen.
    EXPECT_EQ(find_chat_for_doc(data.path(), "doc-a").value().updated, 9u);
    EXPECT_FALSE(find_chat_for_doc(data.path(), "doc-c"));
    EXPECT_EQ(mode_of(chats_folder(data.path()) / (id + ".json")), 0600u);
    EXPECT_EQ(mode_of(chats_folder(data.path())), 0700u);
    EXPECT_EQ(mode_of(data.path() / "ai"), 0700u);

    delete_chat(data.path(), "b");
    delete_chat(data.path(), "b");  // a second time does nothing
    EXPECT_FALSE(load_chat(data.path(), "b"));
}

// A chat is never written larger than it is read back: one whose tool results would take it past
// the limit is saved with them cut, loads again, and is listed; one that cannot fit is not written.
TEST(ChatStore, AChatIsNeverWrittenLargerThanItIsRead) {
    TempDir data;
    ai::Chat big = chat("big", "doc-a", 5);
    // Each tool result is 40 MiB, so the two together pass the 64 MB limit while either one alone
    // fits.
    big.messages = {nlohmann::json{{"content", "вопрос"}, {"role", "user"}},
                    nlohmann::json{{"content", std::string(40 << 20, 't')}, {"role", "tool"}},
                    nlohmann::json{{"content", std::string(40 << 20, 't')}, {"role", "tool"}},
                    nlohmann::json{{"content", "ответ"}, {"role", "assistant"}}};
    ASSERT_TRUE(save_chat(data.path(), big));
    const fs::path file = chats_folder(data.path()) / "big.json";
    EXPECT_LE(fs::file_size(file), kMaxStateFileBytes);
    // The earlier result is cut first, and cutting stops as soon as the chat fits, so the second
    // keeps its 40 MiB. The cut is made in the caller's chat too, which is why the loaded chat
    // equals it below.
    EXPECT_EQ(big.messages[1]["content"], "(результат инструмента опущен: чат не поместился бы в файл)");
    EXPECT_EQ(big.messages[2]["content"].get<std::string>().size(), std::size_t{40} << 20);
    EXPECT_EQ(load_chat(data.path(), "big"), big);
    ASSERT_EQ(list_chats(data.path()).size(), 1u);

    ai::Chat unfit = chat("unfit", "doc-a", 6);
    // The 65 MiB are in a proposal's old text, not in a tool result, so there is nothing that may
    // be cut and the save is refused.
    unfit.items.push_back(ai::Item{ai::Item::Proposal{ai::ProposalState{
        "p1", {ai::ProposalItem{0, 0, std::string(65 << 20, 'o'), "", "", {}, std::nullopt}}, {}, "open", 0}}});
    auto refused = save_chat(data.path(), unfit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(ai::format_ai_error(refused.error()), "хранилище: чат не помещается в файл в 64 МБ");
    EXPECT_FALSE(fs::exists(chats_folder(data.path()) / "unfit.json"));
}

TEST(ChatStore, AChatWhoseFileNamesAnotherDocumentIsNotTheDocumentsChat) {
    TempDir data;
    ASSERT_TRUE(save_new_chat(data.path(), chat("x", "doc-a", 5)));
    // The file's own id points at another document's chat file.
    ai::Chat other = chat("y", "doc-other", 1);
    ASSERT_TRUE(save_chat(data.path(), other));
    ai::Chat pointing = chat("y", "doc-a", 9);
    write_text(chats_folder(data.path()) / "z.json", ai::chat_to_json(pointing));
    // z.json is the newest file that claims doc-a, but its id leads to y.json, which belongs to
    // doc-other. The search then gives nothing and does not fall back to the older chat x.
    EXPECT_FALSE(find_chat_for_doc(data.path(), "doc-a"));
}

TEST(ChatStore, IdsThatAreNotFileNamesTouchNoFile) {
    TempDir data;
    // From the chats folder "../../x" would reach this file, and "a/b" would reach the next one,
    // so a load or delete that joined the id to the path unchecked would find a real target.
    write_text(data / "x.json", ai::chat_to_json(chat("x", "d", 1)));
    write_text(chats_folder(data.path()) / "a" / "b.json", ai::chat_to_json(chat("b", "d", 1)));
    // The backslash is refused as well, although it is an ordinary character in a POSIX file name.
    for (std::string_view id : {"../x", "a/b", "a\\b", "", ".", "../../x"}) {
        EXPECT_FALSE(load_chat(data.path() / "ai" / "chats", id)) << id;
        EXPECT_FALSE(load_chat(data.path(), id)) << id;
        delete_chat(data.path(), id);
        auto saved = save_new_chat(data.path(), chat(std::string(id), "d", 1));
        ASSERT_FALSE(saved) << id;
        EXPECT_EQ(saved.error().kind, ai::AiErrorKind::Storage);
    }
    // Both files outlive every delete above.
    EXPECT_TRUE(fs::exists(data / "x.json"));
    EXPECT_TRUE(fs::exists(chats_folder(data.path()) / "a" / "b.json"));
}
