#pragma once
// The command dispatcher: the single entry point of every call the page makes.
//
// A call is a command name, its arguments (a JSON object, or a raw byte payload that no command
// accepts) and a reply callback. The dispatcher finds the command in the table, reads the
// arguments in table order, takes the managed AppState for commands that need it and runs the
// body: Sync commands on the calling thread before invoke() returns, Async ones on the worker
// pool and Blocking ones on the blocking pool, in any order. Every handled call is answered
// exactly once; the reply callback may run on any thread (see the threading notes of shell.hpp).

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "velkora-ai/client.hpp"
#include "velkora-app-base/app_config.hpp"
#include "velkora-work/platform/config.hpp"
#include "velkora-work/platform/sign_in.hpp"
#include "velkora-work/updates/linux_update.hpp"
#include "velkora-app/commands/command.hpp"
#include "velkora-app/commands/runtime.hpp"

namespace velkora {

// What the dispatcher keeps for the bodies besides the state: services with configuration that
// tests replace.
struct CommandServices {
    explicit CommandServices(UpdateConfig update) : updater(std::move(update)) {}
    LinuxUpdater updater;
    // The maker's platform: its API base and, for tests, the roots to trust.
    platform::PlatformConfig platform{std::string(kPlatformApiBase), std::nullopt};
    // How the polls of a sign-in are spaced; tests shorten them.
    platform::PollSpacing sign_in_spacing;
    // The assistant client's time limits for a turn's requests; tests shorten them.
    ai::ClientOptions assistant;
};

using Reply = std::function<void(CommandResult)>;
using RawPayload = std::vector<std::uint8_t>;
using CallPayload = std::variant<Json, RawPayload>;

// The command table of the application: every command of the protocol.
std::span<const CommandSpec> command_table();

class CommandDispatcher {
public:
    // `table` is command_table() except in tests of the dispatcher itself.
    explicit CommandDispatcher(Shell& shell, UpdateConfig update = {},
                               std::span<const CommandSpec> table = command_table());
    // Waits for the asynchronous commands still running.
    ~CommandDispatcher();
    CommandDispatcher(const CommandDispatcher&) = delete;
    CommandDispatcher& operator=(const CommandDispatcher&) = delete;

    // Handles a call of a known command and answers it through `reply`; returns false, without
    // answering, for an unknown name.
    bool invoke(std::string_view name, CallPayload payload, Reply reply);

    // invoke(), answering an unknown name with "Command {} not found".
    void dispatch(std::string_view name, CallPayload payload, Reply reply);

    // The table entry of `name`, or null. Exact, case-sensitive match; allocates nothing.
    const CommandSpec* find(std::string_view name) const;

    // Waits until no asynchronous command is queued or running.
    void wait_idle() { runtime_.wait_idle(); }

    // Starts a thread of the worker pool before the first asynchronous command
    // (TaskPool::start_thread).
    void start_worker() { runtime_.workers().start_thread(); }

    CommandServices& services() { return services_; }

private:
    void run(const CommandSpec& spec, const CallPayload& payload, const Reply& reply);

    Shell& shell_;
    CommandServices services_;
    std::vector<const CommandSpec*> sorted_;
    CommandRuntime runtime_;  // last: its threads end before the members they use
};

}  // namespace velkora
