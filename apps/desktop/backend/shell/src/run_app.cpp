#include "velkora-shell/run_app.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "velkora-ocr/engine.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/launch.hpp"
#include "velkora-app/configuration.hpp"
#include "velkora-app/setup.hpp"
#include "velkora-app/window_services.hpp"
#include "velkora-shell/secret_key_store.hpp"

#include "gtk_shell.hpp"
#include "interface_font.hpp"
#include "main_window.hpp"
#include "rendering.hpp"

namespace velkora::shell {
namespace {

// The configuration is built on a thread with a larger stack than the main thread's.
constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

[[noreturn]] void stop(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
    std::_Exit(kStartFailureExitCode);
}

struct ConfigurationJob {
    std::span<const EmbeddedFile> files;
    std::optional<std::expected<AppConfiguration, AppError>> result;
};

void* build_configuration(void* data) {
    auto* job = static_cast<ConfigurationJob*>(data);
    job->result = build_app_configuration(job->files);
    return nullptr;
}

AppConfiguration configuration_on_large_stack(std::span<const EmbeddedFile> files) {
    ConfigurationJob job{files, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kConfigurationStack);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, build_configuration, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        stop(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(error)));
    }
    pthread_join(thread, nullptr);
    if (!*job.result) stop(job.result->error().text());
    return std::move(**job.result);
}

struct Running {
    GtkShell& shell;
};

gboolean run_setup(gpointer data) {
    auto* running = static_cast<Running*>(data);
    RecognitionHold& hold = running->shell.recognition_hold();
    EngineLoaders loaders = default_engine_loaders();
    loaders.open_key_store = [] { return make_secret_key_store(); };
    loaders.open_account_store = [] { return make_account_key_store(); };
    loaders.recognition_hold = running->shell.shared_recognition_hold();
    if (auto done = setup_app(running->shell, loaders); !done) {
        stop(fmt::format("не удалось подготовить приложение: {}", done.error().text()));
    }
    // The file named on the command line opens while the web engine starts the page. The
    // recognition models wait for its first picture, unless it has pages to recognise, its open
    // fails or the interface's open has to wait for it.
    window::on_recognition_asked(running->shell, [&hold] { hold.release(); });
    LaunchOpen::Hooks hooks{.ended =
                                [&hold](bool opened) {
                                    if (!opened) hold.release();
                                },
                            .awaited = [&hold] { hold.release(); }};
    if (!start_launch_open(running->shell, std::move(hooks))) hold.release();
    return G_SOURCE_REMOVE;
}

}  // namespace

void run_app(int argc, char** argv, const WindowOptions& options) {
    set_memory_policy();
    ocr::keep_runtime_telemetry_off();
    // A closed standard error (a pipe whose reader went away) must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv, argv + argc);

    const AppConfiguration config = configuration_on_large_stack(options.ui_files);

    // The program's name for the desktop and the name it shows. The name is the identifier, which
    // names the desktop entry too: the desktop finds the entry, and with it the icon, from the
    // window's class on X11 and from its application id on Wayland.
    g_set_prgname(std::string(config.identity.identifier).c_str());
    g_set_application_name(std::string(config.window.title).c_str());
    {
        const ToolkitGlChoice gl;  // for the toolkit's start only
        if (!gtk_init_check(&argc, &argv)) stop("не удалось запустить приложение: нет дисплея");
    }
    // Fontconfig reads its configuration while the toolkit loads its theme; the page's style
    // sheet needs the interface's families before the page loads.
    start_interface_font_lookup();
    GtkShell shell(std::make_shared<XdgPathResolver>(), std::move(arguments));
    CommandDispatcher dispatcher(shell, UpdateConfig{}, options.commands);

    // The window exists and its page starts loading before the window is shown (the web
    // engine's processes start while it is drawn) and before the setup step; the step runs first
    // thing in the loop, before any message of the page can be handled.
    MainWindow window(config, options, shell, dispatcher);
    shell.attach_window(&window);
    window.page().load_entry_page();
    window.show();
    Running running{shell};
    g_idle_add_full(G_PRIORITY_HIGH, run_setup, &running, nullptr);

    gtk_main();

    // Scans are stopped first: their stop ends every wait on a scanner at once, kills scanimage
    // and removes unfinished page files. Threads of commands, other workers and page pictures
    // end with the process; nothing waits for them, and no destructor of the state runs under
    // their feet.
    window::end_run(shell);  // the lines written while PDFium binds wait for its line
    std::fflush(nullptr);
    std::_Exit(shell.exit_code());
}

}  // namespace velkora::shell
