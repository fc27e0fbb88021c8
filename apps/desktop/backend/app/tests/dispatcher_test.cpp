/*
 * Exercises the command layer in two halves. The first walks the real command table and the
 * protocol description built from it; the second sends commands through a dispatcher and looks at
 * the answer, the thread it came on and the log. A call passes through name lookup, argument
 * reading, the check for state and then the body, and the tests stop it at each of these stages in
 * turn. The threading tests swap in a small table whose bodies share a latch and a recorded thread
 * id, so the helper must set the latch before it invokes them.
 */
#include "velkora-app/commands/dispatcher.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-app-base/errors/error_kinds.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/describe.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using velkora::test_support::Harness;

// Which commands there are is the interface's wire test's to check, against --describe; here the
// table keeps what the name matcher and the argument reader rely on.
TEST(CommandTable, NamesAreUniqueAndWithinTheMatchedLengths) {
    // Views are enough as keys here, because the table they point into outlives the set.
    // `insert(...).second` is false for a name already seen, which is how a duplicate shows.
    std::set<std::string_view> names;
    for (const CommandSpec& spec : command_table()) {
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        // Both bounds are inclusive: a name of 4 or of 22 characters passes, one of 3 or 23 fails.
        // A new command outside this range needs the name matcher looked at, not just these
        // numbers.
        EXPECT_GE(spec.name.size(), 4u) << spec.name;
        EXPECT_LE(spec.name.size(), 22u) << spec.name;
        // Made anew for each command, so two commands may both have a `page` argument but one
        // command may not list it twice.
        std::set<std::string_view> keys;
        for (const ArgSpec& arg : spec.args.items()) EXPECT_TRUE(keys.insert(arg.key).second) << spec.name;
    }
}

TEST(CommandTable, DescriptionFollowsTheTable) {
    const Json description = describe_protocol(command_table());
    const Json& described = description["commands"];
    // An assertion, not an expectation: the loop below uses the description's size to index the
    // table, so a longer description would read past the table's end. The comparison goes index by
    // index, which also fixes the order of the commands.
    ASSERT_EQ(described.size(), command_table().size());
    for (std::size_t i = 0; i < described.size(); ++i) {
        const CommandSpec& spec = command_table()[i];
        EXPECT_EQ(described[i]["name"], spec.name);
        EXPECT_EQ(described[i]["kind"], command_kind_name(spec.kind));
        EXPECT_EQ(described[i]["args"].size(), spec.args.items().size()) << spec.name;
    }
    // Answers the whole entry as text, so the comparisons below also pin the order of its fields:
    // name, kind, state, args. A name that is not described gives "missing", which fails the
    // comparison with a readable message.
    const auto entry = [&](std::string_view name) {
        for (const Json& c : described)
            if (c["name"] == name) return dump_json(c);
        return std::string("missing");
    };
    EXPECT_EQ(entry("open_document"),
              R"({"name":"open_document","kind":"async","state":true,"args":[{"key":"path","type":"string"},)"
              R"({"key":"password","type":"optionalString"}]})");
    EXPECT_EQ(entry("rotate_page"),
              R"({"name":"rotate_page","kind":"async","state":true,"args":[{"key":"page","type":"integer"},)"
              R"({"key":"delta","type":"signedInteger"}]})");
    EXPECT_EQ(entry("launch_path"), R"({"name":"launch_path","kind":"sync","state":false,"args":[]})");
    EXPECT_EQ(entry("scan_run"),
              R"({"name":"scan_run","kind":"blocking","state":true,"args":[{"key":"params","type":"scanParams"},)"
              R"({"key":"dir","type":"optionalString"}]})");
    // Only the number of entries is pinned, so adding or dropping one fails here until the count
    // is changed along with it.
    EXPECT_EQ(description["records"]["DocumentView"].size(), 30u);
    // The sizes must agree before the next line indexes the list by the numeric value of an
    // `ErrorKind`; that lookup works only while the errors are described in the order of the enum.
    ASSERT_EQ(description["errors"].size(), kErrorKindCount);
    EXPECT_EQ(dump_json(description["errors"][static_cast<std::size_t>(ErrorKind::WrongPassword)]),
              R"({"kind":"WrongPassword","code":"wrong_password","text":"WRONG_PASSWORD"})");
}

