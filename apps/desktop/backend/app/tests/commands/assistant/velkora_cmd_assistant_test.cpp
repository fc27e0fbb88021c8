// The assistant through velkora-cmd, as the window drives it: a turn against a scripted model
// server on the loopback with its event stream and its chat file, the proposed edit applied and
// saved (checked with pdftotext, qpdf and jq) and taken back by one undo, edits of names in
// guillemets on a Writer and a reportlab letter over two saves, simultaneous sends on one chat,
// and a chat file too large to read.

#include <algorithm>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "velkora-ai/chat_rules.hpp"

#include "cmd_session.hpp"
#include "commands/assistant/assistant_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const std::map<std::string, std::string> kLoopbackEnv = {{"no_proxy", "127.0.0.1"}, {"NO_PROXY", "127.0.0.1"}};

fs::path chat_file(const TempDir& dir, const std::string& id) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
        if (entry.path().filename() == id + ".json") return entry.path();
    return {};
}

std::string pdf_text(const fs::path& pdf) { return run_tool("pdftotext -layout " + quoted(pdf) + " -").out; }

// The page's text with each run of blanks as one: a deleted word leaves its room on the line.
std::string spaced_text(const fs::path& pdf) {
    std::string out;
    for (const char c : pdf_text(pdf))
        if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
    return out;
}

}  // namespace

// The lines of one velkora-cmd run up to a finished turn that proposed the sum's edit.
std::vector<Json> turn_lines(const ScriptedServer& server, const std::string& chat, const fs::path& contract) {
    return {command("ai_settings_set", profile_settings(server.base() + "/v1")), open_command(contract),
            command("ai_chat_open", {{"scope", document_scope(1)}}),
            command("ai_send", send_args(1, chat, "Исправь сумму на 200 000")), wait_for_jobs()};
}

Json apply_command(const std::string& chat, std::vector<std::uint64_t> selected) {
    return command("ai_apply_edits",
                   {{"doc", 1}, {"chat", chat}, {"proposal", "p1"}, {"selected", std::move(selected)}});
}

