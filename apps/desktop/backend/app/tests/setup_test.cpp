#include "velkora-app/setup.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-documents/component_errors.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/recognition_hold.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const LogOptions kQuietLog{.clock = [] { return 0; }, .stderr_fd = -1};

// The PDFium library that scripts/setup links into vendor/.
fs::path vendor_pdfium() { return fs::path(VELKORA_SOURCE_ROOT_DIR) / "vendor/pdfium/lib/libpdfium.so"; }

std::string start_line(const fs::path& resources) {
    return "00:00:00 запуск «Велкоры» 0.9.2, ресурсы: " + resources.string();
}

// Loaders that find everything; `layout_search_fails` makes the second model search fail.
EngineLoaders present_engines(bool layout_search_fails = false, bool layout_fails = false) {
    auto searches = std::make_shared<int>(0);
    EngineLoaders loaders;
    loaders.load_pdfium = [](const auto&) -> std::expected<PdfiumEngine, AppError> {
        const fs::path candidates[] = {vendor_pdfium()};
        auto engine = pdfium::load_pdfium_engine_from(candidates);
        if (!engine) return std::unexpected(from_render_error(engine.error()));
        return std::move(*engine);
    };
    loaders.find_ocr_models = [=](const auto&) -> std::expected<OcrModelPaths, AppError> {
        if (++*searches > 1 && layout_search_fails)
            return std::unexpected(AppError::of(ErrorKind::OcrEngine, "нет папки"));
        OcrModelPaths paths;
        paths.layout_model = "/m/layout.onnx";
        return paths;
    };
    loaders.build_ocr = [](const OcrModelPaths&) -> std::expected<std::shared_ptr<const OcrEngine>, AppError> {
        return std::make_shared<const OcrEngine>();
    };
    loaders.build_layout = [=](const fs::path& model) -> std::expected<std::shared_ptr<const LayoutEngine>, AppError> {
        if (layout_fails) return std::unexpected(AppError::of(ErrorKind::OcrEngine, "нет файла " + model.string()));
        return std::make_shared<const LayoutEngine>();
    };
    loaders.load_fonts = [](const auto&, const auto&) -> std::expected<std::shared_ptr<const FontSet>, AppError> {
        return std::make_shared<const FontSet>(FontSet{std::vector<FontFace>(7)});
    };
    loaders.load_settings = load_ai_settings;
    loaders.open_key_store = [] { return std::make_shared<ai::MemoryKeyStore>(); };
    return loaders;
}

// The log of a start at which every engine loaded.
std::vector<std::string> every_engine_loaded(const Folders& folders) {
    return {start_line(*folders.resolver->resource), "00:00:00 PDFium загружен: " + vendor_pdfium().string(),
            "00:00:00 распознавание: модели загружены", "00:00:00 разметка страницы: модель загружена",
            "00:00:00 шрифты: набор загружен, начертаний 7"};
}

// The coming answer of a command without arguments.
std::future<CommandResult> answer_of(CommandDispatcher& dispatcher, std::string_view name) {
    auto answered = std::make_shared<std::promise<CommandResult>>();
    auto answer = answered->get_future();
    dispatcher.dispatch(name, Json::object(), [answered](CommandResult r) { answered->set_value(std::move(r)); });
    return answer;
}

// A gate a loader waits at until the test opens it.
class Gate {
public:
    void wait() const { passed_.wait(); }
    void open() { opening_.set_value(); }

private:
    std::promise<void> opening_;
    std::shared_future<void> passed_ = opening_.get_future().share();
};

// Setup, then the end of the loads it started.
bool set_up(FakeShell& shell, const EngineLoaders& loaders) {
    if (!setup_app(shell, loaders, kQuietLog)) return false;
    app_state(shell)->engine_loads.wait();
    return true;
}

}  // namespace

