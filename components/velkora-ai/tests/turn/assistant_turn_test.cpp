/*
 * Runs whole assistant turns against a scripted local HTTP server and checks three things: the
 * requests sent, the events reported and the messages kept for later. A turn sends the
 * conversation, runs the tools the reply calls for, sends their results back, and repeats until an
 * answer comes or a limit ends it. The scripts also make the server refuse parameters, answer late
 * or send oversized calls, to show how the turn adapts or stops. Adaptations are written into the
 * caller's profile, so tests look at the profile after the run. The last test covers block labels
 * found in answer text.
 */
#include <gtest/gtest.h>

#include "velkora-ai/turn.hpp"
#include "velkora-ai/turn_messages.hpp"
#include "velkora-text/text.hpp"

#include "client/client_fixture.hpp"
#include "document/document_builder.hpp"

using namespace velkora::ai;
using namespace velkora::ai::testing;
using nlohmann::json;
using velkora::testing::event_stream;
using velkora::testing::json_reply;

namespace {

const std::string kPath = "/v1/chat/completions";

// This reply reports token usage and the one from calls() does not, so a test can tell whether an
// answer's count reached the outcome. The extra braces make "choices" an array with one object in
// it.
std::string answer(const std::string& content) {
    return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}},
                {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 1}}}}
        .dump();
}

// Ids restart at c1 in each reply. The arguments are passed as a string holding JSON, which is how
// the chat completions format carries them, so a test can also send broken or huge ones.
std::string calls(const std::vector<std::pair<std::string, std::string>>& named) {
    json list = json::array();
    int n = 0;
    for (const auto& [name, arguments] : named) {
        list.push_back({{"id", "c" + std::to_string(++n)},
                        {"type", "function"},
                        {"function", {{"name", name}, {"arguments", arguments}}}});
    }
    return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", list}}}}}}}.dump();
}

// Blocks 0 to 4 lie on page 0 and 5 to 9 on page 1. The document has six pages, so page 5 can be
// viewed although it has no text.
AiDocument ten_blocks() {
    DocumentBuilder b;
    for (int i = 0; i < 10; ++i) b.block(i < 5 ? 0 : 1, {"блок номер " + std::to_string(i)});
    return ai_document_from_comparable(b.document(), 6, {});
}

// Flattens an event to a prefixed string, so that the kind, content and order of a whole turn
// compare as one list. The last branch takes whichever alternative remains and needs it to have a
// text member.
std::string event_name(const AgentEvent& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, AgentEvent::Delta>) return "delta:" + v.text;
            else if constexpr (std::is_same_v<T, AgentEvent::ToolStarted>) return "start:" + v.name;
            else if constexpr (std::is_same_v<T, AgentEvent::ToolDone>) return "done:" + v.summary;
            else if constexpr (std::is_same_v<T, AgentEvent::Proposal>) return "proposal:" + v.proposal.id;
            else return "note:" + v.text;
        },
        e.value);
}

class AssistantTurn : public ::testing::Test {
protected:
    struct Run {
        std::expected<TurnOutcome, AiError> outcome;
        std::vector<std::string> events;
    };

    // The profile is taken by reference because the turn changes it when it adapts to the server.
    // The default client is a temporary that lives until the call returns, which is long enough
    // since the turn finishes inside it.
    Run run(Profile& profile, const std::string& question = "Что в документе?", std::stop_token stop = {},
            const AiClient& client = AiClient()) {
        Run out{TurnOutcome{}, {}};
        // The page number is put into the picture's address, so a request body shows which page
        // was rendered.
        const RenderPagePicture render = [](std::uint64_t page) -> std::expected<std::string, PageRenderError> {
            return "data:image/png;base64,P" + std::to_string(page + 1);
        };
        const TurnInput input{context, render, history, question, true};
        out.outcome = run_assistant_turn(
            client, profile, input, counter, [&](const AgentEvent& e) { out.events.push_back(event_name(e)); }, stop);
        return out;
    }

    // Bodies come in the order the server received them, so an index here is the number of the
    // request.
    std::vector<json> request_bodies() const {
        std::vector<json> out;
        for (const auto& r : server.requests()) out.push_back(json::parse(r.body));
        return out;
    }