// The loop casts the integers from 0 through `OptionalStyle`, so it relies on the enum having no
// gaps and on that value being the last. A type added after it is not visited until the bound is
// moved.
TEST(CommandTable, EveryArgumentTypeHasAWireName) {
    for (int t = 0; t <= static_cast<int>(ArgType::OptionalStyle); ++t)
        EXPECT_NE(arg_type_name(static_cast<ArgType>(t)), "?") << t;
}

// The update feed, its download and the administrator's password prompt are waited on: they
// must not hold a worker of the pool that document commands share.
TEST(CommandTable, UpdateCommandsRunOnTheBlockingPool) {
    Harness h;
    for (std::string_view name : {"update_check_linux", "update_install_linux"}) {
        const CommandSpec* spec = h.dispatcher->find(name);
        // Stops the test before the null pointer of a name that was not found is dereferenced.
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_EQ(spec->kind, CommandKind::Blocking) << name;
    }
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
    Harness h;
    // Near misses of real names: wrong case, a longer name, the empty one, and `app_version` with
    // one character too few and one too many. A matcher that compared only a prefix or ignored
    // case would accept some of them.
    for (std::string_view name : {"Save", "save_all", "", "app_versio", "app_version_", "SAVE"}) {
        // For an unknown name `invoke` returns false and leaves the callback alone, so the caller
        // has to produce the answer; the next check shows the error a page would get.
        EXPECT_FALSE(h.dispatcher->invoke(name, Json::object(),
                                          [](CommandResult) { ADD_FAILURE() << "an unknown command was answered"; }));
        EXPECT_EQ(h.call(name).error(), fmt::format("Command {} not found", name));
    }
}

