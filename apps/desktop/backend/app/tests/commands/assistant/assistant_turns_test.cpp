// Assistant turns in process against a scripted model server: the refusals before a turn starts,
// a stop in the middle of an answer, one turn per chat, the page picture the model sees, a
// chat that cannot be saved, comparison scopes without a result, a chat deleted while its turn
// runs, tool calls past their bounds and a stop during an upload to a server that reads nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/scoped_env.hpp"
#include "velkora-work/assistant/chat_store.hpp"

#include "app_fixture.hpp"
#include "commands/assistant/assistant_fixtures.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Keeps a proxy of the machine away from the loopback server.
struct LoopbackOnly {
    velkora::testing::ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
    velkora::testing::ScopedEnv all_proxy{"ALL_PROXY", std::nullopt};
    velkora::testing::ScopedEnv https_proxy{"HTTPS_PROXY", std::nullopt};
    velkora::testing::ScopedEnv http_proxy{"http_proxy", std::nullopt};
};

std::string error_text(const CommandResult& result) { return result ? "ok" : result.error().text(); }

struct TurnSetup {
    std::uint64_t doc = 0;
    std::string chat;
};

TurnSetup open_chat(Harness& h, const Json& settings) {
    EXPECT_TRUE(h.call("ai_settings_set", settings));
    auto opened = h.call("open_document", {{"path", fixture("contract.pdf").string()}});
    EXPECT_TRUE(opened) << opened.error();
    TurnSetup setup;
    setup.doc = (*opened)["id"].get<std::uint64_t>();
    auto chat = h.call("ai_chat_open", {{"scope", document_scope(setup.doc)}});
    EXPECT_TRUE(chat) << chat.error();
    setup.chat = (*chat)["id"].get<std::string>();
    return setup;
}

std::vector<Json> ai_events(const Harness& h) {
    std::vector<Json> out;
    for (const FakeShell::Event& event : h.shell.events())
        if (event.name == "ai-event") out.push_back(event.payload);
    return out;
}

// Waits for the turn's event of that type; the scripted server decides when it comes.
void wait_for_event(const Harness& h, std::string_view type) {
    const auto seen = [&] {
        for (const Json& event : ai_events(h))
            if (event["type"] == type) return true;
        return false;
    };
    while (!seen()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<std::string> item_kinds(const Json& view) {
    std::vector<std::string> kinds;
    for (const Json& item : view["items"]) kinds.push_back(item["kind"].get<std::string>());
    return kinds;
}

// A server on the loopback that takes connections and never reads from them: an upload to it
// stalls once the sockets' buffers are full.
class UnreadingServer {
public:
    UnreadingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool listening = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                               ::listen(listener_, 4) == 0 &&
                               ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        EXPECT_TRUE(listening);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            for (int client; (client = ::accept(listener_, nullptr, nullptr)) >= 0;) {
                std::lock_guard guard(lock_);
                clients_.push_back(client);
            }
        });
    }
    ~UnreadingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        accepting_.join();
        ::close(listener_);
        for (const int client : clients_) ::close(client);
    }
    UnreadingServer(const UnreadingServer&) = delete;
    UnreadingServer& operator=(const UnreadingServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t connections() const {
        std::lock_guard guard(lock_);
        return clients_.size();
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread accepting_;
    mutable std::mutex lock_;
    std::vector<int> clients_;
};

Json with_profile(Json profile) {
    return Json{
        {"settings", {{"profiles", Json::array({std::move(profile)})}, {"active", ""}, {"consents", Json::array()}}},
        {"keys", Json::object()}};
}

}  // namespace