    // Members are built in this order and destroyed in reverse, so loopback is in place for the
    // server's whole life. GoogleTest makes a new fixture for each test, so history and counter
    // start empty.
    LoopbackOnly loopback;
    ScriptedServer server;
    TurnContext context{ten_blocks()};
    std::vector<json> history;
    std::uint64_t counter = 0;
};

}  // namespace

TEST_F(AssistantTurn, TwelveToolRoundsThenAnAnswerWithoutTools) {
    std::vector<ScriptedReply> replies(12, json_reply(200, calls({{"document_info", "{}"}})));
    // The thirteenth reply calls a tool again although its request offered none, which checks that
    // the turn ends there anyway.
    replies.push_back(json_reply(200, calls({{"document_info", "{}"}})));
    server.route("POST", kPath, replies);
    Profile profile = server_profile(server);
    const Run r = run(profile);
    ASSERT_TRUE(r.outcome) << format_ai_error(r.outcome.error());
    EXPECT_EQ(r.outcome->rounds, 13u);
    // None of these replies carries usage, so the count stays zero.
    EXPECT_EQ(r.outcome->prompt_tokens, 0u);
    const auto bodies = request_bodies();
    ASSERT_EQ(bodies.size(), 13u);
    EXPECT_TRUE(bodies[11].contains("tools"));
    EXPECT_FALSE(bodies[12].contains("tools"));
    // The 13th request still carries the texts made with tools.
    EXPECT_EQ(bodies[12]["messages"][0]["content"].get<std::string>().find("Инструменты недоступны"),
              std::string::npos);
    // Its calls were not run and are not kept.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "start:document_info"), 12);
    EXPECT_FALSE(r.outcome->messages.back().contains("tool_calls"));
    // The question, then twelve pairs of a call and its result, then the closing message: 26 in
    // all. The system message is not among them.
    EXPECT_EQ(r.outcome->messages.size(), 1u + 12 * 2 + 1);
}

TEST_F(AssistantTurn, ServersWithoutTools) {
    server.route(
        "POST", kPath,
        {json_reply(400, R"({"error":{"message":"tools are not supported"}})"), json_reply(200, answer("ответ"))});
    Profile profile = server_profile(server);
    // With tools forced on, a refusal ends the turn with an error carrying the server's own words;
    // there is no fallback to plain text.
    profile.tools = ToolMode::On;
    const Run on = run(profile);
    EXPECT_EQ(on.outcome.error(), AiError::no_tools("tools are not supported"));

    ScriptedServer refusing;
    refusing.route(
        "POST", kPath,
        {json_reply(400, R"({"error":{"message":"tools are not supported"}})"), json_reply(200, answer("ответ"))});
    // With the tool mode left as server_profile sets it, the same refusal leads to a second
    // request without tools.
    Profile auto_profile = server_profile(refusing);
    const Run fallback = run(auto_profile);
    ASSERT_TRUE(fallback.outcome);
    EXPECT_EQ(fallback.events,
              (std::vector<std::string>{
                  "note:Сервер не поддерживает инструменты, отвечаю по тексту документа (tools are not supported)",
                  "delta:ответ"}));
    // The refusal is remembered in the caller's profile.
    EXPECT_EQ(auto_profile.dropped_params, std::vector<std::string>{"tools"});
    const auto requests = refusing.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The system message must change along with the tools field, otherwise the model would be told
    // to use tools it was not offered.
    const json second = json::parse(requests[1].body);
    EXPECT_FALSE(second.contains("tools"));
    EXPECT_NE(second["messages"][0]["content"].get<std::string>().find("Инструменты недоступны"), std::string::npos);
    // The refused request does not count as a round.
    EXPECT_EQ(fallback.outcome->rounds, 1u);

    // With tools off no request offers them.
    ScriptedServer off;
    off.route("POST", kPath, {json_reply(200, answer("x"))});
    Profile off_profile = server_profile(off);
    off_profile.tools = ToolMode::Off;
    ASSERT_TRUE(run(off_profile).outcome);
    EXPECT_FALSE(json::parse(off.requests().at(0).body).contains("tools"));
}