TEST(Dispatcher, ArgumentErrors) {
    Harness h;
    // `expected` is the full error text. It comes from the argument reader when the arguments are
    // refused, and from the command itself when they are accepted.
    struct Case {
        std::string_view command;
        std::string args;
        std::string expected;
    };
    // No document is open in a new harness, so a row expecting "Файл не открыт" or "Файл не
    // найден" proves that its arguments were read without complaint. The pairs show where the
    // limits lie: 18446744073709551615 is the largest u64 and is accepted, while one more is
    // parsed as a floating-point number and refused. A delta of -90 passes but -90.5 does not, a
    // style of four elements passes but one of six does not, and an unknown key such as `extra`
    // does no harm, nor does a `path` that `save` does not read.
    const Case cases[] = {
        {"go_to_page", R"({"page":3.0})",
         "invalid args `page` for command `go_to_page`: invalid type: floating point `3.0`, "
         "expected u64"},
        {"go_to_page", R"({"page":3e0})",
         "invalid args `page` for command `go_to_page`: invalid type: floating point `3.0`, "
         "expected u64"},
        {"go_to_page", R"({"page":-1})",
         "invalid args `page` for command `go_to_page`: invalid value: integer `-1`, expected u64"},
        {"go_to_page", R"({"page":"3"})",
         "invalid args `page` for command `go_to_page`: invalid type: string \"3\", expected u64"},
        {"go_to_page", R"({"page":null})",
         "invalid args `page` for command `go_to_page`: invalid type: null, expected u64"},
        {"go_to_page", R"({"page":18446744073709551616})",
         "invalid args `page` for command `go_to_page`: invalid type: floating point "
         "`1.8446744073709552e+19`, expected u64"},
        {"go_to_page", R"({"page":18446744073709551615})", "Файл не открыт"},
        {"set_page", R"({})", "invalid args `page` for command `set_page`: command set_page missing required key page"},
        {"go_to_page", R"([1, 2])",
         "invalid args `page` for command `go_to_page`: command go_to_page missing required key "
         "page"},
        {"rotate_page", R"({"page":0,"delta":-90})", "Файл не открыт"},
        {"rotate_page", R"({"page":0,"delta":-90.5})",
         "invalid args `delta` for command `rotate_page`: invalid type: floating point `-90.5`, "
         "expected i64"},
        {"redact_areas", R"({"page":0,"areas":[[1,2,3,4],[1,2,3]]})",
         "invalid args `areas` for command `redact_areas`: invalid length 3, expected an array of "
         "four numbers"},
        {"redact_areas", R"({"page":0,"areas":[[1,2.5,3,4]]})", "Файл не открыт"},
        {"open_document", R"({"path":"no/such/a.pdf"})", "Файл не найден: no/such/a.pdf"},
        {"open_document", R"({"path":"no/such/a.pdf","password":null})", "Файл не найден: no/such/a.pdf"},
        {"open_document", R"({"path":"a.pdf","password":5})",
         "invalid args `password` for command `open_document`: invalid type: integer `5`, expected "
         "a string"},
        {"save", R"({"extra":1,"path":7})", "Файл не открыт"},
        // The first argument in table order is reported.
        {"replace_word", R"({"text":1})",
         "invalid args `wordId` for command `replace_word`: command replace_word missing required "
         "key wordId"},
        {"replace_word", R"({"wordId":0,"text":"x","face":null,"style":[null,null,null,false,false,null]})",
         "invalid args `style` for command `replace_word`: invalid length 6, expected a style of at "
         "most 5 elements"},
        {"replace_word", R"({"wordId":0,"text":"x","face":null,"style":{"size":"12"}})",
         "invalid args `style` for command `replace_word`: invalid type for `size`: string \"12\", "
         "expected f64"},
        {"replace_word", R"({"wordId":0,"text":"x","face":null,"style":[null,12,"#000000",null]})", "Файл не открыт"},
        {"delete_pages", R"({"pages":[0,1.0]})",
         "invalid args `pages` for command `delete_pages`: invalid type: floating point `1.0`, "
         "expected u64"},
        {"restore_paths_save", R"({"paths":["a",2]})",
         "invalid args `paths` for command `restore_paths_save`: invalid type: integer `2`, "
         "expected a string"},
        {"selftest_finish", R"({"report":"{}","ok":"true"})",
         "invalid args `ok` for command `selftest_finish`: invalid type: string \"true\", expected "
         "a boolean"},
        {"update_install_linux", R"({"info":{"version":"1.0"}})",
         "invalid args `info` for command `update_install_linux`: missing field `url`"},
        {"ai_settings_set", R"({"settings":{},"keys":[]})",
         "invalid args `keys` for command `ai_settings_set`: invalid type: sequence, expected a "
         "map"},
        {"ai_models", R"({"profile":{"tools":"ON"}})",
         "invalid args `profile` for command `ai_models`: invalid type: string \"ON\", expected "
         "one of \"auto\", \"on\", \"off\" at profile.tools"},
    };
    for (const Case& c : cases) {
        // The rows hold JSON text because the parser decides the type of a number: `3.0` and `3e0`
        // must reach the argument reader as floating point, as they would from the page.
        auto args = parse_json(c.args);
        ASSERT_TRUE(args) << c.args;
        auto result = h.call(c.command, *args);
        ASSERT_FALSE(result) << c.command << " " << c.args;
        EXPECT_EQ(result.error(), c.expected) << c.command << " " << c.args;
    }
}

TEST(Dispatcher, BytePayloadFailsAtTheFirstArgument) {
    Harness h;
    // The promise carries the answer back from whatever thread the callback runs on. `get` blocks
    // until then, so the captured locals stay alive for the callback, and a command that never
    // answered would hang the test here.
    auto call = [&](std::string_view name) {
        std::promise<CommandResult> answered;
        auto future = answered.get_future();
        h.dispatcher->dispatch(name, RawPayload{1, 2, 3}, [&](CommandResult r) { answered.set_value(std::move(r)); });
        return future.get();
    };
    EXPECT_EQ(call("open_url").error(),
              "invalid args `url` for command `open_url`: command open_url expected a value for key "
              "url but the IPC call used a bytes payload");
    // The same payload does not hinder a command that has no argument to read, so the payload's
    // form matters only once a key is looked up.
    EXPECT_EQ(call("app_version").value(), Json("0.9.2"));
}

TEST(Dispatcher, StateMustBeManaged) {
    test_support::Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    // Built from the shell alone: no state is handed over, and the program's own table is used,
    // which is why `ui_note` is found.
    CommandDispatcher dispatcher(shell);
    std::optional<CommandResult> answer;
    dispatcher.dispatch("ui_note", Json{{"text", "x"}}, [&](CommandResult r) { answer = r; });
    // Nothing waits between the dispatch and this line, so the refusal has to arrive before
    // `dispatch` returns.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(),
              "state not managed for field `state` on command `ui_note`. You must call "
              "`.manage()` before using this command");
    // Arguments are read before the state is asked for.
    dispatcher.dispatch("ui_note", Json::object(), [&](CommandResult r) { answer = r; });
    // `answer` still held the state error from the first call, so this different text shows both
    // that the second call answered and that the missing argument was noticed first.
    EXPECT_EQ(answer->error(), "invalid args `text` for command `ui_note`: command ui_note missing required key text");
}