TEST(AiTurns, RefusedBeforeTheTurnStarts) {
    Harness h;
    const TurnSetup setup = open_chat(
        h, with_profile({{"id", "local"}, {"baseUrl", "http://127.0.0.1:9/v1"}, {"model", "m"}}));
    const auto send = [&](const Json& settings, const std::string& text, Json profile = nullptr, std::uint64_t doc = 0,
                          std::string chat = {}) {
        EXPECT_TRUE(h.call("ai_settings_set", settings));
        Json args = send_args(doc == 0 ? setup.doc : doc, chat.empty() ? setup.chat : chat, text);
        args["profile"] = std::move(profile);
        return error_text(h.call("ai_send", args));
    };
    const Json none = Json{{"settings", {{"profiles", Json::array()}}}, {"keys", Json::object()}};
    const auto at = [](const char* url) { return with_profile({{"id", "p"}, {"baseUrl", url}, {"model", "m"}}); };
    EXPECT_EQ(send(none, " \n\t "), "Пустое сообщение");
    EXPECT_EQ(send(none, "вопрос"), "Ассистент не настроен: добавьте профиль в настройках");
    EXPECT_EQ(send(at("http://127.0.0.1:9/v1"), "вопрос", "nobody"),
              "Ассистент не настроен: добавьте профиль в настройках");
    EXPECT_EQ(send(with_profile({{"id", "p"}, {"baseUrl", "http://127.0.0.1:9/v1"}, {"model", "  "}}), "вопрос"),
              "Ассистент не настроен: укажите адрес и модель в настройках");
    // The host a URL parser reads: user information never makes an address this computer's.
    EXPECT_EQ(send(at("http://localhost:1@example.invalid/v1"), "вопрос"), "consent:example.invalid");
    EXPECT_EQ(send(at("https://api.example.invalid:8443/v1"), "вопрос"), "consent:api.example.invalid:8443");
    EXPECT_EQ(send(with_profile({{"id", "w"}, {"platform", true}}), "вопрос"),
              "consent:платформа Велкора (ООО «Толване»)");
    ASSERT_TRUE(h.call("ai_consent", {{"profile", "w"}}));
    // Not signed in to the platform: the sign-in's text, nothing recorded.
    EXPECT_EQ(error_text(h.call("ai_send", send_args(setup.doc, setup.chat, "вопрос"))),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    // Local servers need no consent: the next checks answer.
    EXPECT_EQ(send(at("http://[::1]:9/v1"), "вопрос", nullptr, 99), "Документ закрыт");
    EXPECT_EQ(send(at("http://localhost:9/v1"), "вопрос", nullptr, 0, "unknown"), "Чат не открыт");
    EXPECT_TRUE(h.state().assistant.chats.lock()->chats.at(setup.chat).items.empty());
}

TEST(AiTurns, AStopMidAnswerKeepsTheTurnsItemsAndEndsWithTheStoppedError) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions,
                 {tool_call_reply("propose_edits", propose_sum_edit()), answer_reply({"Сумма ", "исправлена"}, true)});
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));

    auto started = h.call("ai_send", send_args(setup.doc, setup.chat, "  исправь сумму  "));
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ((*started)["running"], true);
    EXPECT_EQ((*started)["title"], "исправь сумму");
    EXPECT_EQ(item_kinds(*started), (std::vector<std::string>{"user"}));
    wait_for_event(h, "delta");

    // While the turn runs: one turn per chat, and the chat shows only the question.
    EXPECT_EQ(error_text(h.call("ai_send", send_args(setup.doc, setup.chat, "ещё"))), "Ассистент ещё отвечает");
    auto during = h.call("ai_chat_load", {{"id", setup.chat}});
    ASSERT_TRUE(during);
    EXPECT_EQ((*during)["running"], true);
    EXPECT_EQ(item_kinds(*during), (std::vector<std::string>{"user"}));

    EXPECT_EQ(h.call("ai_stop", {{"chat", setup.chat}}).value(), Json(nullptr));
    h.state().work.jobs.wait_all();

    const std::vector<Json> events = ai_events(h);
    std::vector<std::string> types;
    for (const Json& event : events) {
        types.push_back(event["type"].get<std::string>());
        EXPECT_EQ(event["chat"], setup.chat);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"tool", "toolDone", "proposal", "delta", "error"}));
    const Json& last = events.back();
    EXPECT_EQ(last["text"], "остановлено");
    EXPECT_EQ(last["dto"]["running"], false);
    EXPECT_EQ(item_kinds(last["dto"]), (std::vector<std::string>{"user", "tool", "proposal", "error"}));
    EXPECT_EQ(dump_json(last["dto"]["items"][3]), R"({"kind":"error","text":"остановлено"})");
    EXPECT_EQ(events[2]["proposal"]["status"], "open");
    EXPECT_EQ(events[2]["proposal"], last["dto"]["items"][2]["proposal"]);
    // The failed question is not in the model's history.
    EXPECT_TRUE(h.state().assistant.chats.lock()->chats.at(setup.chat).messages.empty());
    // The stop of a chat without a turn changes nothing.
    EXPECT_EQ(h.call("ai_stop", {{"chat", setup.chat}}).value(), Json(nullptr));
}

