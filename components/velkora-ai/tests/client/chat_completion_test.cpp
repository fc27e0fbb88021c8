/*
 * Runs chat completions against scripted local HTTP servers and checks what was sent and what came
 * back. A test scripts the replies of a route, builds a profile pointing at that server, makes the
 * call, then compares the reply or error, the streamed deltas and the recorded requests. The
 * profile is passed as a changeable object, because the client records in it which parameters a
 * server refused. A route with a single scripted reply repeats it for later requests. The last two
 * tests call the protocol helpers directly, without a server.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

#include "client/client_fixture.hpp"
#include "client/request_headers.hpp"
#include "client/stream_cases.hpp"
#include "repeated_text.hpp"

using namespace velkora::ai;
using namespace velkora::ai::testing;
using nlohmann::json;
using velkora::testing::event_stream;
using velkora::testing::json_reply;
using velkora::testing::RecordedRequest;
using velkora::testing::TempFolder;

namespace {

const std::string kPath = "/v1/chat/completions";

// The innermost extra braces make choices an array holding one object. The usage numbers, 3 and 2,
// are fixed so that tests can check that they are read.
std::string plain_answer(const std::string& content) {
    return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
                {"usage", {{"prompt_tokens", 3}, {"completion_tokens", 2}}}}
        .dump();
}

std::string rejection(const std::string& message) { return json{{"error", {{"message", message}}}}.dump(); }

const std::vector<json> kQuestion = {{{"role", "user"}, {"content", "Привет"}}};

json body_of(const RecordedRequest& request) { return json::parse(request.body); }

// GoogleTest builds a new fixture for every test, so scripted routes and recorded requests don't
// carry over. Members are constructed in the order written, which puts loopback in place before
// the server and the client exist, and removes it last.
class ChatCompletion : public ::testing::Test {
protected:
    LoopbackOnly loopback;
    ScriptedServer server;
    AiClient client;
};

}  // namespace

// Sends a body full of awkward text (tab, quotes, backslash, a control character, Cyrillic) and
// has Python parse it and write it again with sorted keys, no spaces and unescaped non-ASCII. The
// two texts must match byte for byte, so a change in key order, spacing or escaping on the client
// side fails here.
TEST_F(ChatCompletion, BodyIsPythonsSortedCompactJson) {
    server.route("POST", kPath, {json_reply(200, plain_answer("ok"))});
    Profile profile = server_profile(server);
    profile.temperature = 0.7;
    profile.top_p = 1.0;
    profile.max_output_tokens = 256;
    profile.reasoning_effort = " low ";
    profile.model = " m ";
    const std::vector<json> messages = {
        {{"role", "system"}, {"content", "Строка\t\"кавычки\" \\ /\u0001"}},
        {{"role", "user"}, {"content", json::array({{{"type", "text"}, {"text", "б"}}})}}};
    const std::vector<json> tools = {
        {{"type", "function"}, {"function", {{"name", "search"}, {"parameters", json::object()}}}}};
    const Call call = complete(client, profile, messages, tools);
    ASSERT_TRUE(call.reply) << error_text(call);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    TempFolder dir;
    // The body travels through a file rather than the command line; a non-zero exit code means
    // that Python couldn't read it as JSON.
    const auto python = velkora::testing::run_tool(
        {"python3", "-c",
         "import json,sys\nb=open(sys.argv[1],encoding='utf-8').read()\n"
         "sys.stdout.write(json.dumps(json.loads(b),sort_keys=True,separators=(',',':'),ensure_ascii=False))",
         dir.write("body.json", requests[0].body)});
    ASSERT_EQ(python.exit_code, 0) << python.output;
    EXPECT_EQ(python.output, requests[0].body);
    const json body = body_of(requests[0]);
    // Model and reasoning effort are sent exactly as the profile holds them, outer spaces
    // included. Only the blank check, tested in AddressesAndConfiguration, looks past white space.
    EXPECT_EQ(body["model"], " m ");
    EXPECT_EQ(body["max_tokens"], 256);
    EXPECT_EQ(body["reasoning_effort"], " low ");
    EXPECT_EQ(body["tool_choice"], "auto");
    // A plain request leaves the key out instead of sending false.
    EXPECT_FALSE(body.contains("stream"));
    // A plain answer reaches the delta callback too, as one piece with the whole content.
    EXPECT_EQ(call.deltas, std::vector<std::string>{"ok"});
    EXPECT_EQ(call.reply->prompt_tokens, 3u);
}

TEST_F(ChatCompletion, HeadersFollowTheProfile) {
    server.route("POST", kPath, {json_reply(200, plain_answer(""))});
    Profile profile = server_profile(server);
    // Names and values are trimmed, a name made of spaces is skipped, and a repeated name is sent
    // twice instead of replacing the first. The server should therefore see both red and blue.
    profile.headers = {{" X-Team ", " red "}, {"  ", "skipped"}, {"X-Team", "blue"}};
    ASSERT_TRUE(complete(client, profile, kQuestion).reply);
    // From here on the profile has a key and is a platform one. The first request, sent before
    // that, must carry neither Authorization nor Idempotency-Key.
    profile.api_key = " sk-raw ";
    profile.platform = true;
    ASSERT_TRUE(complete(client, profile, kQuestion).reply);
    ASSERT_TRUE(complete(client, profile, kQuestion).reply);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header_values("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_TRUE(requests[0].header_values("Authorization").empty());
    EXPECT_TRUE(requests[0].header_values("Idempotency-Key").empty());
    EXPECT_TRUE(requests[0].header_values("Expect").empty());
    // Sorted because only the set of values matters at this point; the sending order is checked on
    // the HeaderList at the end.
    auto teams = requests[0].header_values("X-Team");
    std::sort(teams.begin(), teams.end());
    EXPECT_EQ(teams, (std::vector<std::string>{"blue", "red"}));
    // The key isn't trimmed, which gives two spaces after Bearer. Its trailing space is missing
    // here but present in the HeaderList below, since white space at the end of a header value
    // isn't part of the value in HTTP.
    EXPECT_EQ(requests[1].header_values("Authorization"), std::vector<std::string>{"Bearer  sk-raw"});
    const auto key1 = requests[1].header_values("Idempotency-Key");
    const auto key2 = requests[2].header_values("Idempotency-Key");
    ASSERT_EQ(key1.size(), 1u);
    ASSERT_EQ(key2.size(), 1u);
    // Two calls with the same question and profile still get different keys, so the key belongs to
    // the call and not to its content.
    EXPECT_NE(key1[0], key2[0]);

    // The order the headers are sent in.
    HeaderList sent;
    add_bearer(sent, profile);
    add_profile_headers(sent, profile);
    EXPECT_EQ(sent, (HeaderList{{"Authorization", "Bearer  sk-raw "}, {"X-Team", "red"}, {"X-Team", "blue"}}));
}

TEST_F(ChatCompletion, MalformedHeadersSendNothing) {
    server.route("POST", kPath, {json_reply(200, plain_answer(""))});
    Profile profile = server_profile(server);
    // Pairs a header with the name the error must quote: a space in the name, a line break in the
    // value, a NUL in the value and a colon in the name. The NUL case gives its length of 3
    // because a plain literal would end at the NUL.
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"X Y", "1"}, "X Y"},
        {{"X-A", "a\r\nInjected: 1"}, "X-A"},
        {{"X-B", std::string("a\0b", 3)}, "X-B"},
        {{"Bad:Name", "1"}, "Bad:Name"},
    };
    for (const auto& [header, name] : cases) {
        profile.headers = {header};
        EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
                  "нет связи с сервером модели: недопустимый заголовок «" + name + "»");
    }
    profile.headers = {{"X-Tab", "a\tb"}};
    // The key becomes a header value as well, so a line break in it is refused under the name
    // Authorization.
    profile.api_key = "sk\nx";
    EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
              "нет связи с сервером модели: недопустимый заголовок «Authorization»");
    // Five calls were made, four from the table and one with the broken key, and none of them got
    // as far as a request.
    EXPECT_TRUE(server.requests().empty());
}

// Follows one call through four sends. The first refusal renames max_tokens. The second names two
// parameters in mixed case, and only temperature is dropped. The third is the same text, but
// temperature is already gone, so top_p goes next. The fourth send is answered.
TEST_F(ChatCompletion, AdaptsToRejectedParameters) {
    server.route(
        "POST", kPath,
        {json_reply(400, rejection("Unsupported parameter: 'max_tokens'. Use 'max_completion_tokens' instead.")),
         json_reply(400, rejection("Temperature and TOP_P are not supported")),
         json_reply(400, rejection("Temperature and TOP_P are not supported")),
         json_reply(200, plain_answer("готов"))});
    Profile profile = server_profile(server);
    profile.max_output_tokens = 100;
    profile.temperature = 0.2;
    profile.top_p = 0.9;
    const Call call = complete(client, profile, kQuestion);
    ASSERT_TRUE(call.reply) << error_text(call);
    EXPECT_EQ(call.reply->adaptations,
              (std::vector<std::string>{"max_tokens → max_completion_tokens", "без temperature", "без top_p"}));
    // The findings stay in the profile, so a later call with it can start from the form this
    // server accepts.
    EXPECT_TRUE(profile.use_max_completion_tokens);
    EXPECT_EQ(profile.dropped_params, (std::vector<std::string>{"temperature", "top_p"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(body_of(requests[0]).contains("max_tokens"));
    EXPECT_TRUE(body_of(requests[1]).contains("max_completion_tokens"));
    EXPECT_FALSE(body_of(requests[1]).contains("max_tokens"));
    EXPECT_TRUE(body_of(requests[2]).contains("top_p"));
    EXPECT_FALSE(body_of(requests[2]).contains("temperature"));
    EXPECT_FALSE(body_of(requests[3]).contains("top_p"));
}

TEST_F(ChatCompletion, AdaptationEnds) {
    // A parameter once dropped ends the adaptation when it is named again.
    server.route("POST", kPath, {json_reply(400, rejection("stream_options is not allowed"))});
    Profile streamed = server_profile(server, true);
    EXPECT_EQ(error_text(complete(client, streamed, kQuestion)),
              "сервер модели ответил 400: stream_options is not allowed");
    // One send with stream_options and one without it. The second refusal names a parameter that
    // is already dropped, so nothing is left to change and the server's own message is returned.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(body_of(server.requests()[1]).contains("stream_options"));

    // Five sends, each adapted, and then the call gives up.
    ScriptedServer five;
    // A 422 starts an adaptation just as a 400 does. The sixth reply would succeed, but it must
    // not be requested, because the call stops after five sends.
    five.route("POST", kPath,
               {json_reply(422, rejection("max_tokens unsupported")), json_reply(400, rejection("temperature")),
                json_reply(400, rejection("top_p")), json_reply(400, rejection("reasoning_effort")),
                json_reply(400, rejection("parallel_tool_calls")), json_reply(200, plain_answer(""))});
    Profile profile = server_profile(five);
    EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
              "сервер модели ответил 400: сервер отвергает параметры запроса");
    EXPECT_EQ(five.requests().size(), 5u);
    // Five refusals leave four entries: the rename of max_tokens is kept in
    // use_max_completion_tokens, not in this list.
    EXPECT_EQ(profile.dropped_params.size(), 4u);
}

// The same refusal is read in two ways. An empty tool list still counts as passing tools, so the
// error says that the server doesn't support them; with no list at all it is an ordinary 400.
TEST_F(ChatCompletion, RefusedToolsOnlyWithTools) {
    server.route("POST", kPath, {json_reply(400, rejection("Unrecognized request argument supplied: tools"))});
    Profile profile = server_profile(server);
    EXPECT_EQ(error_text(complete(client, profile, kQuestion, std::vector<json>{})),
              "сервер не поддерживает инструменты: Unrecognized request argument supplied: tools");
    EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
              "сервер модели ответил 400: Unrecognized request argument supplied: tools");
}

TEST_F(ChatCompletion, ErrorStatusesAndPlatformCodes) {
    // 513 characters long, so the expected message is cut to its first 400: the opening tag and
    // 394 letters.
    const std::string page = "<html>" + std::string(500, 'x') + "</html>";
    struct Case {
        bool platform;
        ScriptedReply reply;
        AiError error;
    };
    // Ordinary servers give an HTTP error with the status, platform ones an API error with a code.
    // The code comes from the top level or, if absent there, from the error object. A top-level
    // code that isn't text, like 7, gives HTTP_400 and not the inner X, while the message is still
    // taken from the error object.
    const Case cases[] = {
        {false, json_reply(404, R"({"detail":"нет модели"})"), AiError::http(404, "нет модели")},
        {false, json_reply(500, page), AiError::http(500, page.substr(0, 400))},
        {false, json_reply(502, ""), AiError::http(502, "")},
        {true, json_reply(429, R"({"code":"AI_QUOTA_EXCEEDED","message":"лимит"})"),
         AiError::api("AI_QUOTA_EXCEEDED", "лимит")},
        {true, json_reply(401, R"({"error":{"code":"AUTH","message":"вход"}})"), AiError::api("AUTH", "вход")},
        {true, json_reply(400, R"({"code":7,"error":{"code":"X","message":"m"}})"), AiError::api("HTTP_400", "m")},
        {true, json_reply(429, ""), AiError::api("HTTP_429", "")},
        {true, json_reply(400, rejection("temperature")), AiError::api("HTTP_400", "temperature")},
    };
    for (const Case& c : cases) {
        ScriptedServer one;
        one.route("POST", kPath, {c.reply});
        Profile profile = server_profile(one);
        profile.platform = c.platform;
        const Call call = complete(client, profile, kQuestion);
        ASSERT_FALSE(call.reply) << c.reply.status;
        EXPECT_EQ(call.reply.error(), c.error) << c.reply.status;
        // One request per case means no status here is sent again. That includes the platform
        // refusal naming temperature, which an ordinary server's profile would have adapted to.
        EXPECT_EQ(one.requests().size(), 1u);
    }
}

// The server echoes the key in its message, and the error text shown to the user must have it
// replaced by ***.
TEST_F(ChatCompletion, KeysNeverInErrors) {
    server.route("POST", kPath, {json_reply(401, rejection("Incorrect API key provided: sk-test-123456"))});
    Profile profile = server_profile(server);
    profile.api_key = "sk-test-123456";
    EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
              "сервер модели ответил 401: Incorrect API key provided: ***");
}

TEST_F(ChatCompletion, AddressesAndConfiguration) {
    server.route("POST", kPath, {json_reply(200, plain_answer("ok"))});
    Profile profile = server_profile(server);
    // Spaces around the address and the slash at its end are trimmed; otherwise the path would
    // have a double slash and miss the scripted route.
    profile.base_url = " " + server.base() + "/v1/ ";
    EXPECT_TRUE(complete(client, profile, kQuestion).reply);
    profile.model = "  ";
    EXPECT_EQ(error_text(complete(client, profile, kQuestion)),
              "ассистент не настроен: укажите адрес и модель в настройках");
    // The profile is built anew because its model was blanked above, and the configuration error
    // would hide the one about the address.
    profile = server_profile(server);
    profile.base_url = "ftp://127.0.0.1/v1";
    EXPECT_EQ(complete(client, profile, kQuestion).reply.error().kind, AiErrorKind::Connection);
    // Only the first call reached the server; the blank model and the ftp address both failed
    // before sending.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The redirect points to another port. A BadResponse, rather than a Connection error, shows that
// the 307 itself was taken as the answer.
TEST_F(ChatCompletion, RedirectsAreNotFollowed) {
    ScriptedReply moved = json_reply(307, "");
    moved.headers = {{"Location", "http://127.0.0.1:1/elsewhere"}};
    server.route("POST", kPath, {moved});
    Profile profile = server_profile(server);
    const Call call = complete(client, profile, kQuestion);
    ASSERT_FALSE(call.reply);
    EXPECT_EQ(call.reply.error().kind, AiErrorKind::BadResponse);
}

TEST_F(ChatCompletion, PlainRepliesRead) {
    // Missing or odd fields become defaults: null or array content gives an empty text, absent
    // arguments give {}, the stray 7 gives a call with empty id and name, and a token count of -1
    // gives 0. Only missing choices and broken JSON are errors. The bare AiError{} in the last row
    // is a marker that leads to the final branch below, not an expected value.
    const std::pair<std::string, std::expected<ChatReply, AiError>> cases[] = {
        {R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"c1","function":{"name":"search"}},7]}}]})",
         ChatReply{"", {{"c1", "search", "{}"}, {"", "", "{}"}}, std::nullopt, 0, 0, {}}},
        {R"({"choices":[{"message":{"content":[{"type":"text"}]},"finish_reason":null}],"usage":{"prompt_tokens":-1}})",
         ChatReply{}},
        {R"({"choices":[]})", std::unexpected(AiError::bad_response("в ответе нет choices"))},
        {R"({"choices":[{"message":{"content":"a"}}]} x)", std::unexpected(AiError{})},
    };
    for (const auto& [body, expected] : cases) {
        ScriptedServer one;
        one.route("POST", kPath, {json_reply(200, body)});
        Profile profile = server_profile(one, true);  // a JSON answer to a streamed request is read whole
        const Call call = complete(client, profile, kQuestion);
        if (expected) {
            ASSERT_TRUE(call.reply) << body << ": " << error_text(call);
            EXPECT_EQ(*call.reply, *expected) << body;
            EXPECT_TRUE(call.deltas.empty());
        } else if (expected.error().kind == AiErrorKind::BadResponse) {
            EXPECT_EQ(call.reply.error(), expected.error());
        } else {
            // The reader's position in Russian; its own English words are the detail for the log.
            EXPECT_EQ(error_text(call),
                      "не удалось разобрать ответ модели: ответ не JSON: ошибка синтаксиса в строке 1, "
                      "позиции 43");
            EXPECT_NE(call.reply.error().detail.find("parse error"), std::string::npos) << call.reply.error().detail;
        }
    }
}

TEST_F(ChatCompletion, StreamsOverHttpInAnyPieces) {
    for (const StreamCase& c : stream_cases()) {
        std::vector<std::string> bytes;
        // One piece per byte splits Cyrillic letters, field names and line ends at every possible
        // place. The decoder must give the same deltas and reply as it does for the whole body
        // sent at once.
        for (const char ch : c.body) bytes.emplace_back(1, ch);
        for (const std::vector<std::string>& pieces : {std::vector<std::string>{c.body}, bytes}) {
            ScriptedServer one;
            one.route("POST", kPath, {event_stream(pieces)});
            Profile profile = server_profile(one, true);
            const Call call = complete(client, profile, kQuestion);
            EXPECT_EQ(call.deltas, c.deltas) << c.name;
            // A case whose stream lacks a proper end must fail, with the text received so far kept
            // in partial.
            if (!c.ends) {
                ASSERT_FALSE(call.reply) << c.name;
                EXPECT_EQ(error_text(call), "ответ оборван: соединение закрыто сервером") << c.name;
                EXPECT_EQ(call.reply.error().partial, c.reply.content) << c.name;
                continue;
            }
            ASSERT_TRUE(call.reply) << c.name << ": " << error_text(call);
            EXPECT_EQ(*call.reply, c.reply) << c.name;
            const json body = body_of(one.requests().at(0));
            EXPECT_EQ(body["stream"], true);
            // Usage has to be asked for in a streamed request, since token counts aren't part of a
            // stream by default.
            EXPECT_EQ(body["stream_options"], json({{"include_usage", true}}));
        }
    }
}

// A stream the server closes in the middle of an event is cut off: what arrived is kept with the
// error, never taken for the answer. Events the server got wrong end the answer too.
TEST_F(ChatCompletion, BrokenStreams) {
    // The first event is complete and the second stops inside its JSON. The partial text must hold
    // just the first, and the fragment must not be reported as a parse error.
    ScriptedReply cut = event_stream({"data: {\"choices\":[{\"delta\":{\"content\":\"нача\"}}]}\n\ndata: {\"cho"});
    cut.cut = true;
    server.route("POST", kPath, {cut});
    Profile profile = server_profile(server, true);
    const Call call = complete(client, profile, kQuestion);
    ASSERT_FALSE(call.reply);
    EXPECT_EQ(error_text(call), "ответ оборван: соединение закрыто сервером");
    EXPECT_EQ(call.reply.error().partial, "нача");
    EXPECT_FALSE(call.reply.error().detail.empty());
    EXPECT_EQ(call.deltas, std::vector<std::string>{"нача"});

    // Two lone surrogate halves, which can't be written as UTF-8, and two contents that aren't
    // text. An array is accepted as empty in a plain reply but is an error in a stream.
    const std::pair<std::string, std::string> bad_events[] = {
        {R"(data: {"choices":[{"delta":{"content":"\ud800"}}]})", "событие потока: в тексте половина суррогатной пары"},
        {R"(data: {"choices":[{"delta":{"content":"a\udc00b"}}]})",
         "событие потока: в тексте половина суррогатной пары"},
        {R"(data: {"choices":[{"delta":{"content":5}}]})", "событие потока: фрагмент ответа не текст"},
        {R"(data: {"choices":[{"delta":{"content":["a"]}}]})", "событие потока: фрагмент ответа не текст"},
    };
    for (const auto& [line, cause] : bad_events) {
        ScriptedServer one;
        // The bad event sits between a good piece and a proper [DONE], so the error comes from the
        // event alone and "x" must survive as the partial text.
        one.route("POST", kPath,
                  {event_stream({"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n", line + "\n\n",
                                 "data: [DONE]\n\n"})});
        Profile bad = server_profile(one, true);
        const Call read = complete(client, bad, kQuestion);
        ASSERT_FALSE(read.reply) << line;
        EXPECT_EQ(error_text(read), "не удалось разобрать ответ модели: " + cause) << line;
        EXPECT_EQ(read.reply.error().partial, "x") << line;
    }
}

// Every profile waits a limited time for the first byte of its answer and between two bytes of
// a streamed one: a server that sends its head and falls silent, one that falls silent after a
// piece, and one that holds back a plain answer.
TEST_F(ChatCompletion, SilentServersEndWithinTheirLimits) {
    ScriptedReply head_only = event_stream({});
    head_only.hang = true;
    ScriptedReply one_piece = event_stream({"data: {\"choices\":[{\"delta\":{\"content\":\"Нача\"}}]}\n\n"});
    one_piece.hang = true;
    ScriptedReply late_plain = json_reply(200, plain_answer("поздно"));
    late_plain.delay_before_head = std::chrono::seconds(30);
    struct Case {
        ScriptedReply reply;
        bool stream;
        std::string partial;
    };
    // The plain limit is 2 s and the stream limits are 1 s, so the number in the message tells
    // which kind ran out. The scripted delay of 30 s is far beyond both.
    const AiClient quick(ClientOptions{.stream_first_byte_limit = std::chrono::seconds(1),
                                       .plain_first_byte_limit = std::chrono::seconds(2),
                                       .stream_idle_limit = std::chrono::seconds(1)});
    for (const Case& c : {Case{head_only, true, ""}, Case{one_piece, true, "Нача"}, Case{late_plain, false, ""}}) {
        ScriptedServer one;
        one.route("POST", kPath, {c.reply});
        Profile profile = server_profile(one, c.stream);
        const Call call = complete(quick, profile, kQuestion);
        ASSERT_FALSE(call.reply) << c.partial;
        EXPECT_EQ(error_text(call), c.stream ? "Сервер модели не отвечает 1 с" : "Сервер модели не отвечает 2 с");
        EXPECT_EQ(call.reply.error().kind, AiErrorKind::NoAnswer);
        EXPECT_EQ(call.reply.error().partial, c.partial);
    }
}

// A server that only keeps the stream alive with a comment every second makes no progress:
// the answer ends as a silent one does, at the first-event limit before any event and at the
// idle limit after one, and the late piece is never read. Events that keep coming are progress.
TEST_F(ChatCompletion, AStreamOfCommentsAloneEndsAtItsLimits) {
    const std::string first = "data: {\"choices\":[{\"delta\":{\"content\":\"Нача\"}}]}\n\n";
    const std::string late = "data: {\"choices\":[{\"delta\":{\"content\":\"поздно\"}}]}\n\ndata: [DONE]\n\n";
    // Builds the opening piece, twelve repeats and the late one. With a second between pieces this
    // lasts about 13 s, well past either limit of the client used below.
    const auto stream_of = [&](std::vector<std::string> pieces, const std::string& each) {
        for (int i = 0; i < 12; ++i) pieces.push_back(each);
        pieces.push_back(late);
        ScriptedReply reply = event_stream(std::move(pieces));
        reply.delay_between_pieces = std::chrono::seconds(1);
        return reply;
    };
    struct Case {
        ScriptedReply reply;
        std::string text;
        std::string partial;
    };
    // The limits differ so that the message shows which one ended the call: 4 s before any event,
    // 3 s after one.
    const AiClient impatient(ClientOptions{.stream_first_byte_limit = std::chrono::seconds(4),
                                           .stream_idle_limit = std::chrono::seconds(3)});
    const std::string comment = ": keep-alive\n\n";
    const std::string progress = "data: {\"choices\":[{\"delta\":{\"content\":\"ещё\"}}]}\n\n";
    std::string all = "Нача";
    for (int i = 0; i < 12; ++i) all += "ещё";
    // The third stream is as long as the other two but is made of events, and it must finish with
    // the opening, twelve repeats and the late piece. The limits therefore run from the last event
    // and not from the start of the call. An empty text marks this successful case.
    for (const Case& c : {Case{stream_of({": hello\n\n"}, comment), "Сервер модели не отвечает 4 с", ""},
                          Case{stream_of({first}, comment), "Сервер модели не отвечает 3 с", "Нача"},
                          Case{stream_of({first}, progress), "", all + "поздно"}}) {
        ScriptedServer one;
        one.route("POST", kPath, {c.reply});
        Profile profile = server_profile(one, true);
        const Call call = complete(impatient, profile, kQuestion);
        if (c.text.empty()) {
            ASSERT_TRUE(call.reply) << error_text(call);
            EXPECT_EQ(call.reply->content, c.partial);
            continue;
        }
        ASSERT_FALSE(call.reply) << call.reply->content;
        EXPECT_EQ(error_text(call), c.text);
        EXPECT_EQ(call.reply.error().kind, AiErrorKind::NoAnswer);
        EXPECT_EQ(call.reply.error().partial, c.partial);
    }
}

TEST_F(ChatCompletion, StopMidStream) {
    ScriptedReply slow = event_stream({"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n"});
    slow.hang = true;
    server.route("POST", kPath, {slow});
    Profile profile = server_profile(server, true);
    std::stop_source stop;
    std::jthread stopper;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point asked;
    // Another thread asks for the stop while the server holds the stream open after a first piece.
    std::mutex lock;
    // The first delta starts the stopper thread, which waits 200 ms, notes the time and requests
    // the stop while this call is still blocked on the silent server. The call can return only
    // through the stop or a time limit, and the error text tells them apart.
    const auto reply = client.chat_completion(
        profile, kQuestion, std::nullopt,
        [&](std::string_view) {
            // Stored in the outer variable because a jthread joins when destroyed; a local one
            // would hold up the callback until the stop had been requested.
            stopper = std::jthread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // The time is written on the stopper thread and read on the test's thread, so both
                // sides take the lock.
                std::lock_guard guard(lock);
                asked = std::chrono::steady_clock::now();
                stop.request_stop();
            });
        },
        stop.get_token());
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_FALSE(reply);
    EXPECT_EQ(format_ai_error(reply.error()), "остановлено");
    // The transfer looks at the stop at least once a second; a busy machine may be slower.
    std::lock_guard guard(lock);
    EXPECT_LT(ended - asked, std::chrono::seconds(5));
    // Puts the measured delay into the test report, where a slowdown shows before the limit of 5 s
    // is reached.
    RecordProperty("stop_to_end_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// The head arrives after 2.5 s, far beyond the 300 ms set for it. The streamed platform request
// gives up, while an ordinary one with the same client waits and gets its answer.
TEST_F(ChatCompletion, FirstTokenLimitOnlyForStreamedPlatformRequests) {
    ScriptedReply late = event_stream(
        {"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n", "data: [DONE]\n\n"});
    late.delay_before_head = std::chrono::milliseconds(2500);
    server.route("POST", kPath, {late});
    const AiClient impatient(ClientOptions{.reply_head_limit = std::chrono::milliseconds(300)});
    Profile platform = server_profile(server, true);
    platform.platform = true;
    // The 25 s is fixed wording and doesn't follow the shorter limit set above.
    EXPECT_EQ(error_text(complete(impatient, platform, kQuestion)), "модель не начала отвечать за 25 с");
    Profile plain = server_profile(server, true);
    const Call answered = complete(impatient, plain, kQuestion);
    ASSERT_TRUE(answered.reply) << error_text(answered);
    EXPECT_EQ(answered.reply->content, "a");
}

// The same server and certificate are tried twice. The default client refuses the self-signed
// certificate as a connection error; a client given that certificate as its root accepts it, so
// the refusal came from trust and not from the server.
TEST_F(ChatCompletion, TlsTrustsOnlyTheSystemOrTheTestRoots) {
    TempFolder dir;
    ScriptedServer tls(velkora::testing::self_signed_certificate(dir.path()));
    tls.route("POST", kPath, {json_reply(200, plain_answer("ok"))});
    Profile profile = server_profile(tls);
    const Call refused = complete(client, profile, kQuestion);
    ASSERT_FALSE(refused.reply);
    EXPECT_EQ(refused.reply.error().kind, AiErrorKind::Connection);
    ClientOptions trusting;
    trusting.test_ca_file = (dir.path() / "cert.pem").string();
    EXPECT_EQ(complete(AiClient(trusting), profile, kQuestion).reply->content, "ok");
}

// Names under .invalid don't resolve, so an answer can come only through the proxy. A proxied HTTP
// request carries the full address as its target, which is why the route is scripted with it. The
// fixture's client existed before the variable was set, so the proxy is looked up at the time of
// the call.
TEST_F(ChatCompletion, UpperCaseHttpProxyServesHttpAddresses) {
    server.route("POST", "http://model.invalid/v1/chat/completions", {json_reply(200, plain_answer("через прокси"))});
    velkora::testing::ScopedEnv proxy("HTTP_PROXY", server.base());
    Profile profile = server_profile(server);
    profile.base_url = "http://model.invalid/v1";
    const Call call = complete(client, profile, kQuestion);
    ASSERT_TRUE(call.reply) << error_text(call);
    EXPECT_EQ(call.reply->content, "через прокси");
}

// Text is looked for in error.message, then detail, then message, skipping values that aren't
// strings. A body that is no object is returned as it stands. The cut at 400 counts characters:
// 401 two-byte letters become 400, not 200.
TEST(ChatProtocol, ErrorMessagesOfBodies) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":{"message":"a"},"detail":"b","message":"c"})", "a"},
        {R"({"error":{"message":1},"detail":"b"})", "b"},
        {R"({"error":"x","message":"c"})", "c"},
        {R"(["a"])", R"(["a"])"},
        {"", ""},
        {repeated("я", 401), repeated("я", 400)},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(error_message_from_body(body), message) << body;
}

TEST(ChatProtocol, IdempotencyKeysAndAddresses) {
    const std::string key = new_idempotency_key();
    // The layout is that of a version 4 UUID: 36 characters with dashes, the version digit at
    // index 14 and the variant digit at index 19. The standard allows 8, 9, a or b there; this
    // generator gives a.
    ASSERT_EQ(key.size(), 36u);
    EXPECT_EQ(key[8], '-');
    EXPECT_EQ(key[14], '4');
    EXPECT_EQ(key[19], 'a');
    EXPECT_NE(new_idempotency_key(), new_idempotency_key());
    Profile p = default_profile();
    // Gives an address, its trimmed form and its host. Outer spaces and all slashes at the end go,
    // while the letter case stays. The host keeps its port but drops the user and password, and an
    // address without a scheme still yields one. Slashes alone give two empty strings.
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"  https://user:pw@Host.example:8443/v1/ ", {"https://user:pw@Host.example:8443/v1", "Host.example:8443"}},
        {"http://a//", {"http://a", "a"}},
        {"///", {"", ""}},
        {"host:1/x", {"host:1/x", "host:1"}},
    };
    for (const auto& [url, expected] : cases) {
        p.base_url = url;
        EXPECT_EQ(trimmed_base_url(p), expected.first) << url;
        EXPECT_EQ(base_url_host(p), expected.second) << url;
    }
}