TEST(Setup, AllEnginesMissing) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(set_up(shell, missing_engines()));
    EXPECT_EQ(lines_of(read_text(folders.log_file())), (std::vector<std::string>{
                                                           start_line(*folders.resolver->resource),
                                                           "00:00:00 PDFium не загружен: нет pdfium",
                                                           "00:00:00 распознавание недоступно: нет моделей",
                                                           "00:00:00 шрифты: набор недоступен: нет шрифтов",
                                                       }));
    AppState& state = *app_state(shell);
    EXPECT_EQ(state.documents.pdfium_engine->lock().engine(), nullptr);
    EXPECT_EQ(state.documents.pdfium_error.get(), "нет pdfium");
    EXPECT_EQ(state.work.ocr_engine, nullptr);
    EXPECT_EQ(state.documents.ocr_error.get(), "нет моделей");
    EXPECT_EQ(state.work.layout_engine, nullptr);
    EXPECT_EQ(state.documents.font_set, nullptr);
    EXPECT_EQ(state.documents.fonts_error.get(), "нет шрифтов");
    EXPECT_EQ(state.config_dir, *folders.resolver->config);
    EXPECT_EQ(state.assistant.data_dir, *folders.resolver->data);
    EXPECT_TRUE(state.assistant.policies.empty());
    EXPECT_TRUE(state.documents.open_documents.lock()->documents.empty());
    EXPECT_EQ(state.documents.take_next_id(), 1u);
    // Neither folder is created at start-up.
    EXPECT_FALSE(fs::exists(state.config_dir));
    EXPECT_FALSE(fs::exists(state.assistant.data_dir));
}

TEST(Setup, DefaultLoadersFindTheBuildTimePdfiumAndNameTheMissingModules) {
    Folders folders;
    folders.resolver->resource.reset();
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(set_up(shell, default_engine_loaders()));
    const auto lines = lines_of(read_text(folders.log_file()));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "00:00:00 запуск «Велкоры» 0.9.2, ресурсы: нет");
    // Without a resource folder PDFium is found in the build tree the build's runs name.
    EXPECT_EQ(lines[1],
              "00:00:00 PDFium загружен: " + (fs::path(std::getenv("VELKORA_BUILD_TREE")) / "libpdfium.so").string());
    // So are the recognition models, and the page layout model when the setup laid one out beside
    // them (models/layout); without one the log names the file it looked for.
    EXPECT_EQ(lines[2], "00:00:00 распознавание: модели загружены");
    if (fs::is_regular_file(fs::path(VELKORA_SOURCE_ROOT_DIR) / "models/layout/pp-doclayout-l.onnx")) {
        EXPECT_EQ(lines[3], "00:00:00 разметка страницы: модель загружена");
    } else {
        EXPECT_TRUE(lines[3].starts_with("00:00:00 разметка страницы недоступна: модели распознавания не найдены: "))
            << lines[3];
        EXPECT_TRUE(lines[3].ends_with("vendor/ocr/ppocr/pp-doclayout-l.onnx")) << lines[3];
    }
    // The font set comes from the build-time vendor folder too.
    EXPECT_TRUE(lines[4].starts_with("00:00:00 шрифты: набор загружен, начертаний ")) << lines[4];
}

TEST(Setup, EnginesThatLoad) {
    struct Case {
        bool layout_search_fails;
        bool layout_fails;
        std::string layout_line;  // empty for none
        bool layout_present;
    };
    const Case cases[] = {
        {false, false, "00:00:00 разметка страницы: модель загружена", true},
        {false, true, "00:00:00 разметка страницы недоступна: нет файла /m/layout.onnx", false},
        {true, false, "", false},
    };
    for (const Case& c : cases) {
        Folders folders;
        FakeShell shell(folders.resolver, {"velkora"});
        ASSERT_TRUE(set_up(shell, present_engines(c.layout_search_fails, c.layout_fails)));
        std::vector<std::string> expected = {start_line(*folders.resolver->resource),
                                             "00:00:00 PDFium загружен: " + vendor_pdfium().string(),
                                             "00:00:00 распознавание: модели загружены"};
        if (!c.layout_line.empty()) expected.push_back(c.layout_line);
        expected.push_back("00:00:00 шрифты: набор загружен, начертаний 7");
        EXPECT_EQ(lines_of(read_text(folders.log_file())), expected);
        AppState& state = *app_state(shell);
        ASSERT_NE(state.documents.pdfium_engine->lock().engine(), nullptr);
        EXPECT_EQ(state.documents.pdfium_engine->lock().engine()->library_path(), vendor_pdfium());
        EXPECT_FALSE(state.documents.pdfium_error.get().has_value());
        EXPECT_TRUE(state.work.ocr_engine);
        EXPECT_FALSE(state.documents.ocr_error.get().has_value());
        EXPECT_EQ(state.work.layout_engine != nullptr, c.layout_present);
        EXPECT_EQ(state.documents.font_set->faces.size(), 7u);
        EXPECT_FALSE(state.documents.fonts_error.get());
    }
}

