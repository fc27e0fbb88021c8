#pragma once
// The Shell of the `velkora` executable over GTK 3 and WebKitGTK.
//
// Every member of the Shell interface may be called from any thread; toolkit work is posted to
// the main thread (post_to_main) and the caller never waits for it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velkora-app-base/shell.hpp"
#include "velkora-app/recognition_hold.hpp"

namespace velkora::shell {

class DesktopTheme;
class MainWindow;

class GtkShell final : public Shell {
public:
    GtkShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv);
    ~GtkShell() override;

    const PathResolver& paths() const override { return *paths_; }
    std::vector<std::string> process_arguments() const override { return argv_; }
    void emit(std::string_view name, Json payload) override;
    void set_window_title(std::string title) override;
    void set_window_theme(WindowTheme theme) override;
    std::expected<std::vector<MenuCheckBinding>, AppError> install_menu(const MenuBar& bar) override;
    void set_menu_listener(MenuListener listener) override;
    std::expected<void, AppError> open_uri(const std::string& uri) override;
    std::expected<void, std::error_code> launch_program(const std::filesystem::path& program) override;
    void request_exit(int code) override;
    void show_print_dialog(PrintDialogRequest request, PrintDialogDone done) override;

    // The hold on the recognition models' load at start; from any thread.
    RecognitionHold& recognition_hold() { return *recognition_hold_; }
    const std::shared_ptr<RecognitionHold>& shared_recognition_hold() { return recognition_hold_; }

    // Main thread only, from here on.

    // The window whose page receives the events; null once it is destroyed.
    void attach_window(MainWindow* window) { window_ = window; }
    MainWindow* window() const { return window_; }
    // Hands a menu click to the listener.
    void menu_clicked(std::string_view id);
    // Ends the event loop with the code requested earlier, or 0.
    void quit_loop();
    int exit_code() const { return exit_code_.value_or(0); }

private:
    // Sets the toolkit's dark preference, which the web view and its page follow, from the
    // chosen theme and, for "system", the desktop's.
    void apply_theme();

    std::shared_ptr<const PathResolver> paths_;
    std::vector<std::string> argv_;
    MainWindow* window_ = nullptr;
    std::mutex listener_lock_;
    MenuListener listener_;
    std::optional<int> exit_code_;
    bool quitting_ = false;
    // The theme chosen in the menu, and the desktop's preference that "system" follows.
    WindowTheme theme_ = WindowTheme::System;
    std::unique_ptr<DesktopTheme> desktop_theme_;
    std::shared_ptr<RecognitionHold> recognition_hold_ = std::make_shared<RecognitionHold>();
};

}  // namespace velkora::shell