TEST(AiTurns, ThePageTheModelAsksForIsTheDocumentAt1400PixelsAndASecondLookIsTheSamePicture) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions,
                 {tool_call_reply("view_page", {{"page", 1}}), tool_call_reply("view_page", {{"page", 1}}),
                  answer_reply({"Вижу сумму."})});
    Harness h({"velkora"}, {}, engines_with_pdfium());
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1", true));
    ASSERT_TRUE(h.call("ai_send", send_args(setup.doc, setup.chat, "что на первой странице?")));
    h.state().work.jobs.wait_all();
    ASSERT_EQ(ai_events(h).back()["type"], "done") << dump_json(ai_events(h).back());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body.find("data:image/png"), std::string::npos);
    const std::string prefix = "data:image/png;base64,";
    const auto picture_of = [&](const std::string& body) {
        const std::size_t start = body.rfind(prefix);
        if (start == std::string::npos) return std::string();
        return body.substr(start + prefix.size(), body.find('"', start) - start - prefix.size());
    };
    const std::string first = picture_of(requests[1].body);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(picture_of(requests[2].body), first);
    TempDir dir;
    write_text(dir / "page.b64", first);
    ASSERT_EQ(run_tool("base64 -d " + quoted(dir / "page.b64") + " > " + quoted(dir / "page.png")).exit_code, 0);
    EXPECT_EQ(run_tool("identify -format %w " + quoted(dir / "page.png")).out, "1400");
    // The cached render keeps the alpha channel.
    EXPECT_EQ(run_tool("identify -format %[channels] " + quoted(dir / "page.png")).out, "srgba");
    expect_matches_pdftoppm(read_text(dir / "page.png"), fixture("contract.pdf"), 0, false);
    // The stored conversation keeps no picture data.
    for (const auto& message : h.state().assistant.chats.lock()->chats.at(setup.chat).messages)
        EXPECT_EQ(message.dump().find("base64"), std::string::npos);
}

TEST(AiTurns, AChatThatCannotBeSavedEndsWithTheStorageErrorAndStaysInMemory) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions, {answer_reply({"Готово."})});
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));
    // A file where the chats folder should be: no chat file can be written.
    fs::create_directories(chats_folder(h.state().assistant.data_dir).parent_path());
    write_text(chats_folder(h.state().assistant.data_dir), "не папка");

    ASSERT_TRUE(h.call("ai_send", send_args(setup.doc, setup.chat, "вопрос")));
    h.state().work.jobs.wait_all();
    const Json last = ai_events(h).back();
    EXPECT_EQ(last["type"], "error");
    EXPECT_EQ(last["text"].get<std::string>().rfind("хранилище: ", 0), 0u) << dump_json(last);
    EXPECT_EQ(item_kinds(last["dto"]), (std::vector<std::string>{"user", "assistant"}));
    auto held = h.call("ai_chat_load", {{"id", setup.chat}});
    ASSERT_TRUE(held);
    EXPECT_EQ(item_kinds(*held), (std::vector<std::string>{"user", "assistant"}));
}