// The lines of the log that are about the assistant's policies, in order.
std::vector<std::string> policy_lines(const Folders& folders) {
    std::vector<std::string> found;
    for (std::string& line : lines_of(read_text(folders.log_file())))
        if (line.starts_with("00:00:00 ассистент: политика ")) found.push_back(std::move(line));
    return found;
}

TEST(Setup, TwoPoliciesAreKeptInCandidateOrderAndLogged) {
    Folders folders;
    const fs::path first = *folders.resolver->resource / "ai-policy.json";
    const fs::path second = *folders.resolver->machine / "ai-policy.json";
    write_text(first, R"({"profiles":[{"id":"corp","name":"Корпоративный"}],"updatesDisabled":true})");
    write_text(second, R"({"profiles":[{"id":"a"},{"id":"b","platform":true}],"preconsented":true})");
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(set_up(shell, missing_engines()));
    EXPECT_EQ(lines_of(read_text(folders.log_file())).size(), 6u);
    EXPECT_EQ(policy_lines(folders),
              (std::vector<std::string>{"00:00:00 ассистент: политика " + first.string() + " — профилей 1",
                                        "00:00:00 ассистент: политика " + second.string() + " — профилей 2"}));
    AppState& state = *app_state(shell);
    ASSERT_EQ(state.assistant.policies.size(), 2u);
    EXPECT_EQ(state.assistant.policies[0].profiles[0].id, "corp");
    EXPECT_EQ(state.assistant.policies[1].profiles.size(), 2u);
    // The policies' profiles are merged into the settings: new ones go to the front.
    const Settings settings = state.assistant.settings.lock()->settings;
    ASSERT_EQ(settings.profiles.size(), 3u);
    EXPECT_EQ(settings.profiles[0].id, "b");
    EXPECT_EQ(settings.profiles[1].id, "a");
    EXPECT_EQ(settings.profiles[2].id, "corp");
    EXPECT_TRUE(settings.profiles[0].managed);
    EXPECT_EQ(settings.active, "b");
    EXPECT_EQ(settings.consents, (std::vector<std::string>{"a", "b"}));
}

// The reasons are the Russian ones of the JSON reader, with the place of a syntax error.
TEST(Setup, UnreadablePoliciesAreLoggedInRussianAndSkipped) {
    const std::pair<std::string, std::string> cases[] = {
        {" \n\t", "текст обрывается в строке 2, позиции 2"},
        {R"({"profiles":[{"id":"corp",]})", "ошибка синтаксиса в строке 1, позиции 27"},
        {R"({"profiles":[],"profiles":[]})", "ключ «profiles» повторяется"},
        {R"({"profiles":5})", "данные не того вида"},
    };
    for (const auto& [text, reason] : cases) {
        Folders folders;
        const fs::path file = *folders.resolver->machine / "ai-policy.json";
        write_text(file, text);
        FakeShell shell(folders.resolver, {"velkora"});
        ASSERT_TRUE(set_up(shell, missing_engines()));
        EXPECT_EQ(policy_lines(folders),
                  std::vector<std::string>{"00:00:00 ассистент: политика " + file.string() + " не читается: " + reason})
            << text;
        EXPECT_TRUE(app_state(shell)->assistant.policies.empty());
    }
}

