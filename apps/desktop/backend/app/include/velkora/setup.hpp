#pragma once
// The setup step: opens the log, loads the engines, builds the menu, reads the administrator
// policies and the assistant settings, and hands the new AppState to the shell.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velkora/app_state.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/log.hpp"

namespace velkora {

class Shell;

// The loaders setup calls, each answering its result or its failure text. Tests replace them;
// default_engine_loaders() gives the program's own.
struct EngineLoaders {
    using Folder = std::optional<std::filesystem::path>;
    std::function<std::expected<PdfiumEngine, std::string>(const Folder&)> load_pdfium;
    std::function<std::expected<OcrModelPaths, std::string>(const Folder&)> find_ocr_models;
    std::function<std::expected<std::shared_ptr<const OcrEngine>, std::string>(
        const OcrModelPaths&)>
        build_ocr;
    std::function<std::expected<std::shared_ptr<const LayoutEngine>, std::string>(
        const std::filesystem::path&)>
        build_layout;
    std::function<std::expected<std::shared_ptr<const FontSet>, std::string>(const Folder&)>
        load_fonts;
    // The assistant's settings and keys; never fails.
    std::function<LoadedAiSettings(const std::filesystem::path& config_dir, ai::KeyStore& keys)>
        load_settings;
    // Where the profiles' keys live: the desktop's keyring in the window, memory elsewhere.
    std::function<std::shared_ptr<ai::KeyStore>()> open_key_store;
    // Where the platform account's tokens live: the keyring in the window, memory elsewhere.
    std::function<std::shared_ptr<ai::KeyStore>()> open_account_store;
};

EngineLoaders default_engine_loaders();

// Where setup's log lines go besides the log file; tests inject their own.
struct LogOptions {
    LogClock clock = system_clock_seconds;
    int stderr_fd = 2;
};

// Runs the setup step once, on the shell's main thread, and manages the new AppState in the
// shell. Each engine that fails is logged and left absent with its text. Fails only when the
// menu cannot be built, with the shell's menu error; nothing is managed then.
std::expected<void, std::string> setup_app(Shell& shell,
                                           const EngineLoaders& loaders = default_engine_loaders(),
                                           const LogOptions& log = {});

}  // namespace velkora