TEST(VelkoraCmdAssistant, ATurnStreamsItsEventsAndRecordsItsItems) {
    ScriptedServer server;
    server.route(
        "POST", kCompletions,
        {tool_call_reply("propose_edits", propose_sum_edit()), answer_reply({"Предлагаю ", "исправить ", "сумму."})});
    TempDir dir;
    const fs::path contract = fixture("contract.pdf");
    const std::string chat = ai::chat_id_for(contract.string(), 0);
    std::vector<Json> lines = turn_lines(server, chat, contract);
    lines.push_back(apply_command(chat, {0, 0, 7}));
    lines.push_back(save_as_command(dir / "edited.pdf"));
    lines.push_back(apply_command(chat, {0}));
    const CmdRun run = run_cmd(dir, lines, {.env = kLoopbackEnv});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), lines.size()) << run.log;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(run.answers[i].contains("ok")) << i << dump_json(run.answers[i]);

    const Json& sent = run.answers[3]["ok"];
    EXPECT_EQ(sent["id"], chat);
    EXPECT_EQ(sent["running"], true);
    EXPECT_EQ(sent["items"], Json::parse(R"([{"kind":"user","text":"Исправь сумму на 200 000"}])"));

    std::vector<std::string> types;
    std::string streamed;
    for (const Json& event : events_named(run, "ai-event")) {
        EXPECT_EQ(event["chat"], chat);
        const std::string type = event["type"].get<std::string>();
        if (types.empty() || types.back() != type) types.push_back(type);
        if (type == "delta") streamed += event["text"].get<std::string>();
    }
    EXPECT_EQ(types, (std::vector<std::string>{"tool", "toolDone", "proposal", "delta", "done"}));
    EXPECT_EQ(streamed, "Предлагаю исправить сумму.");
    const Json done = events_named(run, "ai-event").back();
    EXPECT_EQ(done["dto"]["running"], false);
    const Json proposal = events_named(run, "ai-event")[2]["proposal"];
    EXPECT_EQ(proposal["status"], "open");
    EXPECT_EQ(proposal["items"][0]["old"], "100 000");
    EXPECT_EQ(proposal["items"][0]["page"], 0);

    const fs::path file = chat_file(dir, chat);
    ASSERT_FALSE(file.empty());
    const ToolRun kinds = run_tool("jq -r '.items[].kind' " + quoted(file));
    EXPECT_EQ(lines_of(kinds.out), (std::vector<std::string>{"user", "tool", "proposal", "assistant"}));
    EXPECT_EQ(run_tool("jq -r '.items[3].text' " + quoted(file)).out, "Предлагаю исправить сумму.\n");
    EXPECT_EQ(run_tool("jq -r '.items[2].proposal.status' " + quoted(file)).out, "applied\n");

    const Json& applied = run.answers[5]["ok"];
    EXPECT_EQ(applied["applied"], 1);  // "100" becomes "200"; "000" stays as it is
    EXPECT_EQ(applied["skipped"], Json::array());
    EXPECT_EQ(applied["chat"]["items"][2]["proposal"]["status"], "applied");
    EXPECT_NE(pdf_text(dir / "edited.pdf").find("200 000 руб."), std::string::npos) << pdf_text(dir / "edited.pdf");
    EXPECT_EQ(pdf_text(dir / "edited.pdf").find("100 000"), std::string::npos);
    EXPECT_EQ(run_tool("qpdf --check " + quoted(dir / "edited.pdf")).exit_code, 0);
    EXPECT_EQ(reader_complaints(dir / "edited.pdf", contract), "");
    EXPECT_NE(run.log.find("ассистент: применено правок 1, пропущено 0"), std::string::npos) << run.log;
    // Applied once more, the proposal finds its word changed and edits nothing twice.
    const Json& again = run.answers.back()["ok"];
    EXPECT_EQ(again["applied"], 0) << dump_json(run.answers.back());
    EXPECT_EQ(again["skipped"], Json::array({"«100» на стр. 1: слово изменилось"}));
    EXPECT_EQ(again["chat"]["items"][2]["proposal"]["status"], "applied");
    EXPECT_NE(pdf_text(dir / "edited.pdf").find("200 000 руб."), std::string::npos);
}

TEST(VelkoraCmdAssistant, OneUndoTakesTheAppliedBatchBack) {
    ScriptedServer server;
    // Both words of the sum change, so the batch holds two word edits.
    server.route("POST", kCompletions,
                 {tool_call_reply("propose_edits", {{"edits", {{{"old", "100 000"}, {"new", "250 500"}}}}}),
                  answer_reply({"Готово."})});
    TempDir dir;
    const fs::path contract = fixture("contract.pdf");
    const std::string chat = ai::chat_id_for(contract.string(), 0);
    std::vector<Json> lines = turn_lines(server, chat, contract);
    lines.push_back(apply_command(chat, {0}));
    lines.push_back(command("page_text", {{"page", 0}}));
    lines.push_back(command("undo"));
    lines.push_back(save_as_command(dir / "undone.pdf"));
    const CmdRun run = run_cmd(dir, lines, {.env = kLoopbackEnv});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), lines.size()) << run.log;
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(run.answers[i].contains("ok")) << i << dump_json(run.answers[i]);
    EXPECT_EQ(run.answers[5]["ok"]["applied"], 2);
    std::string words;
    for (const Json& word : run.answers[6]["ok"]) words += word["text"].get<std::string>() + " ";
    EXPECT_NE(words.find("250 500"), std::string::npos) << words;
    EXPECT_NE(pdf_text(dir / "undone.pdf").find("100 000 руб."), std::string::npos) << pdf_text(dir / "undone.pdf");
    EXPECT_EQ(run_tool("qpdf --check " + quoted(dir / "undone.pdf")).exit_code, 0);
    EXPECT_EQ(reader_complaints(dir / "undone.pdf", contract), "");
}