// A comparison chat answers only once its comparison has a result: one still waiting for its
// worker and one cancelled before it ran answer the not-ready text, a closed or unknown one its
// own; nothing is recorded and the model is never asked. The finished comparison's turn reads
// both sides.
TEST(AiTurns, AComparisonScopeWithoutAResultIsRefusedUntilTheComparisonIsDone) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions, {answer_reply({"Сумма ", "выросла."})});
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));
    TempDir dir;
    write_text(dir / "было.txt", "Сумма договора: 100 000 руб.\n");
    write_text(dir / "стало.txt", "Сумма договора: 200 000 руб.\n");
    const auto side = [&](const char* name) { return Json{{"kind", "file"}, {"path", (dir / name).string()}}; };
    const auto compare_scope = [](std::uint64_t id) { return Json{{"kind", "compare"}, {"id", id}}; };
    const auto send = [&](std::uint64_t comparison) {
        Json args = send_args(setup.doc, setup.chat, "что изменилось?");
        args["scope"] = compare_scope(comparison);
        return h.call("ai_send", args);
    };

    // Each comparison's worker waits until the test runs it.
    std::vector<std::function<void()>> parked;
    h.state().work.jobs.set_thread_factory([&parked](std::function<void()> body) {
        parked.push_back(std::move(body));
        return std::thread();
    });
    const auto start = [&](const char* a, const char* b) {
        const CommandResult started = h.call("compare_start",
                                             {{"a", side(a)}, {"b", side(b)}, {"options", Json::object()}});
        EXPECT_TRUE(started) << error_text(started);
        return started ? (*started)["id"].get<std::uint64_t>() : 0;
    };
    const std::uint64_t waiting = start("было.txt", "стало.txt");
    const std::uint64_t cancelled = start("было.txt", "стало.txt");
    const std::uint64_t closed = start("было.txt", "стало.txt");
    ASSERT_TRUE(h.call("compare_cancel", {{"id", cancelled}}));
    ASSERT_EQ(parked.size(), 3u);
    for (std::size_t i = 1; i < parked.size(); ++i) parked[i]();
    ASSERT_TRUE(h.call("compare_close", {{"id", closed}}));

    const struct {
        std::uint64_t comparison;
        const char* text;
    } refused[] = {{waiting, "Сравнение ещё не готово"},
                   {cancelled, "Сравнение ещё не готово"},
                   {closed, "Такого сравнения нет"},
                   {999, "Такого сравнения нет"}};
    for (const auto& [comparison, text] : refused) {
        SCOPED_TRACE(comparison);
        EXPECT_EQ(error_text(send(comparison)), text);
        EXPECT_EQ(error_text(h.call("ai_chat_open", {{"scope", compare_scope(comparison)}})), text);
    }
    EXPECT_TRUE(h.state().assistant.chats.lock()->chats.at(setup.chat).items.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ai_events(h).empty());

    // Once the first comparison has run, its chat opens and a turn reads both sides.
    parked[0]();
    h.state().work.jobs.set_thread_factory(nullptr);
    const CommandResult chat = h.call("ai_chat_open", {{"scope", compare_scope(waiting)}});
    ASSERT_TRUE(chat) << error_text(chat);
    EXPECT_EQ((*chat)["docName"], "было.txt ↔ стало.txt");
    Json args = send_args(setup.doc, (*chat)["id"].get<std::string>(), "что изменилось?");
    args["scope"] = compare_scope(waiting);
    const CommandResult sent = h.call("ai_send", args);
    ASSERT_TRUE(sent) << error_text(sent);
    EXPECT_EQ((*sent)["running"], true);
    h.state().work.jobs.wait_all();
    EXPECT_EQ(ai_events(h).back()["type"], "done") << dump_json(ai_events(h).back());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("«было.txt», стало (B): «стало.txt»"), std::string::npos) << requests[0].body;
    EXPECT_NE(requests[0].body.find("было (строка 1): «100»; стало (строка 1): «200»"), std::string::npos);
}

