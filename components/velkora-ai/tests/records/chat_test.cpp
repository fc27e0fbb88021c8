/*
 * Checks the stored form of a chat: writing it as JSON, reading it back, deriving list rows from
 * it and cutting it to a size limit. The table tests send text through `rewritten`, which reads
 * and then writes, so one expected string shows both the defaults filled in and the normal form.
 * The round trip and the cutting tests compare whole `Chat` values instead, since what is written
 * must equal what is held in memory. Each test builds its own chats, and no state passes between
 * them.
 */
#include "velkora-ai/chat.hpp"

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

using namespace velkora;
using namespace velkora::ai;
using velkora::testing::run_tool;
using velkora::testing::TempFolder;

namespace {

// Arrays inside one another, the innermost empty: two levels give `[[]]`. An object around them
// adds one more level.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The chat written back after reading, or the reader's failure as "!".
std::string rewritten(std::string_view text) {
    auto chat = parse_chat(text);
    return chat ? chat_to_json(*chat) : "!";
}

// A chat whose values reach the edges of the writer: control characters, quotes, slashes,
// optionals both set and empty, and six kinds of item. Each call builds a new one, so a test can
// compare a chat that was read with a value that never passed through JSON.
Chat sample_chat() {
    Chat chat;
    chat.id = "ba7816bf8f01cfea414140de5dae2223";
    chat.doc_key = "/документы/акт.pdf";
    chat.doc_name = "акт \"№1\"";
    chat.title = "Строка\tс табуляцией\nи \x1F и /косой/";
    chat.created = 1700000000;
    // The largest 64-bit count. A reader that went through a double would round it and fail the
    // round trip.
    chat.updated = 18446744073709551615u;
    // Messages are kept as free JSON, so the kind of each number has to survive: 1.0 must be
    // written with its fraction, not as 1.
    chat.messages = {
        nlohmann::json::parse(R"({"role":"user","content":"Привет\u0001","n":[1,-2,2.5,1e300,1.0]})"),
        nlohmann::json::parse(R"({"role":"assistant","content":"","tool_calls":[{"id":"c","type":"function"}]})"),
    };
    // The two forms of a proposal item: an edit with a page and word ids but no action, and an
    // action with neither page nor words.
    ProposalItem edit{3, 2, "было", "стало", "причина", {7, 8}, std::nullopt};
    ProposalItem action{0, std::nullopt, "Открыть печать", "", "", {}, Action{"print", {}, std::nullopt, std::nullopt}};
    chat.items = {
        Item{Item::User{"вопрос"}},
        Item{Item::Assistant{"ответ [стр. 1, b10]", {{"b9", Locus{0, {1}}}, {"b10", Locus{std::nullopt, {}}}}, "m"}},
        Item{Item::Tool{"Читал стр. 1–2"}},
        Item{Item::Proposal{ProposalState{"p1", {edit, action}, {"«нет»"}, "open", 0}}},
        Item{Item::Note{"заметка"}},
        Item{Item::Error{"ошибка", "topup"}},
        Item{Item::Error{"ошибка", std::nullopt}},
    };
    chat.proposal_seq = 1;
    return chat;
}

}  // namespace

TEST(ChatFile, WrittenLikePythonsCompactJson) {
    // Python loads the file and writes it again compactly. Equal bytes mean that spacing, escapes
    // and number forms agree, for example in how 1e300 is spelled.
    const std::string written = chat_to_json(sample_chat());
    TempFolder dir;
    const std::string file = dir.write("chat.json", written);
    const auto python = run_tool({"python3", "-c",
                                  "import json,sys\n"
                                  "obj=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                  "sys.stdout.write(json.dumps(obj,ensure_ascii=False,separators=(',',':')))",
                                  file});
    ASSERT_EQ(python.exit_code, 0) << python.output;
    EXPECT_EQ(python.output, written);
    // A tab takes the short escape, a control character without one takes four lowercase hex
    // digits, and a slash stays bare, although JSON would also allow it escaped.
    EXPECT_NE(written.find(R"(\t)"), std::string::npos);
    EXPECT_NE(written.find(R"(\u001f)"), std::string::npos);
    EXPECT_NE(written.find("/косой/"), std::string::npos);
    // Python keeps keys in the order it reads them, so the comparison above cannot notice a
    // changed order; this check pins the first two keys.
    EXPECT_TRUE(written.starts_with(R"({"id":"ba7816bf8f01cfea414140de5dae2223","docKey":)"));

    auto back = parse_chat(written);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, sample_chat());
}