TEST(Setup, APolicyOthersMayChangeIsLoggedAndSkipped) {
    Folders folders;
    const fs::path file = *folders.resolver->machine / "ai-policy.json";
    write_text(file, R"({"profiles":[{"id":"corp"}]})");
    fs::permissions(file, fs::perms(0666));
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(set_up(shell, missing_engines()));
    EXPECT_EQ(policy_lines(folders), std::vector<std::string>{"00:00:00 ассистент: политика " + file.string() +
                                                              " не читается: файл могут менять другие пользователи"});
    EXPECT_TRUE(app_state(shell)->assistant.policies.empty());
}

// A policy's line is written when the file is read, not once the engines have loaded: a short
// run that ends while the font set still loads has it in its log.
TEST(Setup, PolicyLinesAreWrittenBeforeTheEnginesHaveLoaded) {
    Folders folders;
    const fs::path file = *folders.resolver->machine / "ai-policy.json";
    write_text(file, R"({"profiles":[{"id":"corp"}]})");
    auto fonts_read = std::make_shared<Gate>();
    EngineLoaders loaders = missing_engines();
    loaders.load_fonts = [fonts_read](const auto&,
                                      const auto&) -> std::expected<std::shared_ptr<const FontSet>, AppError> {
        fonts_read->wait();
        return std::unexpected(AppError::of(ErrorKind::FontSetEmpty));
    };
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(setup_app(shell, loaders, kQuietLog));
    const std::vector<std::string> expected{"00:00:00 ассистент: политика " + file.string() + " — профилей 1"};
    // PDFium's line comes first, as soon as its load has failed; the font set still waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (policy_lines(folders) != expected && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(policy_lines(folders), expected);
    EXPECT_FALSE(app_state(shell)->engine_loads.settled());
    fonts_read->open();
    app_state(shell)->engine_loads.wait();
}

// A policy that is no file (a link to an endless device, a pipe without a writer, a socket, a
// folder) is named in the log and skipped at once; it is never waited on or read without end.
TEST(Setup, PoliciesThatAreNoFilesAreLoggedAndSkippedWithoutWaiting) {
    using Place = std::function<void(const fs::path&)>;
    const std::vector<std::pair<Place, Place>> cases = {
        {[](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {[](const fs::path& p) { fs::create_directory(p); }, leave_socket_node},
    };
    for (const auto& [resource_one, machine_one] : cases) {
        Folders folders;
        const fs::path first = *folders.resolver->resource / "ai-policy.json";
        const fs::path second = *folders.resolver->machine / "ai-policy.json";
        for (const fs::path& file : {first, second}) fs::create_directories(file.parent_path());
        resource_one(first);
        machine_one(second);
        FakeShell shell(folders.resolver, {"velkora"});
        ASSERT_TRUE(set_up(shell, missing_engines()));
        EXPECT_EQ(policy_lines(folders),
                  (std::vector<std::string>{
                      "00:00:00 ассистент: политика " + first.string() + " не читается: это не обычный файл",
                      "00:00:00 ассистент: политика " + second.string() + " не читается: это не обычный файл"}));
        EXPECT_TRUE(app_state(shell)->assistant.policies.empty());
    }
}

TEST(Setup, FallBackFoldersAreTwoFoldersInTheTemporaryFolder) {
    TempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    Folders folders;
    folders.resolver->config.reset();
    folders.resolver->data.reset();
    folders.resolver->log.reset();
    FakeShell shell(folders.resolver, {"velkora"});
    ASSERT_TRUE(set_up(shell, missing_engines()));
    AppState& state = *app_state(shell);
    EXPECT_EQ(state.config_dir, tmp.path() / "velkora-config");
    EXPECT_EQ(state.assistant.data_dir, tmp.path() / "velkora-data");
    EXPECT_FALSE(state.documents.log_sink->has_file());
}

// The folders of a normal run come from the XDG variables, else from HOME; with neither, each
// per-user folder answers NoHomeFolder and setup falls back to the temporary folder.
TEST(Setup, TheXdgResolverWithoutAHomeNamesWhatIsMissing) {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    const XdgPathResolver paths;
    EXPECT_EQ(paths.config_folder().value(), fs::path("/home/u/.config/ru.tolvane.velkora"));
    EXPECT_EQ(paths.log_folder().value(), fs::path("/home/u/.local/share/ru.tolvane.velkora/logs"));
    EXPECT_EQ(paths.resource_folder().value(), executable_folder().value());

    ScopedEnv no_home("HOME", std::nullopt);
    for (const auto& folder : {paths.log_folder(), paths.config_folder(), paths.data_folder()}) {
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error().kind(), ErrorKind::NoHomeFolder);
        EXPECT_EQ(folder.error(), "не найдена домашняя папка: не заданы ни XDG_CONFIG_HOME/XDG_DATA_HOME, ни HOME");
    }
    EXPECT_EQ(config_folder_or_fallback(paths), temporary_folder() / "velkora-config");
}

TEST(Setup, AMenuThatCannotBeBuiltStopsSetup) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    shell.fail_menu(AppError::of(ErrorKind::MenuNoWindow));
    auto result = setup_app(shell, missing_engines(), kQuietLog);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::MenuNoWindow);
    EXPECT_EQ(result.error(), "меню: окна нет");
    EXPECT_EQ(app_state(shell), nullptr);
}

