#pragma once
// The desktop window: the process entry's one call. No toolkit header is included here.
//
// run_app builds the built-in configuration on a thread with an 8 MiB stack, starts the toolkit,
// opens the window "main" with its web view on the user interface's entry page, runs the setup
// step on the main thread inside the event loop (no command is dispatched before it has
// returned), starts opening the file the command line names (velkora-app/launch_open.hpp), holding
// the recognition models' load until the window has shown that file's first page picture, and
// runs the loop until the window closes or the application asks to end. The process then ends with
// the requested exit code (0 when none was requested) without waiting for command or worker
// threads: nothing keeps running once the window is gone.
//
// Start-up failures end the process with kStartFailureExitCode and one line on standard error:
// "unable to create thread with 8MiB stack: …", the configuration's error, "не удалось запустить
// приложение: …" (no display), or "не удалось подготовить приложение: …" (the setup step).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkora-app/commands/command.hpp"
#include "velkora-app/ui_files.hpp"

namespace velkora::shell {

inline constexpr int kStartFailureExitCode = 101;

struct WindowOptions {
    // The user interface's files (the program's own: embedded_ui_files()).
    std::span<const EmbeddedFile> ui_files;
    // The command table (the program's own: command_table()).
    std::span<const CommandSpec> commands;

    // What only the window's own tests use.
    struct TestHooks {
        // Scripts run in pages of the user interface after the bridge, at the end of loading.
        std::vector<std::string> page_scripts;
        // A further scheme that serves `ui_files` under an origin of its own
        // ("<scheme>://localhost"), to which the main view may navigate. Its pages get no bridge
        // and may not call commands.
        std::optional<std::string> foreign_scheme;
        // Added to the content security policy (for example a connect-src for fetch checks).
        std::string extra_policy;
        // The page's console messages go to standard output.
        bool console_to_stdout = false;
    };
    TestHooks test;
};

[[noreturn]] void run_app(int argc, char** argv, const WindowOptions& options);

}  // namespace velkora::shell