TEST(VelkoraCmdAssistant, SimultaneousSendsOnOneChatStartOneTurnEach) {
    ScriptedServer server;
    ScriptedReply slow = answer_reply({"ответ"});
    slow.delay_before_head = std::chrono::milliseconds(50);
    server.route("POST", kCompletions, {slow});
    TempDir dir;
    const fs::path contract = fixture("contract.pdf");
    const std::string chat = ai::chat_id_for(contract.string(), 0);
    // In parallel the setup lines would race: each waits for the one before.
    std::vector<Json> lines = {command("ai_settings_set", profile_settings(server.base() + "/v1")),
                               wait_for_jobs(),
                               open_command(contract),
                               wait_for_jobs(),
                               command("ai_chat_open", {{"scope", document_scope(1)}}),
                               wait_for_jobs()};
    constexpr int kPairs = 50;
    for (int pair = 0; pair < kPairs; ++pair) {
        for (int side = 0; side < 2; ++side) {
            Json line = command("ai_send", send_args(1, chat, "вопрос"));
            line["id"] = pair * 2 + side;
            lines.push_back(std::move(line));
        }
        lines.push_back(wait_for_jobs());
    }
    const CmdRun run = run_cmd(dir, lines, {.switches = {"--parallel"}, .env = kLoopbackEnv});
    ASSERT_EQ(run.exit_code, 0) << run.log;

    std::map<int, std::vector<bool>> started_by_pair;
    std::size_t started = 0, done = 0;
    for (const std::string& text : run.lines) {
        const Json answer = parse_json(text).value();
        if (answer.contains("event")) {
            if (answer["payload"]["type"] == "done") ++done;
            EXPECT_NE(answer["payload"]["type"], "error") << text;
            continue;
        }
        if (!answer.contains("id")) continue;
        const int id = answer["id"].get<int>();
        if (answer.contains("ok")) {
            EXPECT_EQ(answer["ok"]["running"], true);
            ++started;
        } else {
            EXPECT_EQ(answer["err"], "Ассистент ещё отвечает") << text;
        }
        started_by_pair[id / 2].push_back(answer.contains("ok"));
    }
    ASSERT_EQ(started_by_pair.size(), static_cast<std::size_t>(kPairs));
    for (const auto& [pair, sends] : started_by_pair) {
        EXPECT_EQ(sends.size(), 2u) << pair;
        EXPECT_TRUE(sends[0] || sends[1]) << "pair " << pair << " started no turn";
    }
    // Every started turn asked the model once, ended once and left its question and answer.
    EXPECT_EQ(done, started);
    EXPECT_EQ(server.requests().size(), started);
    const ToolRun kinds = run_tool("jq -r '.items[].kind' " + quoted(chat_file(dir, chat)));
    const std::vector<std::string> items = lines_of(kinds.out);
    EXPECT_EQ(static_cast<std::size_t>(std::count(items.begin(), items.end(), "user")), started);
    EXPECT_EQ(static_cast<std::size_t>(std::count(items.begin(), items.end(), "assistant")), started);
}