TEST_F(AssistantTurn, SlowFirstTokenFallsBackToAPlainAnswer) {
    ScriptedReply late = event_stream({"data: {\"choices\":[{\"delta\":{\"content\":\"поздно\"}}]}\n\n"});
    // The server holds back the response head for 2000 ms while the client below waits only 200
    // ms, a wide margin that keeps the test steady on a slow machine.
    late.delay_before_head = std::chrono::milliseconds(2000);
    server.route("POST", kPath, {late, json_reply(200, answer("сразу"))});
    Profile profile = server_profile(server, true);
    profile.platform = true;
    const AiClient impatient(ClientOptions{.reply_head_limit = std::chrono::milliseconds(200)});
    const Run r = run(profile, "вопрос", {}, impatient);
    ASSERT_TRUE(r.outcome) << format_ai_error(r.outcome.error());
    EXPECT_EQ(r.outcome->text, "сразу");
    // The switch to plain replies is left in the profile after the turn.
    EXPECT_FALSE(profile.stream);
    EXPECT_EQ(r.events.front(), "note:Модель долго не отвечала — отвечаю по тексту документа, без инструментов");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(json::parse(requests[1].body).contains("stream"));
    EXPECT_FALSE(json::parse(requests[1].body).contains("tools"));
}

TEST_F(AssistantTurn, ToolCallsPicturesAndProposals) {
    // The proposal stands between two picture calls on purpose: it shows that calls run in order,
    // while the pictures wait until the three results have been sent.
    server.route("POST", kPath,
                 {json_reply(200, calls({{"view_page", R"({"page":2})"},
                                         {"propose_edits", R"({"edits":[{"old":"блок номер 3","new":"пункт 3"}]})"},
                                         {"view_page", R"({"page":5})"}})),
                  json_reply(200, answer("См. [стр. 1, b3], затем [стр. 2, б3] и b99."))});
    Profile profile = server_profile(server);
    profile.vision = true;
    const Run r = run(profile);
    ASSERT_TRUE(r.outcome) << format_ai_error(r.outcome.error());
    // A proposal event comes right after the "done" event of the call that made it.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start:view_page", "done:Смотрел картинку стр. 2",
                                                  "start:propose_edits", "done:Предложил правок: 1", "proposal:p1",
                                                  "start:view_page", "done:Смотрел картинку стр. 5",
                                                  "delta:См. [стр. 1, b3], затем [стр. 2, б3] и b99."}));
    EXPECT_EQ(counter, 1u);
    const json sent = json::parse(server.requests().at(1).body)["messages"];
    // System, question, the reply with calls, three tool results, two pictures. The pictures come
    // last because the protocol expects the results directly after the message that made the
    // calls.
    ASSERT_EQ(sent.size(), 1u + 1 + 1 + 3 + 2);
    EXPECT_EQ(sent[6]["content"][0]["text"], "Картинка страницы 2.");
    EXPECT_EQ(sent[6]["content"][1]["image_url"]["url"], "data:image/png;base64,P2");
    EXPECT_EQ(sent[7]["content"][1]["image_url"]["url"], "data:image/png;base64,P5");
    const auto& stored = r.outcome->messages;
    // The kept list has no system message but does include the answer. Its picture messages are
    // rebuilt from the page number alone, so the image data is not carried into later turns.
    ASSERT_EQ(stored.size(), 1u + 1 + 3 + 2 + 1);
    EXPECT_EQ(stored[5], picture_message_stored(2));
    EXPECT_EQ(stored[6], picture_message_stored(5));
    EXPECT_EQ(stored[0], user_message_json("Что в документе?"));
    // The Latin and Cyrillic labels name the same block and give one entry under "b3". Block 99
    // does not exist and is left out. The place comes from the document, so the wrong page in the
    // second citation has no effect.
    EXPECT_EQ(r.outcome->loci, (Loci{{"b3", *block_locus(*context.document(), 3)}}));
    EXPECT_EQ(r.outcome->rounds, 2u);
    // Only the second reply reported usage, so its 10 is the total.
    EXPECT_EQ(r.outcome->prompt_tokens, 10u);
}

