#include "velkora/setup.hpp"

#include <fmt/format.h>

#include "velkora/documents/session.hpp"
#include "velkora/files.hpp"
#include "velkora/shell.hpp"
#include "velkora/text.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> found(std::expected<fs::path, std::string> folder) {
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

struct EngineOutcome {
    std::optional<PdfiumEngine> pdfium;
    std::optional<std::string> pdfium_error;
    std::shared_ptr<const OcrEngine> ocr;
    std::optional<std::string> ocr_error;
    std::shared_ptr<const LayoutEngine> layout;
    std::shared_ptr<const FontSet> fonts;
    std::optional<std::string> fonts_error;
};

EngineOutcome load_engines(const EngineLoaders& loaders, const std::optional<fs::path>& resources,
                           const LogSink& log) {
    EngineOutcome out;
    if (auto engine = loaders.load_pdfium(resources)) {
        log_line(log, fmt::format("PDFium загружен: {}", path_text(engine->library_path())));
        out.pdfium = std::move(*engine);
    } else {
        log_line(log, fmt::format("PDFium не загружен: {}", engine.error()));
        out.pdfium_error = std::move(engine.error());
    }

    auto models = loaders.find_ocr_models(resources);
    auto ocr = models ? loaders.build_ocr(*models)
                      : std::expected<std::shared_ptr<const OcrEngine>, std::string>(
                            std::unexpected(models.error()));
    if (ocr) {
        log_line(log, "распознавание: модели загружены");
        out.ocr = std::move(*ocr);
        // The layout model is looked up afresh; a failed search this time is silent.
        if (auto again = loaders.find_ocr_models(resources)) {
            if (auto layout = loaders.build_layout(again->layout_model)) {
                log_line(log, "разметка страницы: модель загружена");
                out.layout = std::move(*layout);
            } else {
                log_line(log, fmt::format("разметка страницы недоступна: {}", layout.error()));
            }
        }
    } else {
        log_line(log, fmt::format("распознавание недоступно: {}", ocr.error()));
        out.ocr_error = std::move(ocr.error());
    }

    if (auto fonts = loaders.load_fonts(resources)) {
        log_line(log, fmt::format("шрифты: набор загружен, начертаний {}", (*fonts)->faces.size()));
        out.fonts = std::move(*fonts);
    } else {
        log_line(log, fmt::format("шрифты: набор недоступен: {}", fonts.error()));
        out.fonts_error = std::move(fonts.error());
    }
    return out;
}

// Reads every candidate policy file that exists; the log lines are returned, not written.
std::vector<Policy> read_policies(const std::vector<fs::path>& candidates,
                                  std::vector<std::string>& notes) {
    std::vector<Policy> policies;
    for (const fs::path& path : candidates) {
        auto text = read_file(path);
        if (!text) continue;  // missing or unreadable: skipped without a word
        if (!policy_file_trusted(path)) {
            notes.push_back(fmt::format("ассистент: политика {} не читается: {}", path_text(path),
                                        kPolicyOpenToOthers));
            continue;
        }
        auto policy = parse_policy(*text);
        if (policy) {
            notes.push_back(fmt::format("ассистент: политика {} — профилей {}", path_text(path),
                                        policy->profiles.size()));
            policies.push_back(std::move(*policy));
        } else {
            notes.push_back(fmt::format("ассистент: политика {} не читается: {}", path_text(path),
                                        policy.error().text));
        }
    }
    return policies;
}

}  // namespace

EngineLoaders default_engine_loaders() {
    return EngineLoaders{
        .load_pdfium = [](const EngineLoaders::Folder& resources)
            -> std::expected<PdfiumEngine, std::string> {
            auto engine = pdfium::load_pdfium_engine(resources);
            if (!engine) return std::unexpected(engine.error().message());
            return std::move(*engine);
        },
        .find_ocr_models = find_ocr_models,
        .build_ocr = load_ocr_engine,
        .build_layout = load_layout_engine,
        .load_fonts = [](const EngineLoaders::Folder& resources)
            -> std::expected<std::shared_ptr<const FontSet>, std::string> {
            auto set = pdf::load_font_set(resources);
            if (!set) return std::unexpected(pdf::pdf_error_to_string(set.error()));
            return std::make_shared<const FontSet>(std::move(*set));
        },
        .load_settings = load_ai_settings,
        .open_key_store = [] { return std::make_shared<ai::MemoryKeyStore>(); },
        .open_account_store = [] { return std::make_shared<ai::MemoryKeyStore>(); },
    };
}

std::expected<void, std::string> setup_app(Shell& shell, const EngineLoaders& loaders,
                                           const LogOptions& log_options) {
    const PathResolver& paths = shell.paths();
    const std::optional<fs::path> resources = found(paths.resource_folder());

    const std::optional<fs::path> logs = found(paths.log_folder());
    LogSinkHandle log = logs ? LogSink::open(*logs, log_options.clock, log_options.stderr_fd)
                             : LogSink::without_file(log_options.clock, log_options.stderr_fd);
    log_line(*log, fmt::format("запуск «Велкоры» {}, ресурсы: {}", kProductVersion,
                               resources ? path_text(*resources) : std::string("нет")));

    EngineOutcome engines = load_engines(loaders, resources, *log);

    auto themes = build_app_menu(shell);
    if (!themes) return std::unexpected(std::move(themes.error()));
    shell.set_menu_listener([&shell](std::string_view id) { forward_menu_event(shell, id); });
    shell.set_menu_items_enabled(document_menu_items(), false);  // no document is open yet

    fs::path config_dir = config_folder_or_fallback(paths);
    fs::path data_dir = data_folder_or_fallback(paths);

    std::vector<std::string> policy_notes;
    std::vector<Policy> policies =
        read_policies(policy_file_paths(resources, paths.machine_folder()), policy_notes);

    std::shared_ptr<ai::KeyStore> keys = loaders.open_key_store();
    LoadedAiSettings loaded = loaders.load_settings(config_dir, *keys);
    apply_policy_profiles(loaded.settings, policies);

    for (const std::string& note : policy_notes) log_line(*log, note);

    auto state = std::make_shared<AppState>();
    state->config_dir = std::move(config_dir);
    state->data_dir = std::move(data_dir);
    state->ai_policies = std::move(policies);
    state->ai_keys = std::move(keys);
    state->account.lock()->keys =
        loaders.open_account_store ? loaders.open_account_store() : std::make_shared<ai::MemoryKeyStore>();
    state->fonts_error = std::move(engines.fonts_error);
    state->layout_engine = std::move(engines.layout);
    state->font_set = std::move(engines.fonts);
    state->log_sink = std::move(log);
    state->pdfium_engine =
        std::make_shared<pdfium::PdfiumLock>(std::move(engines.pdfium));
    *state->ai_settings.lock() = AiSettingsState{std::move(loaded.settings), std::move(loaded.unreadable_keys)};
    *state->pdfium_error.lock() = std::move(engines.pdfium_error);
    *state->ocr_engine.lock() = std::move(engines.ocr);
    *state->ocr_error.lock() = std::move(engines.ocr_error);
    *state->theme_items.lock() = std::move(*themes);
    shell.manage_state(std::move(state));
    return {};
}

}  // namespace velkora
