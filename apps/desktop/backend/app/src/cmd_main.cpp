// velkora-cmd: the application core behind a shell without a window.
//
// It runs the setup step, then answers one command per line of standard input:
//   {"cmd":"app_version","args":{}}   ->   {"ok":"0.9.2"}
// Each reply is one line {"ok":<result>} or {"err":"<text>"}; a line that is not such a command
// gets an {"err":...} line and the next line is read. Events are printed as
// {"event":<name>,"payload":<value>} lines as they happen. A command that asks the application
// to end (selftest_finish, app_restart) ends velkora-cmd with that exit code; the end of input
// ends it with 0 once every answer is out and the comparisons still running have ended. The
// command line is the application's own (a file, --compare a b, --samoproverka dir), after the
// velkora-cmd's own switches below. SIGTERM and SIGINT quit as the window does: the running scans are
// stopped (their waits on scanners end, their unfinished files go), then the signal ends it.
//
// The recognition models load once something reads the recognition engine or a document asks for
// pages to be recognised (or kLongestHold after start), so that a short run that needs neither
// ends before that load (velkora-app/recognition_hold.hpp).
//
// `velkora-cmd --describe` prints the protocol instead (describe_protocol, indented JSON) and ends
// without running the setup step.
//
// Features of velkora-cmd that are no commands of the table, so the interface cannot reach them:
//  - A picture line asks for what the window's velkora scheme would answer for a page address
//    and writes the picture to a file:
//      {"picture":"velkora://localhost/page/1/0/800?v=0","out":"/tmp/page.png"}
//    answers {"ok":{"status":200,"cacheControl":"…"}} after writing the PNG, or {"err":"<text>"}
//    with the route's error text.
//  - A wait line {"wait":"jobs"} answers {"ok":null} once every answer is out and every long
//    job (recognition, enhancement, comparison, printing) has ended, its last events printed.
//  - A print choice line {"printChoice": …} scripts what every print dialog answers from then on
//    (velkora-app/print_choice_json.hpp; null, as before the first such line, is a cancelled dialog)
//    and answers {"ok":null}, or {"err":"<text>"} for a choice it cannot read.
//  - A save choice line {"saveChoice":"/path/to/file.pdf"} notes what is at the path, as the
//    window's save dialog does when it answers that path, and answers {"ok":null}.
//  - --parallel (first argument): every line is dispatched as it arrives instead of after the
//    previous answer, so that orderings of concurrent commands can be reproduced; answers are
//    printed as they come, and the end of input waits for all of them.
//  - --platform URL and --platform-ca FILE (after --parallel, in this order when both are given):
//    the maker's platform at another https base ending in "/api/v1", and the roots to trust for
//    it instead of the system's, for tests against a stand-in.
//  - --update-service URL, --update-ca FILE, --os-release FILE and --install-root DIR (after
//    those, in this order, each optional): the update service at another https base, the roots
//    to trust for it, the os-release file that names the system, and a folder into which dpkg
//    installs the update package (with --root, as the user) in place of pkexec and the
//    distribution's package tool, for tests of the whole update against a loopback feed.
//  - --assistant-wait SECONDS (after those): how long an assistant turn's request waits for the
//    first byte of its answer and then between two bytes of a streamed one, instead of the
//    client's own limits, for tests against a server that stalls.
// A line may carry "id" (any JSON value); its answer then begins with the same "id", which is
// how parallel answers are told apart.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velkora-expected/try.hpp"
#include "velkora-ocr/engine.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-app-base/process.hpp"
#include "velkora-app-base/windowless_shell.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-work/platform/config.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/describe.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/page_images.hpp"
#include "velkora-app/print_choice_json.hpp"
#include "velkora-app/recognition_hold.hpp"
#include "velkora-app/setup.hpp"