TEST_F(AssistantTurn, HistoryComesBetweenSystemAndQuestion) {
    history = {{{"role", "user"}, {"content", "раньше"}}, {{"role", "assistant"}, {"content", "тогда"}}};
    server.route("POST", kPath, {json_reply(200, answer("да"))});
    Profile profile = server_profile(server);
    profile.system_prompt = " Отвечай стихами ";
    ASSERT_TRUE(run(profile, "сейчас?").outcome);
    const json messages = json::parse(server.requests().at(0).body)["messages"];
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["role"], "system");
    // The profile's own prompt is trimmed and placed ahead of the document text, with a blank line
    // between them.
    EXPECT_NE(messages[0]["content"].get<std::string>().find(
                  "Дополнительные указания:\nОтвечай стихами\n\nДокумент «Договор»"),
              std::string::npos);
    EXPECT_EQ(messages[1]["content"], "раньше");
    EXPECT_EQ(messages[3], user_message_json("сейчас?"));
}

TEST_F(AssistantTurn, AdaptationNotesAndStops) {
    // The first reply rejects temperature; the turn drops it, reports a note and tries again, and
    // only then do the tool call and the answer follow.
    server.route("POST", kPath,
                 {json_reply(400, R"({"error":{"message":"temperature unsupported"}})"),
                  json_reply(200, calls({{"search", R"({"query":"блок"})"}})), json_reply(200, answer("ок"))});
    Profile profile = server_profile(server);
    profile.temperature = 0.5;
    const Run r = run(profile);
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.events.at(0), "note:Подстройка под сервер: без temperature");
    EXPECT_EQ(r.events.at(1), "start:search");

    std::stop_source stop;
    // The stop is requested before the turn begins, so it must end without sending anything; the
    // unchanged request count proves that.
    stop.request_stop();
    const std::size_t before = server.requests().size();
    EXPECT_EQ(format_ai_error(run(profile, "x", stop.get_token()).outcome.error()), "остановлено");
    EXPECT_EQ(server.requests().size(), before);
}

// A call past its limits is answered with a short error instead of being run, its arguments are
// not sent back, and the third such call ends the turn: the requests stay small however large
// the calls. A query past the longest word is answered at once, and a tool's result is cut.
TEST_F(AssistantTurn, CallsPastTheirLimitsAreRefusedAndTheThirdEndsTheTurn) {
    // Two sizes are tried: 30 MiB breaks the limit for a call, while a query one character over
    // kSearchQueryChars is still run and gets its own reply.
    const std::string huge = json{{"query", std::string(30 * 1024 * 1024, 'q')}}.dump();
    const std::string long_query = json{{"query", std::string(kSearchQueryChars + 1, 'q')}}.dump();
    // A hundred unmatched texts of some 2000 characters come back as missing, about 200,000
    // characters, which is far past the limit for one result.
    json many_edits = json::array();
    for (int i = 0; i < 100; ++i)
        many_edits.push_back({{"old", std::string(2000, 'z') + std::to_string(i)}, {"new", "x"}});
    server.route("POST", kPath,
                 {json_reply(200, calls({{"search", huge}, {"search", long_query}})),
                  json_reply(200, calls({{"propose_edits", json{{"edits", many_edits}}.dump()}})),
                  json_reply(200, calls({{"search", huge}}))});
    Profile profile = server_profile(server);
    const Run r = run(profile);
    ASSERT_FALSE(r.outcome);
    // The refused calls are in the replies to the first, third and fourth requests. The script has
    // three replies, and its last one serves the fourth request again.
    EXPECT_EQ(format_ai_error(r.outcome.error()),
              "обмен с моделью слишком велик: модель прислала 3 вызова инструментов длиннее предела");
    // The first round: the huge call refused, the long query found nothing at once.
    EXPECT_EQ(r.events.at(1), "done:Отклонён вызов search: слишком длинный");
    EXPECT_EQ(r.events.at(3), "done:Искал слишком длинный текст — 0 мест");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // A body near 30 MiB would mean that the refused arguments had been sent back to the model.
    for (const auto& request : requests) EXPECT_LT(request.body.size(), 512u * 1024) << request.body.size();
    const json second = json::parse(requests[1].body)["messages"];
    // The call itself stays in the conversation with empty arguments, so that the refusal in the
    // next message still has a call to answer.
    EXPECT_EQ(second[2]["tool_calls"][0]["function"]["arguments"], "{}");
    EXPECT_TRUE(second[3]["content"].get<std::string>().starts_with("Вызов не выполнен: он длиннее предела"));
    EXPECT_EQ(second[4]["content"], "Запрос длиннее 10000 знаков: такого текста в документе нет.");
    // The proposal's missing texts are cut to the result's limit.
    const json third = json::parse(requests[2].body)["messages"];
    const std::string missing = third.back()["content"].get<std::string>();
    // The extra 20 leaves room for the note added after the cut.
    EXPECT_LE(velkora::text::code_point_count(missing), kToolResultChars + 20);
    EXPECT_TRUE(missing.ends_with("… (обрезано)")) << missing.substr(missing.size() - 100);
}

