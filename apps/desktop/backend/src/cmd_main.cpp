// velkora-cmd: the application core behind a shell without a window.
//
// It runs the setup step, then answers one command per line of standard input:
//   {"cmd":"app_version","args":{}}   ->   {"ok":"0.9.2"}
// Each reply is one line {"ok":<result>} or {"err":"<text>"}; a line that is not such a command
// gets an {"err":...} line and the next line is read. Events are printed as
// {"event":<name>,"payload":<value>} lines as they happen. Commands run one after another: the
// next line is read when the reply has been printed. A command that asks the application to end
// (selftest_finish, app_restart) ends velkora-cmd with that exit code; the end of input ends it
// with 0 once the comparisons still running have ended. The command line is the application's own (a file, --compare a b, --samoproverka dir).

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "velkora/app_state.hpp"
#include "velkora/commands/dispatcher.hpp"
#include "velkora/fake_shell.hpp"
#include "velkora/setup.hpp"

namespace {

std::mutex output_lock;

void print_line(const velkora::Json& line) {
    const std::string text = velkora::dump_json(line) + "\n";
    std::lock_guard guard(output_lock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void print_error(std::string text) {
    velkora::Json line = velkora::Json::object();
    line["err"] = std::move(text);
    print_line(line);
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    using velkora::Json;

    velkora::FakeShell shell(std::make_shared<velkora::XdgPathResolver>(),
                             std::vector<std::string>(argv, argv + argc));
    shell.set_event_listener([](const velkora::FakeShell::Event& event) {
        Json line = Json::object();
        line["event"] = event.name;
        line["payload"] = event.payload;
        print_line(line);
    });
    if (auto setup = velkora::setup_app(shell); !setup) {
        print_error(setup.error());
        return 1;
    }
    velkora::CommandDispatcher dispatcher(shell);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (is_blank(line)) continue;
        auto call = velkora::parse_json(line);
        if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
            print_error(call ? "malformed command line: expected {\"cmd\": string, \"args\": object}"
                             : "malformed command line: " + call.error());
            continue;
        }
        const std::string name = (*call)["cmd"].get<std::string>();
        Json args = call->contains("args") ? (*call)["args"] : Json::object();
        std::promise<velkora::CommandResult> answered;
        auto reply = answered.get_future();
        dispatcher.dispatch(name, std::move(args), [&answered](velkora::CommandResult result) {
            answered.set_value(std::move(result));
        });
        velkora::CommandResult result = reply.get();
        Json out = Json::object();
        if (result) {
            out["ok"] = std::move(*result);
        } else {
            out["err"] = std::move(result.error());
        }
        print_line(out);
        if (auto code = shell.exit_code()) {
            dispatcher.wait_idle();
            return *code;
        }
    }
    // Comparison workers send their last events through the shell, which must outlive them.
    dispatcher.wait_idle();
    if (const auto state = shell.managed_state()) state->compare_workers.wait_all();
    return 0;
}