// Commands of a small table of their own show where and when bodies run.
namespace {

// Points at a latch on the stack of `expect_async_commands_in_any_order`. It is null before that
// helper runs, and `first_body` does not check it, so `first_cmd` must not be invoked from
// elsewhere.
std::latch* g_release_first = nullptr;
// Atomic, so that the read stays well defined even if the body were wrongly run on another thread,
// which is the mistake the test is there to catch.
std::atomic<std::thread::id> g_sync_thread;

CommandResult sync_body(const Arguments&, CommandContext&) {
    g_sync_thread = std::this_thread::get_id();
    return Json("sync");
}

CommandResult first_body(const Arguments&, CommandContext&) {
    g_release_first->wait();  // released only by the answer of the second command
    return Json("first");
}

CommandResult second_body(const Arguments&, CommandContext&) { return Json("second"); }

// The text "boom" must turn up in the log but not in the answer.
CommandResult throwing_body(const Arguments&, CommandContext&) { throw std::runtime_error("boom"); }

// An `int` does not derive from `std::exception`, so a handler for that type alone would let it
// through.
CommandResult throwing_other_body(const Arguments&, CommandContext&) { throw 42; }

// The rows cover the three kinds. `first_cmd` is async and `second_cmd` blocking, so the ordering
// test spans both; the two throwing rows put one failure on a pool thread and the other on the
// caller's.
constexpr CommandSpec kTestTable[] = {
    {"sync_cmd", CommandKind::Sync, {}, false, sync_body},
    {"first_cmd", CommandKind::Async, {}, false, first_body},
    {"second_cmd", CommandKind::Blocking, {}, false, second_body},
    {"throw_cmd", CommandKind::Async, {}, false, throwing_body},
    {"throw_other_cmd", CommandKind::Sync, {}, false, throwing_other_body},
};

}  // namespace

