#pragma once
// The setup step: opens the log, binds PDFium and starts the loads of the other engines
// (velkora-app/engine_loads.hpp), builds the menu, reads the administrator policies and the assistant
// settings, and hands the new AppState to the shell.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-app/engine_loads.hpp"

namespace velkora {

class Shell;

// Where setup's log lines go besides the log file; tests inject their own.
struct LogOptions {
    LogClock clock = system_clock_seconds;
    int stderr_fd = 2;
};

// Runs the setup step once, on the shell's main thread, and manages the new AppState in the
// shell; the recognition and font loads go on after it returns. Each engine that fails is logged
// and left absent with its text. Fails only when the menu cannot be built, with its error
// (build_app_menu); nothing is managed then.
std::expected<void, AppError> setup_app(Shell& shell, const EngineLoaders& loaders = default_engine_loaders(),
                                        const LogOptions& log = {});

}  // namespace velkora