// A held recognition load does not start for commands that need no engine; the first read of
// the recognition outcome lets it go and waits for it, and the lines keep their order.
TEST(Setup, AHeldRecognitionLoadStartsWhenTheEngineIsWanted) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    auto searches = std::make_shared<std::atomic<int>>(0);
    EngineLoaders loaders = present_engines();
    loaders.find_ocr_models = [searches, find = loaders.find_ocr_models](const auto& resources) {
        ++*searches;
        return find(resources);
    };
    loaders.recognition_hold = std::make_shared<RecognitionHold>(std::chrono::hours(1));
    ASSERT_TRUE(setup_app(shell, loaders, kQuietLog));
    AppState& state = *app_state(shell);
    CommandDispatcher dispatcher(shell);
    auto ask = [&dispatcher](std::string_view name) { return answer_of(dispatcher, name).get(); };

    EXPECT_EQ(ask("app_version").value(), Json("0.9.2"));
    EXPECT_TRUE(ask("document_tabs").has_value());
    EXPECT_EQ(*searches, 0);
    EXPECT_FALSE(state.work.ocr_engine.ready());

    const CommandResult env = ask("selftest_env");
    ASSERT_TRUE(env) << env.error().text();
    EXPECT_TRUE((*env)["ocr"].is_null());
    EXPECT_EQ((*env)["layout"], true);
    EXPECT_EQ(*searches, 2);  // recognition's and layout's
    state.engine_loads.wait();
    EXPECT_EQ(lines_of(read_text(folders.log_file())), every_engine_loaded(folders));
    dispatcher.wait_idle();
}

// Whether fonts are unavailable is known once the loader has read its first usable face, while
// the rest of the set is still loading; the set and its line come when the load ends.
TEST(Setup, FontsAreKnownToLoadBeforeTheSetHasLoaded) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    auto rest_read = std::make_shared<Gate>();
    EngineLoaders loaders = present_engines();
    loaders.load_fonts =
        [rest_read](const auto&,
                    const std::function<void()>& usable) -> std::expected<std::shared_ptr<const FontSet>, AppError> {
        usable();
        rest_read->wait();
        return std::make_shared<const FontSet>(FontSet{std::vector<FontFace>(3)});
    };
    ASSERT_TRUE(setup_app(shell, loaders, kQuietLog));
    AppState& state = *app_state(shell);
    EXPECT_FALSE(state.documents.fonts_error.get().has_value());
    EXPECT_FALSE(state.documents.font_set.ready());

    rest_read->open();
    ASSERT_NE(state.documents.font_set.get(), nullptr);
    EXPECT_EQ(state.documents.font_set->faces.size(), 3u);
    state.engine_loads.wait();
    EXPECT_EQ(lines_of(read_text(folders.log_file())).back(), "00:00:00 шрифты: набор загружен, начертаний 3");
}