// A chat deleted while its turn runs has the turn stopped, and the turn records nothing: a new
// chat of the document takes another id, answers at once, and neither it nor a file ever holds
// the deleted chat's question or answer. The turn is held in its first streamed piece until the
// new chat has sent its question, so that it still runs, whatever the machine's load.
TEST(AiTurns, ADeletedChatStaysDeletedWhileItsTurnEnds) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions, {answer_reply({"Первый ", "ответ"}, true), answer_reply({"Второй ответ"})});
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));
    // Destroyed before the harness, which then waits for the turn: the held turn goes on.
    std::promise<void> release;
    h.shell.set_event_listener([held = std::make_shared<std::once_flag>(), released = release.get_future().share(),
                                chat = setup.chat](const FakeShell::Event& event) {
        if (event.name == "ai-event" && event.payload["type"] == "delta" && event.payload["chat"] == chat)
            std::call_once(*held, [&] { released.wait(); });
    });
    ASSERT_TRUE(h.call("ai_send", send_args(setup.doc, setup.chat, "первый вопрос")));
    wait_for_event(h, "delta");

    EXPECT_EQ(h.call("ai_chat_delete", {{"id", setup.chat}}).value(), Json(nullptr));
    EXPECT_NE(h.state().work.jobs.status(assistant_job_key(setup.chat)), JobStatus::Running);
    auto fresh = h.call("ai_chat_new", {{"scope", document_scope(setup.doc)}});
    ASSERT_TRUE(fresh) << fresh.error();
    const std::string second = (*fresh)["id"].get<std::string>();
    EXPECT_NE(second, setup.chat);
    EXPECT_EQ((*fresh)["running"], false);
    auto sent = h.call("ai_send", send_args(setup.doc, second, "второй вопрос"));
    ASSERT_TRUE(sent) << sent.error();
    release.set_value();
    h.state().work.jobs.wait_all();

    for (const Json& event : ai_events(h)) {
        const bool final = event["type"] == "done" || event["type"] == "error";
        EXPECT_FALSE(final && event["chat"] == setup.chat) << dump_json(event);
    }
    auto view = h.call("ai_chat_load", {{"id", second}});
    ASSERT_TRUE(view);
    EXPECT_EQ(item_kinds(*view), (std::vector<std::string>{"user", "assistant"}));
    EXPECT_EQ(dump_json(*view).find("первый"), std::string::npos) << dump_json(*view);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body.find("первый вопрос"), std::string::npos);
    EXPECT_FALSE(fs::exists(chats_folder(h.state().assistant.data_dir) / (setup.chat + ".json")));
    const Json list = h.call("ai_chat_list").value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], second);
}

// A model that answers with tool calls of 30 MB cannot grow the turn: each call is refused with a
// short error, the requests stay small, and the third such call ends the turn with the reason.
TEST(AiTurns, ToolCallsPastTheirBoundsEndTheTurnWithTheReason) {
    LoopbackOnly loopback;
    ScriptedServer server;
    server.route("POST", kCompletions, {tool_call_reply("search", {{"query", std::string(30 * 1024 * 1024, 'q')}})});
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));
    ASSERT_TRUE(h.call("ai_send", send_args(setup.doc, setup.chat, "найди")));
    h.state().work.jobs.wait_all();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_LT(request.body.size(), 256u * 1024) << request.body.size();
    const Json last = ai_events(h).back();
    EXPECT_EQ(last["type"], "error");
    EXPECT_EQ(last["text"], "обмен с моделью слишком велик: модель прислала 3 вызова инструментов длиннее предела");
    EXPECT_EQ(item_kinds(last["dto"]), (std::vector<std::string>{"user", "tool", "tool", "tool", "error"}));
    EXPECT_EQ(last["dto"]["items"][1]["summary"], "Отклонён вызов search: слишком длинный");
    EXPECT_LT(fs::file_size(chats_folder(h.state().assistant.data_dir) / (setup.chat + ".json")), 64u * 1024);
}

// A stop while the question is still being uploaded to a server that takes nothing in ends the
// turn at once with the stopped error.
TEST(AiTurns, AStopDuringAnUploadEndsTheTurn) {
    LoopbackOnly loopback;
    UnreadingServer server;
    Harness h;
    const TurnSetup setup = open_chat(h, profile_settings(server.base() + "/v1"));
    ASSERT_TRUE(h.call("ai_send", send_args(setup.doc, setup.chat, std::string(20 * 1024 * 1024, 'w'))));
    while (server.connections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(h.call("ai_stop", {{"chat", setup.chat}}).value(), Json(nullptr));
    h.state().work.jobs.wait_all();
    const Json last = ai_events(h).back();
    EXPECT_EQ(last["type"], "error");
    EXPECT_EQ(last["text"], "остановлено");
    EXPECT_EQ(last["dto"]["running"], false);
}
