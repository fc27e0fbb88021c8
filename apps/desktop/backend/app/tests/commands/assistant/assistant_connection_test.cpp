// The assistant's connection through velkora-cmd, against model servers on the loopback that
// misbehave: one that cuts its stream, one that ends it without its end, one that sends events it
// got wrong, one that falls silent, one that is not there and one whose certificate nobody
// trusts. The turn ends with a Russian text, keeps what arrived marked as cut off, and its chat
// file (read with jq) never holds a cut answer as a finished one; curl's own words go to the log.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "velkora-ai/chat_rules.hpp"

#include "cmd_session.hpp"
#include "commands/assistant/assistant_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;
using velkora::testing::event_stream;
using velkora::testing::json_reply;

namespace {

const std::map<std::string, std::string> kLoopbackEnv = {{"no_proxy", "127.0.0.1"}, {"NO_PROXY", "127.0.0.1"}};

std::string content_event(const std::string& text) { return sse(stream_chunk({{"content", text}})); }

// The items of a chat's file as jq reads them: "kind: text" for each.
std::vector<std::string> stored_items(const TempDir& dir, const std::string& chat) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
        if (entry.path().filename() == chat + ".json")
            return lines_of(
                run_tool("jq -r '.items[] | .kind + \": \" + (.text // \"\")' " + quoted(entry.path())).out);
    return {};
}

// The last "ai-event" of a run, the turn's end.
Json last_turn_event(const CmdRun& run) {
    const std::vector<Json> events = events_named(run, "ai-event");
    return events.empty() ? Json() : events.back();
}

struct TurnRun {
    CmdRun run;
    std::string chat;
};

// One turn of a streamed (or plain) profile at `base` on the contract, to its end.
TurnRun run_turn(const TempDir& dir, const std::string& base, bool stream = true,
                 std::vector<std::string> switches = {}) {
    const fs::path contract = fixture("contract.pdf");
    const std::string chat = ai::chat_id_for(contract.string(), 0);
    Json settings = profile_settings(base);
    settings["settings"]["profiles"][0]["stream"] = stream;
    const std::vector<Json> lines = {command("ai_settings_set", settings), open_command(contract),
                                     command("ai_chat_open", {{"scope", document_scope(1)}}),
                                     command("ai_send", send_args(1, chat, "Что в договоре?")), wait_for_jobs()};
    return {run_cmd(dir, lines, {.switches = std::move(switches), .env = kLoopbackEnv}), chat};
}

// A port of the loopback where nothing listens.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

// Streams that end before their end: what arrived stays in the chat as the assistant's words,
// followed by the cut-off error, and the conversation sent to the model later does not take it
// for an answer. A stream that ends with a finish reason but no end mark is a finished answer.
TEST(AssistantConnection, AStreamThatEndsEarlyIsKeptAsCutOff) {
    ScriptedReply cut_in_event = event_stream(
        {content_event("Нача"), "data: {\"choices\":[{\"delta\":{\"content\":\"ло"});
    cut_in_event.cut = true;
    const ScriptedReply no_end = event_stream({content_event("Нача")});
    const ScriptedReply finished = event_stream({content_event("Начало"), sse(stream_chunk(Json::object(), "stop"))});
    struct Case {
        std::string name;
        ScriptedReply reply;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"cut in an event",
         cut_in_event,
         {"user: Что в договоре?", "assistant: Нача", "error: ответ оборван: соединение закрыто сервером"}},
        {"no end mark, no finish reason",
         no_end,
         {"user: Что в договоре?", "assistant: Нача", "error: ответ оборван: соединение закрыто сервером"}},
        {"a finish reason, no end mark", finished, {"user: Что в договоре?", "assistant: Начало"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.route("POST", kCompletions, {c.reply});
        TempDir dir;
        const TurnRun turn = run_turn(dir, server.base() + "/v1");
        ASSERT_EQ(turn.run.exit_code, 0) << turn.run.log;
        const Json end = last_turn_event(turn.run);
        const bool cut = c.items.size() == 3;
        EXPECT_EQ(end["type"], cut ? "error" : "done") << end;
        if (cut) {
            EXPECT_EQ(end["text"], "ответ оборван: соединение закрыто сервером");
        }
        EXPECT_EQ(stored_items(dir, turn.chat), c.items);
    }
}

// Events the server got wrong end the turn with their reason, never as an empty answer.
TEST(AssistantConnection, BadDeltasAreAnErrorOfTheTurn) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(data: {"choices":[{"delta":{"content":"\ud83d"}}]})", "в тексте половина суррогатной пары"},
        {R"(data: {"choices":[{"delta":{"content":{"text":"a"}}}]})", "фрагмент ответа не текст"},
    };
    for (const auto& [line, cause] : cases) {
        SCOPED_TRACE(line);
        ScriptedServer server;
        server.route("POST", kCompletions, {event_stream({line + "\n\n", "data: [DONE]\n\n"})});
        TempDir dir;
        const TurnRun turn = run_turn(dir, server.base() + "/v1");
        const Json end = last_turn_event(turn.run);
        EXPECT_EQ(end["type"], "error") << end;
        EXPECT_EQ(end["text"], "не удалось разобрать ответ модели: событие потока: " + cause);
        EXPECT_EQ(stored_items(dir, turn.chat),
                  (std::vector<std::string>{"user: Что в договоре?",
                                            "error: не удалось разобрать ответ модели: событие потока: " + cause}));
    }
}