TEST(Dispatcher, SyncCommandsAnswerBeforeReturning) {
    test_support::Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    CommandDispatcher dispatcher(shell, {}, kTestTable);
    std::optional<CommandResult> answer;
    // The callback writes a plain local without a lock. That is sound only because a sync command
    // answers on this thread, inside `invoke`.
    EXPECT_TRUE(dispatcher.invoke("sync_cmd", Json::object(), [&](CommandResult r) { answer = r; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(), Json("sync"));
    EXPECT_EQ(g_sync_thread.load(), std::this_thread::get_id());
}

// Two async commands of which the first waits for the second to answer: they run on two pool
// threads, neither of them the caller's.
void expect_async_commands_in_any_order(CommandDispatcher& dispatcher) {
    // A count of one: `first_body` sleeps on it until the answer "second" is recorded and brings
    // it to zero. The recorded order is therefore second, first, although the commands are invoked
    // the other way round.
    std::latch release(1);
    g_release_first = &release;
    std::mutex lock;
    std::vector<std::string> order;
    std::set<std::thread::id> threads;
    auto record = [&](CommandResult r) {
        const std::string answer = r.value().get<std::string>();
        {
            // The two answers may come on different threads, so the lock covers both containers.
            // It is let go before the latch is touched, so the woken thread does not have to wait
            // for it.
            std::lock_guard guard(lock);
            order.push_back(answer);
            threads.insert(std::this_thread::get_id());
        }
        // Must follow the `push_back`: were the latch released earlier, "first" could be recorded
        // ahead of "second" and the order check would fail at random.
        if (answer == "second") release.count_down();
    };
    EXPECT_TRUE(dispatcher.invoke("first_cmd", Json::object(), record));
    EXPECT_TRUE(dispatcher.invoke("second_cmd", Json::object(), record));
    // Needed before the containers are read without the lock, and before `release`, which the
    // callbacks and `first_body` still use, goes out of scope. If both commands shared one thread,
    // the first would block it for good and this call would not return.
    dispatcher.wait_idle();
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

// Also with a worker started ahead, as velkora-cmd starts one: the first command takes it and the
// second, posted while the first waits for it, still gets a thread of its own.
TEST(Dispatcher, AsyncCommandsAnswerFromThePoolsInAnyOrder) {
    for (const bool started_ahead : {false, true}) {
        SCOPED_TRACE(started_ahead ? "worker started ahead" : "workers started on use");
        test_support::Folders folders;
        FakeShell shell(folders.resolver, {"velkora"});
        CommandDispatcher dispatcher(shell, {}, kTestTable);
        // Has to come before the first `invoke`; afterwards it would no longer test a worker that
        // is already waiting.
        if (started_ahead) dispatcher.start_worker();
        expect_async_commands_in_any_order(dispatcher);
    }
}

// The page gets the generic answer; what was thrown goes to the log first.
TEST(Dispatcher, AFailingBodyIsLoggedAndStillAnswersOnce) {
    Harness h;
    // Shares the harness's shell, so failures land in the log that `h.log_lines()` reads, but
    // looks commands up in the small table.
    CommandDispatcher dispatcher(h.shell, {}, kTestTable);
    for (std::string_view name : {"throw_cmd", "throw_other_cmd"}) {
        // A count and not a flag, so that a second answer, say one from the body and one from the
        // handler, would be seen.
        std::atomic<int> answers = 0;
        std::optional<AppError> error;
        dispatcher.invoke(name, Json::object(), [&](CommandResult r) {
            error = r.error();
            ++answers;
        });
        // `throw_cmd` answers on a pool thread, so `error` may be read only after this.
        // `throw_other_cmd` is sync and has answered by now.
        dispatcher.wait_idle();
        EXPECT_EQ(answers, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ErrorKind::CommandFailed);
        EXPECT_EQ(error->text(), fmt::format("Внутренняя ошибка команды {}", name));
    }
    // Read once after both failures. The lines are matched whole, including the time, which stays
    // at 00:00:00 in these tests.
    const auto lines = h.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "00:00:00 команда throw_cmd: исключение: boom"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "00:00:00 команда throw_other_cmd: исключение: не из стандартной библиотеки"),
              lines.end());
}