// An applied edit of a name's words keeps the guillemets and commas around them: on a Writer and
// a reportlab letter, saved, opened again from the saved file, edited once more and saved again,
// each saved file read back by pdftotext.
TEST(VelkoraCmdAssistant, AnAppliedEditKeepsThePunctuationAroundTheWords) {
    for (const char* name : {"letter-writer.pdf", "letter-reportlab.pdf"}) {
        SCOPED_TRACE(name);
        ScriptedServer server;
        const Json first = {
            {"edits", {{{"old", "Северный ветер"}, {"new", "Южный"}}, {{"old", "Поставщик"}, {"new", "Продавец"}}}}};
        const Json second = {{"edits", {{{"old", "Продавец"}, {"new", "Покупатель"}}}}};
        server.route("POST", kCompletions,
                     {tool_call_reply("propose_edits", first), answer_reply({"Готово."}),
                      tool_call_reply("propose_edits", second), answer_reply({"Готово."})});
        TempDir dir;
        const fs::path letter = fs::path(VELKORA_LETTER_FIXTURES) / name;
        const fs::path once = dir / "once.pdf", twice = dir / "twice.pdf";
        const auto edit_and_save = [&](const fs::path& from, const fs::path& to, std::vector<std::uint64_t> selected) {
            const std::string chat = ai::chat_id_for(from.string(), 0);
            std::vector<Json> lines = turn_lines(server, chat, from);
            lines.push_back(apply_command(chat, std::move(selected)));
            lines.push_back(save_as_command(to));
            const CmdRun run = run_cmd(dir, lines, {.env = kLoopbackEnv});
            ASSERT_EQ(run.answers.size(), lines.size()) << run.log;
            for (std::size_t i = 0; i < lines.size(); ++i)
                ASSERT_TRUE(run.answers[i].contains("ok")) << i << dump_json(run.answers[i]);
            EXPECT_EQ(run.answers[5]["ok"]["skipped"], Json::array()) << dump_json(run.answers[5]);
        };
        edit_and_save(letter, once, {0, 1});
        EXPECT_NE(spaced_text(once).find("ООО «Южный», именуемое в дальнейшем «Продавец»,"), std::string::npos)
            << pdf_text(once);
        EXPECT_NE(spaced_text(once).find("и ООО «Южный порт» заключили"), std::string::npos) << pdf_text(once);
        EXPECT_EQ(reader_complaints(once, letter), "");
        edit_and_save(once, twice, {0});
        EXPECT_NE(spaced_text(twice).find("ООО «Южный», именуемое в дальнейшем «Покупатель»,"), std::string::npos)
            << pdf_text(twice);
        EXPECT_EQ(run_tool("qpdf --check " + quoted(twice)).exit_code, 0);
        EXPECT_EQ(reader_complaints(twice, letter), "");
    }
}

// A chat file past what the program reads (one an older version wrote) is listed with why it does
// not open, and loading it answers that reason and logs it instead of «Чат не найден».
TEST(VelkoraCmdAssistant, AChatFileTooLargeToReadIsListedWithTheReason) {
    TempDir dir;
    const fs::path folder = dir / "data" / "ru.tolvane.velkora" / "ai" / "chats";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "big.json", std::ios::binary);
        out << R"({"id":"big","docKey":"/д/отчёт.pdf","docName":"отчёт.pdf","title":"Сверка","created":1,)"
            << R"("updated":1700000000,"messages":[{"role":"tool","content":")";
        const std::string block(1 << 20, 'r');
        for (int i = 0; i < 65; ++i) out << block;
        out << R"("}],"items":[{"kind":"user","text":"сверь"}],"proposalSeq":0})";
    }
    const CmdRun run = run_cmd(dir, {command("ai_chat_list"), command("ai_chat_load", {{"id", "big"}})});
    ASSERT_EQ(run.answers.size(), 2u) << run.log;
    const Json& list = run.answers[0]["ok"];
    ASSERT_EQ(list.size(), 1u) << dump_json(run.answers[0]);
    EXPECT_EQ(dump_json(list[0]), dump_json(Json{{"id", "big"},
                                                 {"docKey", "/д/отчёт.pdf"},
                                                 {"docName", "отчёт.pdf"},
                                                 {"title", "Сверка — не открывается: файл 66 МБ больше предела 64 МБ"},
                                                 {"updated", 1700000000},
                                                 {"messages", 0}}));
    EXPECT_EQ(run.answers[1]["err"], "Чат не открывается: файл 66 МБ больше предела 64 МБ");
    EXPECT_NE(run.log.find("ассистент: чат big не прочитан: Чат не открывается: файл 66 МБ больше предела 64 МБ"),
              std::string::npos)
        << run.log;
}