// A hold nobody lets go ends at its longest.
TEST(Setup, ARecognitionHoldEndsAtItsLongest) {
    const auto started = std::chrono::steady_clock::now();
    const RecognitionHold hold(std::chrono::milliseconds(20));
    hold.wait();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(20));
}

// PDFium binds on a thread of its own: a command that needs no engine answers while it binds, one
// that reads PDFium waits for it, and every line written meanwhile follows PDFium's.
TEST(Setup, PdfiumBindsBesideTheFirstCommandsAndItsLineKeepsItsPlace) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    auto bind = std::make_shared<Gate>();
    EngineLoaders loaders = present_engines();
    loaders.load_pdfium = [bind, real = loaders.load_pdfium](
                              const EngineLoaders::Folder& folder) -> std::expected<PdfiumEngine, AppError> {
        bind->wait();
        return real(folder);
    };
    ASSERT_TRUE(setup_app(shell, loaders, kQuietLog));
    AppState& state = *app_state(shell);
    CommandDispatcher dispatcher(shell);

    EXPECT_EQ(answer_of(dispatcher, "app_version").get().value(), Json("0.9.2"));
    auto environment = answer_of(dispatcher, "selftest_env");
    EXPECT_EQ(environment.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(lines_of(read_text(folders.log_file())),
              std::vector<std::string>{start_line(*folders.resolver->resource)});

    bind->open();
    const CommandResult env = environment.get();
    ASSERT_TRUE(env) << env.error().text();
    EXPECT_TRUE((*env)["pdfium"].is_null());
    state.engine_loads.wait();
    EXPECT_EQ(lines_of(read_text(folders.log_file())), every_engine_loaded(folders));
    dispatcher.wait_idle();
}

// The recognition engine loads while the first commands are answered: one that needs no engine
// answers at once, one that needs recognition waits for that load alone; the lines keep the
// order of one load after another although the fonts were ready first.
TEST(Setup, CommandsWaitOnlyForTheEngineTheyNeed) {
    Folders folders;
    FakeShell shell(folders.resolver, {"velkora"});
    auto opened = std::make_shared<Gate>();
    EngineLoaders loaders = present_engines();
    loaders.build_ocr = [opened](const OcrModelPaths&) -> std::expected<std::shared_ptr<const OcrEngine>, AppError> {
        opened->wait();
        return std::make_shared<const OcrEngine>();
    };
    ASSERT_TRUE(setup_app(shell, loaders, kQuietLog));
    AppState& state = *app_state(shell);
    CommandDispatcher dispatcher(shell);
    auto ask = [&dispatcher](std::string_view name) { return answer_of(dispatcher, name); };

    EXPECT_EQ(ask("app_version").get().value(), Json("0.9.2"));
    auto environment = ask("selftest_env");
    EXPECT_FALSE(state.engine_loads.settled());
    EXPECT_FALSE(state.work.ocr_engine.ready());
    state.engine_loads.wait_for_pdfium();
    EXPECT_EQ(lines_of(read_text(folders.log_file())).size(), 2u);  // the start line and PDFium's

    opened->open();
    const CommandResult env = environment.get();
    ASSERT_TRUE(env) << env.error().text();
    EXPECT_TRUE((*env)["ocr"].is_null());
    EXPECT_EQ((*env)["layout"], true);
    EXPECT_TRUE((*env)["fonts"].is_null());
    state.engine_loads.wait();
    EXPECT_EQ(lines_of(read_text(folders.log_file())), every_engine_loaded(folders));
    dispatcher.wait_idle();
}
