/*
 * Carries out the application's requests to the window and the desktop. Events, titles, themes,
 * exit and printing are queued with post_to_main, while menu installation, opening a URI and
 * launching a program run directly in the caller. Queued work looks at window_ when it runs, so
 * events and titles are dropped if there is no window by then.
 */
#include "gtk_shell.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "velkora-app-base/process.hpp"
#include "velkora-app/window/page_requests.hpp"

#include "desktop_theme.hpp"
#include "main_thread.hpp"
#include "main_window.hpp"
#include "print_dialog.hpp"

namespace velkora::shell {

GtkShell::GtkShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv)
    : paths_(std::move(paths)),
      argv_(std::move(argv)),
      // A desktop's change is followed under "system" and undone under a chosen theme.
      desktop_theme_(std::make_unique<DesktopTheme>([this] { apply_theme(); })) {}

GtkShell::~GtkShell() = default;

void GtkShell::emit(std::string_view name, Json payload) {
    // The script is built before posting, so the task carries finished text.
    post_to_main([this, script = window::event_script(name, payload)] {
        if (window_ != nullptr) window_->page().run_script(script);
    });
}

void GtkShell::set_window_title(std::string title) {
    post_to_main([this, title = std::move(title)] {
        if (window_ != nullptr) window_->set_title(title);
    });
}

void GtkShell::set_window_theme(WindowTheme theme) {
    post_to_main([this, theme] {
        theme_ = theme;
        apply_theme();
    });
}

// Runs on a theme request and on each desktop change. With Light chosen, a desktop switching to
// dark has the preference set back to false; an equal value ends in set_toolkit_preference without
// effect.
void GtkShell::apply_theme() {
    // The web view follows the toolkit's preference, so the page's dark colour-scheme query
    // changes with it.
    const bool dark = theme_ == WindowTheme::Dark    ? true
                      : theme_ == WindowTheme::Light ? false
                                                     : desktop_theme_->dark();
    desktop_theme_->set_toolkit_preference(dark);
}

std::expected<std::vector<MenuCheckBinding>, AppError> GtkShell::install_menu(const MenuBar& bar) {
    if (window_ == nullptr) return std::unexpected(AppError::of(ErrorKind::MenuNoWindow));
    return window_->install_menu(bar);
}

void GtkShell::set_menu_listener(MenuListener listener) {
    std::lock_guard guard(listener_lock_);
    listener_ = std::move(listener);
}

void GtkShell::menu_clicked(std::string_view id) {
    MenuListener listener;
    {
        std::lock_guard guard(listener_lock_);
        // Copied under the lock and called outside it, so a listener may replace itself through
        // set_menu_listener.
        listener = listener_;
    }
    if (listener) listener(id);
}

std::expected<void, AppError> GtkShell::open_uri(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    // The message is copied before g_clear_error frees it.
    const std::string cause = error != nullptr ? error->message : "неизвестная ошибка";
    g_clear_error(&error);
    return std::unexpected(AppError::of(ErrorKind::BrowserNotOpened, cause));
}

std::expected<void, std::error_code> GtkShell::launch_program(const std::filesystem::path& program) {
    return spawn_detached({program.string()});
}

void GtkShell::request_exit(int code) {
    post_to_main([this, code] {
        // The first request wins: 3 followed by 0 ends with 3.
        if (!exit_code_) exit_code_ = code;
        quit_loop();
    });
}

void GtkShell::show_print_dialog(PrintDialogRequest request, PrintDialogDone done) {
    post_to_main([this, request = std::move(request), done = std::move(done)]() mutable {
        shell::show_print_dialog(window_ != nullptr ? window_->gtk_window() : nullptr, request, std::move(done));
    });
}

void GtkShell::quit_loop() {
    // Several exit requests may be queued; the flag lets gtk_main_quit run only once.
    if (quitting_) return;
    quitting_ = true;
    gtk_main_quit();
}

}  // namespace velkora::shell
