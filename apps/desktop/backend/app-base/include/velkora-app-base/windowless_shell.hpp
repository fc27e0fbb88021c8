#pragma once
// The shell of velkora-cmd: the application core without a window. Events go to a listener
// (velkora-cmd prints them as lines), a print dialog answers the choice it was given, the exit
// code asked for is kept; the rest of what the core asks of a window (its title and theme, the
// menu, opening an address or a program) is taken and done as far as a program without a window
// can: nothing is shown, and the call succeeds. Thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velkora-app-base/shell.hpp"

namespace velkora {

class WindowlessShell : public Shell {
public:
    struct Event {
        std::string name;
        Json payload;
    };
    using EventListener = std::function<void(const Event&)>;

    WindowlessShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv);

    const PathResolver& paths() const override { return *paths_; }
    std::vector<std::string> process_arguments() const override;
    // Hands the event to the listener, on the emitting thread.
    void emit(std::string_view name, Json payload) override;
    void set_window_title(std::string) override {}
    void set_window_theme(WindowTheme) override {}
    // Every check item bound to a mark that nothing shows.
    std::expected<std::vector<MenuCheckBinding>, AppError> install_menu(const MenuBar& bar) override;
    // Without a menu on screen nothing is ever clicked.
    void set_menu_listener(MenuListener) override {}
    std::expected<void, AppError> open_uri(const std::string& uri) override;
    std::expected<void, std::error_code> launch_program(const std::filesystem::path& program) override;
    void request_exit(int code) override;
    // Answers with the choice of answer_print_dialog on the calling thread.
    void show_print_dialog(PrintDialogRequest request, PrintDialogDone done) override;

    // Called with every event, on the emitting thread.
    void set_event_listener(EventListener listener);
    // What every print dialog from now on answers: a choice, or none as for a cancelled dialog
    // (also before the first call).
    void answer_print_dialog(std::optional<PrintChoice> choice);
    // The code of the last request_exit, none before one.
    std::optional<int> exit_code() const;

private:
    std::shared_ptr<const PathResolver> paths_;
    std::vector<std::string> argv_;
    mutable std::mutex lock_;
    EventListener event_listener_;
    std::optional<int> exit_code_;
    std::optional<PrintChoice> print_choice_;
};

}  // namespace velkora