// A server that sends its head and then nothing, one that falls silent after a piece, and one
// that holds back a plain answer: each turn ends once the wait passes (shortened for the test by
// the harness), with what arrived kept.
TEST(AssistantConnection, ASilentServerEndsTheTurnInRussian) {
    ScriptedReply head_only = event_stream({});
    head_only.hang = true;
    ScriptedReply one_piece = event_stream({content_event("Нача")});
    one_piece.hang = true;
    ScriptedReply late_plain = json_reply(200, R"({"choices":[{"message":{"content":"поздно"}}]})");
    late_plain.delay_before_head = std::chrono::seconds(60);
    struct Case {
        ScriptedReply reply;
        bool stream;
        std::vector<std::string> items;
    };
    const std::string error = "error: Сервер модели не отвечает 2 с";
    for (const Case& c : {Case{head_only, true, {"user: Что в договоре?", error}},
                          Case{one_piece, true, {"user: Что в договоре?", "assistant: Нача", error}},
                          Case{late_plain, false, {"user: Что в договоре?", error}}}) {
        ScriptedServer server;
        server.route("POST", kCompletions, {c.reply});
        TempDir dir;
        const TurnRun turn = run_turn(dir, server.base() + "/v1", c.stream, {"--assistant-wait", "2"});
        ASSERT_EQ(turn.run.exit_code, 0) << turn.run.log;
        EXPECT_EQ(last_turn_event(turn.run)["text"], "Сервер модели не отвечает 2 с");
        EXPECT_EQ(stored_items(dir, turn.chat), c.items);
    }
}

// The window's stop ends a turn whose server holds its stream open in silence, long before any
// limit: the stop is sent once the first piece has arrived.
TEST(AssistantConnection, TheStopEndsATurnAtAnyMoment) {
    ScriptedReply one_piece = event_stream({content_event("Нача")});
    one_piece.hang = true;
    ScriptedServer server;
    server.route("POST", kCompletions, {one_piece});
    TempDir dir;
    const fs::path contract = fixture("contract.pdf");
    const std::string chat = ai::chat_id_for(contract.string(), 0);
    CmdProcess cmd(dir.path());
    for (const Json& line : {command("ai_settings_set", profile_settings(server.base() + "/v1")),
                             open_command(contract), command("ai_chat_open", {{"scope", document_scope(1)}}),
                             command("ai_send", send_args(1, chat, "Что в договоре?"))})
        cmd.send(line);
    std::optional<Json> end;
    bool stopped = false;
    while (auto text = cmd.read_line()) {
        const Json line = parse_json(*text).value_or(Json());
        if (line.value("event", "") != "ai-event") continue;
        if (line["payload"]["type"] == "delta" && !stopped) {
            cmd.send(command("ai_stop", {{"chat", chat}}));
            stopped = true;
        }
        if (line["payload"]["type"] == "error" || line["payload"]["type"] == "done") {
            end = line["payload"];
            break;
        }
    }
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    ASSERT_TRUE(end) << read_text(dir / "err.txt");
    EXPECT_EQ((*end)["text"], "остановлено");
}

// Transport failures reach the user in Russian, in the turn and in the settings' model list;
// curl's own words go to the log only.
TEST(AssistantConnection, TransportErrorsAreGivenInRussian) {
    const std::string refused_base = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1";
    {
        TempDir dir;
        const TurnRun turn = run_turn(dir, refused_base);
        const std::string text = last_turn_event(turn.run).value("text", "");
        EXPECT_EQ(text, "нет связи с сервером модели: не удалось подключиться к серверу");
        EXPECT_NE(turn.run.log.find(
                      "ошибка нет связи с сервером модели: не удалось подключиться к серверу (Failed to connect"),
                  std::string::npos)
            << turn.run.log;
    }
    {
        TempDir dir;
        const CmdRun run = run_cmd(
            dir, {command("ai_models", {{"profile", profile_settings(refused_base)["settings"]["profiles"][0]}})},
            {.env = kLoopbackEnv});
        ASSERT_EQ(run.answers.size(), 1u) << run.log;
        EXPECT_EQ(run.answers[0].value("err", ""), "нет связи с сервером модели: не удалось подключиться к серверу");
        EXPECT_NE(run.log.find("(Failed to connect"), std::string::npos) << run.log;
    }
    {
        TempDir dir;
        ScriptedServer tls(velkora::testing::self_signed_certificate(dir.path()));
        tls.route("POST", kCompletions, {answer_reply({"да"})});
        const TurnRun turn = run_turn(dir, tls.base() + "/v1");
        EXPECT_EQ(last_turn_event(turn.run).value("text", ""),
                  "нет связи с сервером модели: сертификат сервера не заслуживает доверия");
        EXPECT_TRUE(tls.requests().empty());
    }
}
