/*
 * Brings the application up: opens the log, starts loading the engines, installs the menu, reads
 * the assistant's policies and settings, and hands the finished state to the shell. The order
 * matters, because the log serves the later steps and the engine handles are filled before the
 * documents and work parts take them over. Only a menu failure makes setup_app return an error;
 * missing folders and unusable policy files are worked around. The loaders are passed in, so the
 * engines and stores can be replaced without touching this sequence.
 */
#include "velkora-app/setup.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/setup.hpp"
#include "velkora-work/setup.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

// Turns a folder that could not be determined into nullopt, dropping the error, because setup goes
// on without it.
std::optional<fs::path> found(std::expected<fs::path, AppError> folder) {
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

// Reads every candidate policy file that exists, logging each as it is read.
std::vector<Policy> read_policies(const std::vector<fs::path>& candidates, LogSink& log) {
    // The result keeps the order of the candidates, and files that were skipped leave no gap in
    // it.
    std::vector<Policy> policies;
    for (const fs::path& path : candidates) {
        // Used within a single pass of the loop, so it may hold path by reference.
        const auto unreadable = [&](std::string_view why) {
            log_line(log, fmt::format("ассистент: политика {} не читается: {}", path_text(path), why));
        };
        auto text = read_file(path);
        if (!text) {
            // Missing or unreadable: skipped without a word; what is no file, or too large a
            // one, is named, since the administrator put something there.
            const std::error_code error = text.error();
            if (error == std::errc::invalid_argument || error == std::errc::file_too_large)
                unreadable(read_failure_text(error));
            continue;
        }
        // A file that fails this check is logged and skipped before its text is parsed.
        if (!policy_file_trusted(path)) {
            unreadable(kPolicyOpenToOthers);
            continue;
        }
        auto policy = parse_policy(*text);
        if (!policy) {
            unreadable(json_error_reason(policy.error()));
            continue;
        }
        log_line(log, fmt::format("ассистент: политика {} — профилей {}", path_text(path), policy->profiles.size()));
        policies.push_back(std::move(*policy));
    }
    return policies;
}

}  // namespace

// The usual set of loaders. Each call of a store loader creates a new, separate in-memory store,
// and no recognition hold is set.
EngineLoaders default_engine_loaders() {
    return EngineLoaders{
        .load_pdfium = load_program_pdfium,
        .find_ocr_models = find_ocr_models,
        .build_ocr = load_ocr_engine,
        .build_layout = load_layout_engine,
        .load_fonts = load_program_fonts,
        .load_settings = load_ai_settings,
        .open_key_store = [] { return std::make_shared<ai::MemoryKeyStore>(); },
        .open_account_store = [] { return std::make_shared<ai::MemoryKeyStore>(); },
        .recognition_hold = nullptr,
    };
}

std::expected<void, AppError> setup_app(Shell& shell, const EngineLoaders& loaders, const LogOptions& log_options) {
    const PathResolver& paths = shell.paths();
    const std::optional<fs::path> resources = found(paths.resource_folder());

    const std::optional<fs::path> logs = found(paths.log_folder());
    // Without a log folder the sink still works with the same clock and stderr descriptor, just
    // with no file, so the code below never has to ask whether a log exists.
    LogSinkHandle log = logs ? LogSink::open(*logs, log_options.clock, log_options.stderr_fd)
                             : LogSink::without_file(log_options.clock, log_options.stderr_fd);
    log_line(*log, fmt::format("запуск «Велкоры» {}, ресурсы: {}", kProductVersion,
                               resources ? path_text(*resources) : std::string("нет")));

    auto state = std::make_shared<AppState>();
    DocumentEngines document_engines;
    WorkEngines work_engines;
    // start receives both engine structures by reference and must run before they are moved into
    // the documents and work parts on the next lines.
    state->engine_loads = EngineLoads::start(loaders, resources, log, document_engines, work_engines);
    set_up_documents(state->documents, log, std::move(document_engines));
    set_up_work(state->work, std::move(work_engines));

    // A failure returns here, before the state is handed to the shell.
    VELKORA_TRY(auto themes, build_app_menu(shell));
    // The listener keeps a reference to shell, so it must not be called once the shell is gone.
    shell.set_menu_listener([&shell](std::string_view id) { forward_menu_event(shell, id); });

    fs::path config_dir = config_folder_or_fallback(paths);
    fs::path data_dir = data_folder_or_fallback(paths);

    std::vector<Policy> policies = read_policies(policy_file_paths(resources, paths.machine_folder()), *log);

    // Saves write only the keys that changed.
    std::shared_ptr<ai::KeyStore> keys = std::make_shared<ai::KnownKeyStore>(loaders.open_key_store());
    // Settings are loaded through the same store object that the state keeps below, so what the
    // wrapper learned while loading is still known when keys are saved.
    LoadedAiSettings loaded = loaders.load_settings(config_dir, *keys);
    // Must run after the settings are loaded and before policies is moved into the state.
    apply_policy_profiles(loaded.settings, policies);

    // The first use copies the folder and the second moves it, so these two lines cannot change
    // places.
    state->assistant.config_dir = config_dir;
    state->config_dir = std::move(config_dir);
    state->assistant.data_dir = std::move(data_dir);
    state->assistant.policies = std::move(policies);
    state->assistant.keys = std::move(keys);
    // The loader for the account store may be left empty; an in-memory store then takes its place,
    // so the pointer need not depend on the caller.
    state->assistant.account.lock()->keys = loaders.open_account_store ? loaders.open_account_store()
                                                                       : std::make_shared<ai::MemoryKeyStore>();
    *state->assistant.settings.lock() = AiSettingsState{std::move(loaded.settings), std::move(loaded.unreadable_keys)};
    *state->theme_items.lock() = std::move(themes);
    // Comes last, so the shell receives a state that is already filled. The local pointer is empty
    // afterwards.
    shell.manage_state(std::move(state));
    return {};
}

}  // namespace velkora
