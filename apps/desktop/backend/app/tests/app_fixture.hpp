#pragma once
// Helpers of the application's tests: engines loaded or missing, and a fake shell with a
// dispatcher over freshly set-up state; the ground floor's helpers beneath.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/setup.hpp"

#include "app_base_fixture.hpp"
#include "fake_shell.hpp"

namespace velkora::test_support {

namespace fs = std::filesystem;

// Loaders that fail with fixed texts, as when no engine is anywhere on its search path.
inline EngineLoaders missing_engines() {
    EngineLoaders loaders = default_engine_loaders();
    loaders.load_pdfium = [](const auto&) -> std::expected<PdfiumEngine, AppError> {
        return std::unexpected(AppError::of(ErrorKind::Render, "нет pdfium"));
    };
    loaders.find_ocr_models = [](const auto&) -> std::expected<OcrModelPaths, AppError> {
        return std::unexpected(AppError::of(ErrorKind::OcrEngine, "нет моделей"));
    };
    loaders.load_fonts = [](const auto&, const auto&) -> std::expected<std::shared_ptr<const FontSet>, AppError> {
        return std::unexpected(AppError::of(ErrorKind::Pdf, "нет шрифтов"));
    };
    return loaders;
}

// Loaders with the real PDFium of the build and the other engines missing.
inline EngineLoaders engines_with_pdfium() {
    EngineLoaders loaders = missing_engines();
    loaders.load_pdfium = default_engine_loaders().load_pdfium;
    return loaders;
}

// Loaders with the real PDFium and font set of the build and the other engines missing.
inline EngineLoaders engines_with_pdfium_and_fonts() {
    EngineLoaders loaders = engines_with_pdfium();
    loaders.load_fonts = default_engine_loaders().load_fonts;
    return loaders;
}

// The value of a successful answer; an answer written as text is read back from it.
inline Json answer_json(const CommandResult& result) {
    const CommandValue& value = result.value();
    if (const std::string* text = value.written_text()) return parse_json_strict(*text).value();
    return value;
}

// A fake shell with set-up state and a dispatcher; call() answers synchronously.
struct Harness {
    Folders folders;
    FakeShell shell;
    std::optional<CommandDispatcher> dispatcher;

    explicit Harness(std::vector<std::string> argv = {"velkora"}, UpdateConfig update = {},
                     EngineLoaders loaders = missing_engines())
        : shell(folders.resolver, std::move(argv)) {
        auto setup = setup_app(shell, loaders, LogOptions{.clock = [] { return 0; }, .stderr_fd = -1});
        if (!setup) throw std::runtime_error(setup.error().text());
        // The tests begin with every engine loaded, or known to be missing.
        state().engine_loads.wait();
        dispatcher.emplace(shell, std::move(update));
    }

    CommandResult call(std::string_view name, Json args = Json::object()) {
        std::promise<CommandResult> answered;
        auto future = answered.get_future();
        dispatcher->dispatch(name, std::move(args), [&answered](CommandResult r) { answered.set_value(std::move(r)); });
        return future.get();
    }

    // Running jobs use the shell: they are stopped and awaited first.
    ~Harness() {
        dispatcher->wait_idle();
        if (const auto state = app_state(shell)) state->work.jobs.stop_all();
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    AppState& state() { return *app_state(shell); }
    std::vector<std::string> log_lines() const { return lines_of(read_text(folders.log_file())); }
};

}  // namespace velkora::test_support