TEST(ChatFile, ReadingRules) {
    const std::string empty_chat =
        R"({"id":"","docKey":"","docName":"","title":"","created":0,"updated":0,"messages":[],"items":[],"proposalSeq":0})";
    // An array is read by position: `["a","k"]` sets id and docKey and leaves the rest at their
    // defaults, while ten values for nine fields are refused. Counts must be written as integers,
    // so 1e3 fails although it is whole, and 18446744073709551616 is one past the 64-bit range. A
    // repeated key is refused in the chat, its items and a locus, but the later value wins among
    // locus labels and inside messages. In the last two rows the outer object is itself a level:
    // 126 arrays make 127, and 127 make 128.
    const std::pair<std::string, std::string> cases[] = {
        // Defaults, unknown keys, and the key order of the written form.
        {"{}", empty_chat},
        {R"( {"extra":{"deep":[1,{"x":null}]}} )", empty_chat},
        {R"(["a","k"])",
         R"({"id":"a","docKey":"k","docName":"","title":"","created":0,"updated":0,"messages":[],"items":[],"proposalSeq":0})"},
        {R"(["a","b","c","d",1,2,[],[],3,4])", "!"},
        // Texts and counts.
        {R"({"title":null})", "!"},
        {R"({"created":-1})", "!"},
        {R"({"created":1.5})", "!"},
        {R"({"created":1e3})", "!"},
        {R"({"created":18446744073709551616})", "!"},
        {R"({"title":"a","title":"b"})", "!"},
        {"\xEF\xBB\xBF{}", "!"},
        {"{} x", "!"},
        {"{}\n\t ", empty_chat},
        // Items.
        {R"({"items":[{"text":"a"}]})", "!"},
        {R"({"items":[{"kind":"User","text":"a"}]})", "!"},
        {R"({"items":[{"kind":2,"text":"a"}]})", "!"},
        {R"({"items":[{"kind":"user","kind":"user","text":"a"}]})", "!"},
        {R"({"items":[{"text":"a","kind":"user"}]})", R"({"kind":"user","text":"a"})"},
        {R"({"items":[{"kind":"assistant","text":"a"}]})", R"({"kind":"assistant","text":"a","loci":{},"model":""})"},
        {R"({"items":[{"kind":"error","text":"a","action":null}]})", R"({"kind":"error","text":"a"})"},
        {R"({"items":[{"kind":"error","text":"a","action":"topup"}]})",
         R"({"kind":"error","text":"a","action":"topup"})"},
        {R"({"items":[{"kind":"error","text":"a","action":"odd"}]})", R"({"kind":"error","text":"a","action":"odd"})"},
        {R"({"items":[{"kind":"tool"}]})", "!"},
        {R"({"items":[{"kind":"proposal"}]})", "!"},
        {R"({"items":[{"kind":"note","summary":"a"}]})", "!"},
        {R"({"items":[{"kind":"user","text":"a","text":"b"}]})", "!"},
        {R"({"items":[["user","a"]]})", R"({"kind":"user","text":"a"})"},
        {R"({"items":[["assistant","a"]]})", R"({"kind":"assistant","text":"a","loci":{},"model":""})"},
        {R"({"items":[["user"]]})", "!"},
        {R"({"items":[["user","a","b"]]})", "!"},
        {R"({"items":["user"]})", "!"},
        // Loci: byte order, a repeated label keeps the later value.
        {R"({"items":[{"kind":"assistant","text":"","loci":{"b9":{"page":1,"wordIds":[]},"b10":{"page":null,"wordIds":[2]},"b9":{"page":3,"wordIds":[4]}}}]})",
         R"({"kind":"assistant","text":"","loci":{"b10":{"page":null,"wordIds":[2]},"b9":{"page":3,"wordIds":[4]}},"model":""})"},
        {R"({"items":[{"kind":"assistant","text":"","loci":{"b1":{"page":1,"page":2,"wordIds":[]}}}]})", "!"},
        {R"({"items":[{"kind":"assistant","text":"","loci":[]}]})", "!"},
        // Messages: keys sorted, repeated keys keep the last, number kinds kept.
        {R"({"messages":[{"role":"user","content":"x","content":"y","n":[1,-1,1.0,-0.0]}]})",
         R"({"content":"y","n":[1,-1,1.0,-0.0],"role":"user"})"},
        // Nesting: 127 levels are read, 128 fail.
        {R"({"messages":)" + nested(126) + "}", nested(126)},
        {R"({"messages":)" + nested(127) + "}", "!"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string out = rewritten(text);
        // An expected text that starts with the id is a whole chat and must match exactly. Other
        // rows give only the part they are about, such as one item, which is searched for in the
        // written chat.
        if (expected == "!" || expected.starts_with(R"({"id")")) {
            EXPECT_EQ(out, expected) << text;
        } else {
            EXPECT_NE(out.find(expected), std::string::npos) << text << "\n→ " << out;
        }
    }
}

TEST(ChatFile, ProposalRecords) {
    // Wraps the text of a proposal in a chat with one item, so that a row states the proposal
    // alone.
    const auto state = [](std::string proposal) {
        return R"({"items":[{"kind":"proposal","proposal":)" + proposal + "}]}";
    };
    // Fields given by name may leave out page, action and applied, which are then written as null,
    // null and 0. By position nothing before the last given value can be skipped: without the
    // page, "a" lands in its place and the item is refused, and without the reason the word ids
    // land in the place of a text. Null is accepted for a page but not for a block, an action's
    // pages or the applied count. Degrees may be negative, a page may not.
    const std::pair<std::string, std::string> cases[] = {
        {state(
             R"({"id":"p1","items":[{"block":1,"old":"a","new":"b","reason":"","wordIds":[]}],"missing":[],"status":"open"})"),
         R"({"id":"p1","items":[{"block":1,"page":null,"old":"a","new":"b","reason":"","wordIds":[],"action":null}],"missing":[],"status":"open","applied":0})"},
        {state(
             R"({"id":"p1","items":[{"block":0,"page":2,"old":"","new":"","reason":"","wordIds":[],"action":{"kind":"print"}}],"missing":[],"status":"open"})"),
         R"("action":{"kind":"print","pages":[],"to":null,"degrees":null})"},
        {state(
             R"({"id":"p1","items":[{"block":0,"page":null,"old":"","new":"","reason":"","wordIds":[],"action":{"kind":"rotate_pages","degrees":-90}}],"missing":[],"status":"applied","applied":1})"),
         R"("degrees":-90})"},
        {state(R"({"id":"p1","items":[[1,null,"a","b","c",[5]]],"missing":[],"status":"rejected"})"),
         R"({"block":1,"page":null,"old":"a","new":"b","reason":"c","wordIds":[5],"action":null})"},
        {state(R"({"id":"p1","items":[[1,null,"a","b",[5]]],"missing":[],"status":"open"})"), "!"},
        {state(R"({"id":"p1","items":[[1,"a","b","c",[5]]],"missing":[],"status":"open"})"), "!"},
        {state(R"(["p1",[],[],"open"])"), R"({"id":"p1","items":[],"missing":[],"status":"open","applied":0})"},
        {state(
             R"({"id":"p1","items":[{"block":1,"page":3.0,"old":"a","new":"b","reason":"","wordIds":[]}],"missing":[],"status":"open"})"),
         "!"},
        {state(
             R"({"id":"p1","items":[{"block":1,"page":-1,"old":"a","new":"b","reason":"","wordIds":[]}],"missing":[],"status":"open"})"),
         "!"},
        {state(
             R"({"id":"p1","items":[{"block":null,"old":"a","new":"b","reason":"","wordIds":[]}],"missing":[],"status":"open"})"),
         "!"},
        {state(
             R"({"id":"p1","items":[{"block":0,"old":"","new":"","reason":"","wordIds":[],"action":{"kind":"x","pages":null}}],"missing":[],"status":"open"})"),
         "!"},
        {state(
             R"({"id":"p1","items":[{"block":0,"old":"","new":"","reason":"","wordIds":[],"action":{"kind":"x","kind":"y"}}],"missing":[],"status":"open"})"),
         "!"},
        {state(
             R"({"id":"p1","items":[{"block":0,"old":"","new":"","reason":"","wordIds":[],"odd":1}],"missing":[],"status":"open"})"),
         R"("wordIds":[],"action":null}])"},
        {state(R"({"id":"p1","items":[],"missing":[],"status":"open","applied":null})"), "!"},
        {state(R"({"items":[],"missing":[],"status":"open"})"), "!"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string out = rewritten(text);
        if (expected == "!") {
            EXPECT_EQ(out, "!") << text;
        } else {
            // Even a complete proposal is matched as a part, because it is written inside the
            // items of a chat.
            EXPECT_NE(out.find(expected), std::string::npos) << text << "\n→ " << out;
        }
    }
}

TEST(ChatFile, OpenProposalState) {
    // The proposal's id, items and missing texts are carried over, and the state starts as open
    // with nothing applied.
    const ProposalState state = open_proposal_state({"p2", {ProposalItem{}}, {"«x»"}});
    EXPECT_EQ(state, (ProposalState{"p2", {ProposalItem{}}, {"«x»"}, "open", 0}));
}

TEST(ChatFile, SummariesAndFileNames) {
    // Being valid JSON is not enough for a row: this object gives none, while the one below gives
    // one even without an id.
    EXPECT_EQ(chat_summary_of_file(R"({"items":[]})"), std::nullopt);
    EXPECT_EQ(chat_summary_of_file("{"), std::nullopt);
    const auto summary = chat_summary_of_file(
        R"({"docKey":"k","docName":"n","title":"t","updated":5,"messages":[1,2,3],"items":[{"kind":"note","text":"a"}]})");
    ASSERT_TRUE(summary);
    // The last number counts items, here one, and not the three messages. The absent id is left
    // empty.
    EXPECT_EQ(*summary, (ChatSummary{"", "k", "n", "t", 5, 1}));
    // The ending is matched by case, must come last and needs a name before it, so `a.json.tmp` is
    // not taken for a chat.
    const std::pair<std::string_view, bool> names[] = {
        {"a.json", true}, {"a.b.json", true}, {"a.JSON", false},     {".json", false},
        {"a.tmp", false}, {"json", false},    {"a.json.tmp", false},
    };
    for (const auto& [name, chat] : names) EXPECT_EQ(is_chat_file_name(name), chat) << name;
}

namespace {

nlohmann::json message(const char* role, std::string content) {
    // Inner braces holding two values, the first a string, make nlohmann's json build an object
    // here rather than an array of arrays.
    return {{"content", std::move(content)}, {"role", role}};
}

// A chat of two exchanges: the first with a tool result of `tool_bytes`, the second a plain one;
// items of a question and an answer of `answer_chars` characters.
Chat heavy_chat(std::size_t tool_bytes, std::size_t answer_chars) {
    Chat chat;
    chat.id = "c1";
    chat.doc_key = "/д/о.pdf";
    chat.title = "Тяжёлый";
    // The tests below rely on these positions: index 2 is the tool result, index 3 ends the first
    // exchange, and the last two messages are the second exchange.
    chat.messages = {
        message("user", "первый"),        message("assistant", ""),  message("tool", std::string(tool_bytes, 't')),
        message("assistant", "прочитал"), message("user", "второй"), message("assistant", "ответ")};
    chat.items = {Item{Item::User{"первый"}}, Item{Item::Assistant{std::string(answer_chars, 'a'), {}, "m"}}};
    return chat;
}

}  // namespace

// A chat that would not fit its file is cut, oldest first and no further than needed: its tool
// results first, then its oldest exchanges (all of them, when its items alone are too large),
// then its items' texts; what is written reads back.
TEST(ChatFile, AChatIsCutToFitItsFile) {
    constexpr std::size_t kLimit = 100'000;
    struct Case {
        const char* what;
        Chat chat;
        // The number of messages expected to be left after cutting.
        std::size_t messages;
        bool tool_result_kept;
        bool answer_cut;
    };
    // With a limit of 100,000 bytes, the tool result of 200,000 in the second row is too large by
    // itself, and replacing it keeps all six messages. In the third row the large text is an
    // assistant message, so cutting tool results is not enough and the first exchange goes,
    // leaving two. In the fourth the answer among the items has 200,000 characters too, so no
    // message is left and that answer is cut.
    Case cases[] = {
        {"a chat within the limit is written as it is", heavy_chat(1000, 1000), 6, true, false},
        {"a large tool result gives way to a note", heavy_chat(2 * kLimit, 1000), 6, false, false},
        {"then the oldest exchange goes", heavy_chat(10, 1000), 2, false, false},
        {"then the items' texts are cut, the conversation gone", heavy_chat(10, 2 * kLimit), 0, false, true},
    };
    // The third case: an exchange too large even without its tool result.
    cases[2].chat.messages[3] = message("assistant", std::string(2 * kLimit, 'p'));
    cases[3].chat.messages[3] = message("assistant", std::string(2 * kLimit, 'p'));
    for (Case& c : cases) {
        // Cutting changes the chat passed in, so the comparison below needs a copy made before the
        // call.
        const Chat before = c.chat;
        const auto file = chat_file_within(c.chat, kLimit);
        ASSERT_TRUE(file) << c.what;
        EXPECT_LE(file->size(), kLimit) << c.what;
        const auto read = parse_chat(*file);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(*read, c.chat) << c.what;  // the chat in memory is the one written
        EXPECT_EQ(c.chat.messages.size(), c.messages) << c.what;
        // Calling `back()` on an empty list is undefined, and the fourth row leaves no messages.
        // In the others the newest answer must have survived.
        if (c.messages > 0) {
            EXPECT_EQ(c.chat.messages.back(), message("assistant", "ответ")) << c.what;
        }
        // Index 2 is the tool result only while all six messages are there; with two left it would
        // be out of range. The expected value is therefore not looked at in the last two rows.
        if (c.messages == 6) {
            EXPECT_EQ(c.chat.messages[2] == before.messages[2], c.tool_result_kept) << c.what;
        }
        // `std::get` throws when the item is of another kind, so this also checks that cutting
        // left the answer in its place among the items.
        const std::string& answer = std::get<Item::Assistant>(c.chat.items[1].value).text;
        EXPECT_EQ(answer.ends_with("(обрезано: чат не поместился бы в файл)"), c.answer_cut) << c.what;
        // The short question stays whole even when the answer beside it is cut.
        EXPECT_EQ(std::get<Item::User>(c.chat.items[0].value).text, "первый") << c.what;
    }
    // Items that cannot be brought below it: nothing to write.
    Chat proposals = heavy_chat(10, 10);
    // The old text alone is as long as the limit, and the JSON around it takes the file past it.
    // Texts of proposals are not shortened to fit, so the call fails.
    ProposalItem item{0, 0, std::string(kLimit, 'o'), "", "", {}, std::nullopt};
    proposals.items.push_back(Item{Item::Proposal{ProposalState{"p1", {item}, {}, "open", 0}}});
    EXPECT_FALSE(chat_file_within(proposals, kLimit));
}

// The row of a chat file too large to read comes from its first bytes, its title saying why it
// does not open.
TEST(ChatFile, AnOversizedChatIsListedFromItsHead) {
    Chat chat = heavy_chat(10, 10);
    chat.doc_name = "о.pdf";
    chat.updated = 1700000123;
    const std::string file = chat_to_json(chat);
    const std::uint64_t size = 755ull * 1024 * 1024;
    // The head ends 15 characters after the start of the messages key, in the middle of a message,
    // so it is not complete JSON. The row can still be filled because id, names, title and times
    // are written before the messages. The size is passed separately, as the head does not tell
    // it.
    const auto row = oversized_chat_summary(std::string_view(file).substr(0, file.find("\"messages\"") + 15), size,
                                            64ull * 1024 * 1024);
    ASSERT_TRUE(row);
    // Sizes are shown in units of 1024 × 1024 bytes, giving 755 and 64. The item count is 0
    // because items are written after the messages, beyond the head.
    EXPECT_EQ(*row, (ChatSummary{"c1", "/д/о.pdf", "о.pdf",
                                 "Тяжёлый — не открывается: файл 755 МБ больше предела 64 МБ", 1700000123, 0}));
    chat.title.clear();
    const std::string untitled = chat_to_json(chat);
    // Without a title the explanation becomes the whole title, with a capital letter and no dash.
    // This head stops right before the messages key, which is enough as well.
    EXPECT_EQ(oversized_chat_summary(untitled.substr(0, untitled.find("\"messages\"")), size, 64ull * 1024 * 1024)
                  .value()
                  .title,
              "Не открывается: файл 755 МБ больше предела 64 МБ");
    // A head that does not begin as an object gives no row.
    EXPECT_FALSE(oversized_chat_summary("[1,2,3]", size, 64ull * 1024 * 1024));
    EXPECT_FALSE(oversized_chat_summary("<html>", size, 64ull * 1024 * 1024));
}