namespace {

// The ids c1 to c3 must match those of the tool results in the history below, since each result is
// tied to its call by id.
ChatReply reads_three_pages() {
    ChatReply reply;
    for (const char* id : {"c1", "c2", "c3"}) reply.tool_calls.push_back(ToolCall{id, "read_pages", "{}", false});
    return reply;
}

}  // namespace

// A request that would be past its bound leaves out the oldest tool results of the history and
// goes; one that cannot get below it is not sent.
TEST_F(AssistantTurn, ARequestPastItsBoundLeavesOutTheOldestToolResults) {
    // Three results of 12 MiB make 36 MiB, over the 32 MB bound; leaving out one brings it to 24
    // MiB, so the newest must survive.
    const std::string result(12 * 1024 * 1024, 'r');
    history = {user_message_json("раньше"),    assistant_message_json(reads_three_pages()),
               tool_result_json("c1", result), tool_result_json("c2", result),
               tool_result_json("c3", result), {{"role", "assistant"}, {"content", "прочитал"}}};
    server.route("POST", kPath, {json_reply(200, answer("да"))});
    Profile profile = server_profile(server);
    // The window is made very large so that the size of the request, not the model's context,
    // decides what is left out.
    profile.context_window = 50'000'000;
    ASSERT_TRUE(run(profile).outcome);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_LE(requests[0].body.size(), kRequestBodyLimit);
    const json messages = json::parse(requests[0].body)["messages"];
    // Index 3 is the result of c1, after the system message, the question and the calls. Its text
    // is replaced and the message stays, so call c1 still has an answer.
    EXPECT_EQ(messages[3]["content"], "(результат инструмента опущен: запрос к модели стал бы слишком велик)");
    EXPECT_EQ(messages[5]["content"], result);

    history.clear();
    // Here the question alone is over the bound and there is no tool result to leave out, so the
    // turn fails before sending. The size in the message is rounded up: just over 32 is shown as
    // 33.
    const Run huge_question = run(profile, std::string(kRequestBodyLimit + 1, 'w'));
    ASSERT_FALSE(huge_question.outcome);
    EXPECT_EQ(format_ai_error(huge_question.outcome.error()),
              "обмен с моделью слишком велик: запрос 33 МБ больше предела 32 МБ");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A label is a Latin or Cyrillic b followed by digits, with no letter or digit just before it:
// "b1b2" gives only 1, and "жb3" and "1b4" give nothing. Repeats are returned once. A number that
// does not fit 64 bits is skipped rather than wrapped, while the largest one that fits is kept.
TEST(CitedBlocks, LabelsInTheAnswer) {
    const std::pair<std::string, std::vector<std::uint64_t>> cases[] = {
        {"[стр. 3, b12]", {12}},     {"(б7) и b12, b12", {7, 12}},
        {"ab12 b b-3 b", {}},        {"b18446744073709551616 b18446744073709551615", {18446744073709551615u}},
        {"b1b2 жb3 1b4 b5", {1, 5}},
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(cited_block_ids(text), ids) << text;
}