namespace {

using velkora::Json;

constexpr std::string_view kParallelSwitch = "--parallel";
constexpr std::string_view kPlatformSwitch = "--platform";
constexpr std::string_view kPlatformCaSwitch = "--platform-ca";
constexpr std::string_view kUpdateServiceSwitch = "--update-service";
constexpr std::string_view kUpdateCaSwitch = "--update-ca";
constexpr std::string_view kOsReleaseSwitch = "--os-release";
constexpr std::string_view kInstallRootSwitch = "--install-root";
constexpr std::string_view kDescribeSwitch = "--describe";
constexpr std::string_view kAssistantWaitSwitch = "--assistant-wait";
constexpr std::string_view kPageSchemePrefix = "velkora://localhost";

std::mutex output_lock;

// One output line made of the pieces given, written whole before any other line.
void print_pieces(std::initializer_list<std::string_view> pieces) {
    std::lock_guard guard(output_lock);
    for (const std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print_line(const Json& line) { print_pieces({velkora::dump_json(line)}); }

// An answer line: the request's "id" first when it had one, then "ok" or "err".
// A line of velkora-cmd itself that refuses its input: {"err": text}, with the id when given.
Json error_line(const Json* id, std::string text) {
    Json out = Json::object();
    if (id != nullptr) out["id"] = *id;
    out["err"] = std::move(text);
    return out;
}

// The answer's value is written as its own text, which for a large answer is not copied.
void print_answer(const Json* id, velkora::CommandResult result) {
    if (!result) return print_line(error_line(id, std::move(result.error()).take_text()));
    const std::string head = id != nullptr ? "{\"id\":" + velkora::dump_json(*id) + ",\"ok\":" : "{\"ok\":";
    const std::string* written = result->written_text();
    const std::string value = written != nullptr ? std::string() : velkora::dump_json(*result);
    print_pieces({head, written != nullptr ? *written : value, "}"});
}

// Set once a quit signal is being handled: the run then ends by that signal, not by its end of
// input.
std::atomic<bool> quitting{false};

sigset_t quit_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// Blocks the quit signals in this thread and so in every thread started from it: they are taken
// by the one thread quit_on_signals starts, whatever the others are waiting in. Called first,
// before any thread exists; programs started from here get an empty mask (velkora-app-base/process.hpp).
void hold_quit_signals() {
    const sigset_t signals = quit_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void quit_on_signals(velkora::WindowlessShell& shell) {
    std::thread([&shell] {
        const sigset_t signals = quit_signals();
        int number = 0;
        while (::sigwait(&signals, &number) != 0) {
        }
        quitting = true;
        if (const auto state = velkora::app_state(shell)) state->work.jobs.stop_area(velkora::JobArea::Scanning);
        std::fflush(stdout);
        std::signal(number, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(number);
        std::_Exit(128 + number);
    }).detach();
}

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The page route's answer for `address` (with or without the scheme and host), its picture
// written to `out`. Error: PictureNotServed with the route's answer text, or System when the file
// is not written.
velkora::CommandResult write_page_picture(const std::shared_ptr<velkora::AppState>& state, std::string_view address,
                                          const std::string& out) {
    if (address.starts_with(kPageSchemePrefix)) address.remove_prefix(kPageSchemePrefix.size());
    const std::size_t mark = address.find('?');
    const std::string_view path = address.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? "" : address.substr(mark + 1);
    const velkora::SchemeAnswer answer = velkora::serve_page_image(velkora::shared_documents(state),
                                                                   path.empty() ? "/" : path, query);
    using velkora::AppError, velkora::ErrorKind;
    if (answer.status != 200) return std::unexpected(AppError::of(ErrorKind::PictureNotServed, *answer.body));
    if (auto written = velkora::write_file_directly(out, *answer.body); !written)
        return std::unexpected(AppError::of(ErrorKind::System, written.error().message()));
    Json ok = Json::object();
    ok["status"] = answer.status;
    ok["cacheControl"] = std::string(answer.header("Cache-Control"));
    return ok;
}

// The value of velkora-cmd's own switch `name` when it comes first after the program's path, taken out
// of the arguments with its value; none when it does not.
std::optional<std::string> take_switch(std::vector<std::string>& arguments, std::string_view name) {
    if (arguments.size() < 3 || arguments[1] != name) return std::nullopt;
    std::string value = arguments[2];
    arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
    return value;
}

// The platform switches at the front of the arguments, taken out of them; none when not given.
std::expected<std::optional<velkora::platform::PlatformConfig>, velkora::AppError> take_platform_switches(
    std::vector<std::string>& arguments) {
    const std::optional<std::string> base = take_switch(arguments, kPlatformSwitch);
    const std::optional<std::string> ca = take_switch(arguments, kPlatformCaSwitch);
    if (!base && !ca) return std::nullopt;
    VELKORA_TRY(auto config,
                velkora::platform::platform_config(base.value_or(std::string(velkora::kPlatformApiBase)),
                                                   ca ? std::optional<std::filesystem::path>(*ca) : std::nullopt));
    return std::optional(std::move(config));
}

// dpkg installing a package file into `root` as the user: what stands in for pkexec and the
// distribution's package tool in a test. The maintainer scripts run outside the root (which has
// no shell), with DPKG_ROOT naming it. Its output goes to standard error, away from the answers.
velkora::PackageRunner private_root_installer(std::string root) {
    return [root = std::move(root)](
               const std::vector<std::string>& argv) -> std::expected<velkora::PackageToolRun, std::error_code> {
        auto run = velkora::run_package_tool({"dpkg", "--root=" + root, "--force-not-root", "--force-depends",
                                              "--force-script-chrootless", "--log=/dev/null", "-i", argv.back()});
        if (run) std::fwrite(run->errors.data(), 1, run->errors.size(), stderr);
        return run;
    };
}

// The update switches at the front of the arguments, taken out of them.
velkora::UpdateConfig take_update_switches(std::vector<std::string>& arguments) {
    velkora::UpdateConfig config;
    if (auto base = take_switch(arguments, kUpdateServiceSwitch)) config.service_base = std::move(*base);
    if (auto ca = take_switch(arguments, kUpdateCaSwitch)) config.ca_file = std::move(*ca);
    if (auto os_release = take_switch(arguments, kOsReleaseSwitch)) config.os_release = std::move(*os_release);
    if (auto root = take_switch(arguments, kInstallRootSwitch)) config.run_package_tool = private_root_installer(*root);
    return config;
}

// The assistant's wait switch at the front of the arguments, taken out of them; none when not
// given or not a whole number of seconds from 1.
std::optional<std::chrono::seconds> take_assistant_wait(std::vector<std::string>& arguments) {
    const std::optional<std::string> given = take_switch(arguments, kAssistantWaitSwitch);
    if (!given) return std::nullopt;
    const std::string& value = *given;
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size() || seconds == 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

class CommandLines {
public:
    CommandLines(velkora::WindowlessShell& shell, bool parallel,
                 std::optional<velkora::platform::PlatformConfig> platform, velkora::UpdateConfig update,
                 std::optional<std::chrono::seconds> assistant_wait)
        : shell_(shell), dispatcher_(shell, std::move(update)), parallel_(parallel) {
        if (platform) dispatcher_.services().platform = std::move(*platform);
        if (assistant_wait) {
            velkora::ai::ClientOptions& limits = dispatcher_.services().assistant;
            limits.stream_first_byte_limit = limits.plain_first_byte_limit = limits.stream_idle_limit = *assistant_wait;
        }
        dispatcher_.start_worker();
    }

    ~CommandLines() {
        for (std::thread& thread : pictures_) thread.join();
    }

    // Answers one input line, now or (in parallel) when its work ends.
    void handle(const std::string& text) {
        auto call = velkora::parse_json(text);
        if (!call || !call->is_object()) {
            print_line(error_line(nullptr, malformed(call)));
            return;
        }
        auto request = std::make_shared<Json>(std::move(*call));
        const Json* id = request->contains("id") ? &(*request)["id"] : nullptr;
        if (request->contains("picture")) return handle_picture(request, id);
        if (request->contains("printChoice")) {
            auto choice = velkora::print_choice_from_json((*request)["printChoice"]);
            if (!choice) return print_answer(id, std::unexpected(std::move(choice.error())));
            shell_.answer_print_dialog(std::move(*choice));
            print_answer(id, Json(nullptr));
            return;
        }
        if (request->contains("saveChoice")) return handle_save_choice((*request)["saveChoice"], id);
        if (request->contains("wait")) {
            dispatcher_.wait_idle();
            if (const auto state = app_state(shell_)) state->work.jobs.wait_all();
            print_answer(id, Json(nullptr));
            return;
        }
        if (!request->contains("cmd") || !(*request)["cmd"].is_string()) {
            print_line(error_line(id, malformed(*request)));
            return;
        }
        const std::string name = (*request)["cmd"].get<std::string>();
        Json args = request->contains("args") ? (*request)["args"] : Json::object();
        if (parallel_) {
            dispatcher_.dispatch(name, std::move(args),
                                 [request, id](velkora::CommandResult r) { print_answer(id, std::move(r)); });
            return;
        }
        std::promise<velkora::CommandResult> answered;
        auto reply = answered.get_future();
        dispatcher_.dispatch(name, std::move(args),
                             [&answered](velkora::CommandResult result) { answered.set_value(std::move(result)); });
        print_answer(id, reply.get());
    }

    // The exit code a command asked for, once every answer is out.
    std::optional<int> exit_code() {
        if (parallel_ || shell_.exit_code()) dispatcher_.wait_idle();
        return shell_.exit_code();
    }

    // The end of input: every answer out, then the running jobs, which send their last events
    // through the shell, ended before it goes.
    int finish() {
        dispatcher_.wait_idle();
        if (const auto state = app_state(shell_)) state->work.jobs.wait_all();
        return shell_.exit_code().value_or(0);
    }

private:
    static std::string malformed(const std::expected<Json, velkora::JsonError>& call) {
        return call ? "malformed command line: expected {\"cmd\": string, \"args\": object}"
                    : "malformed command line: " + call.error().text;
    }

    void handle_save_choice(const Json& path, const Json* id) {
        const auto state = app_state(shell_);
        if (!path.is_string() || !state) return print_line(error_line(id, "malformed save choice line"));
        velkora::remember_save_choice(state->documents, path.get<std::string>());
        print_answer(id, Json(nullptr));
    }

    void handle_picture(const std::shared_ptr<Json>& request, const Json* id) {
        const Json& address = (*request)["picture"];
        const auto out = request->find("out");
        if (!address.is_string() || out == request->end() || !out->is_string()) {
            print_line(error_line(id, "malformed picture line: expected {\"picture\": string, \"out\": string}"));
            return;
        }
        auto answer = [this, request, id] {
            auto written = write_page_picture(app_state(shell_), (*request)["picture"].get<std::string>(),
                                              (*request)["out"].get<std::string>());
            print_answer(id, std::move(written));
        };
        // As the window does, a picture is drawn on a thread of its own.
        if (parallel_) {
            pictures_.emplace_back(std::move(answer));
        } else {
            answer();
        }
    }

    velkora::WindowlessShell& shell_;
    velkora::CommandDispatcher dispatcher_;
    const bool parallel_;
    std::vector<std::thread> pictures_;
};

// The exit code, once every answer is out. A run that ends while an engine is still loading
// stops its jobs and leaves at once rather than waiting for a load that nothing will use: a load
// writes nothing but its log line.
int end_run(velkora::WindowlessShell& shell, int code) {
    while (quitting) ::pause();
    const auto state = velkora::app_state(shell);
    if (state) state->engine_loads.wait_for_pdfium();  // the lines written meanwhile wait for its line
    if (state && !state->engine_loads.loading()) state->engine_loads.wait();  // only lines are left
    if (state && !state->engine_loads.settled()) {
        state->work.jobs.stop_all();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    hold_quit_signals();
    velkora::set_memory_policy();
    velkora::ocr::keep_runtime_telemetry_off();
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() == 2 && arguments[1] == kDescribeSwitch) {
        std::cout << velkora::describe_protocol(velkora::command_table()).dump(2) << '\n';
        return std::cout.good() ? 0 : 1;
    }
    const bool parallel = arguments.size() > 1 && arguments[1] == kParallelSwitch;
    if (parallel) arguments.erase(arguments.begin() + 1);
    auto platform = take_platform_switches(arguments);
    if (!platform) {
        print_line(error_line(nullptr, platform.error().text()));
        return 2;
    }
    velkora::UpdateConfig update = take_update_switches(arguments);
    const std::optional<std::chrono::seconds> assistant_wait = take_assistant_wait(arguments);

    velkora::WindowlessShell shell(std::make_shared<velkora::XdgPathResolver>(), std::move(arguments));
    shell.set_event_listener([](const velkora::WindowlessShell::Event& event) {
        Json line = Json::object();
        line["event"] = event.name;
        line["payload"] = event.payload;
        print_line(line);
    });
    quit_on_signals(shell);
    // Made before setup starts the engines' loads, so that the first command's thread is there
    // while PDFium's library is being bound.
    CommandLines commands(shell, parallel, std::move(*platform), std::move(update), assistant_wait);
    velkora::EngineLoaders loaders = velkora::default_engine_loaders();
    loaders.recognition_hold = std::make_shared<velkora::RecognitionHold>();
    if (auto setup = velkora::setup_app(shell, loaders); !setup) {
        print_line(error_line(nullptr, setup.error().text()));
        return 1;
    }
    velkora::app_state(shell)->recognition_asked = [hold = loaders.recognition_hold] { hold->release(); };
    std::string line;
    while (std::getline(std::cin, line)) {
        if (is_blank(line)) continue;
        commands.handle(line);
        if (!parallel) {
            if (auto code = commands.exit_code()) return end_run(shell, *code);
        }
    }
    return end_run(shell, commands.finish());
}
