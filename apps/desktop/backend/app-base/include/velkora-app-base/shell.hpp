#pragma once
// The desktop shell as the application core sees it.
//
// The shell owns the window, the web view, the native menu and the event loop. The core never
// includes a toolkit header: it reaches all of that through this interface. Two implementations
// exist: the GTK/WebKitGTK shell of the `velkora` executable, and WindowlessShell
// (windowless_shell.hpp) for `velkora-cmd`, which the tests extend (app-base/tests/fake_shell.hpp).
//
// Threading. Every member may be called from any thread: the main thread (setup, synchronous
// commands, menu clicks) and worker threads (asynchronous commands, background workers). A shell
// whose toolkit is single-threaded posts the work to its main thread and returns at once; it never
// makes the calling thread wait for the main thread, so a worker may call it while holding any
// lock of the application state. Consequently a call's effect (an event reaching the page, a
// title change, a check mark) may become visible after the call returns, but calls from one
// thread take effect in the order they were made.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/app_paths.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/menu_bar.hpp"
#include "velkora-app-base/print_dialog.hpp"

namespace velkora {

// The theme of the main window; System follows the desktop's setting.
enum class WindowTheme { System, Light, Dark };

// Called with the id of every clicked menu item that has one, on the shell's main thread.
using MenuListener = std::function<void(std::string_view id)>;

class Shell {
public:
    virtual ~Shell() = default;

    // Where the application's folders are.
    virtual const PathResolver& paths() const = 0;

    // The process's command line as the system gave it (bytes, normally UTF-8), element 0 being
    // the program's own path. Read afresh by every caller; the same for the whole run.
    virtual std::vector<std::string> process_arguments() const = 0;

    // Sends the event `name` with `payload` to the page of every web view. Never fails towards
    // the caller; an event that cannot be delivered is dropped.
    virtual void emit(std::string_view name, Json payload) = 0;

    // Sets the title of the main window; nothing when there is no main window.
    virtual void set_window_title(std::string title) = 0;

    // Sets the theme of the main window; failures are ignored.
    virtual void set_window_theme(WindowTheme theme) = 0;

    // Builds the bar as native menus and installs it as the application menu, replacing an
    // earlier one. Answers every check item with its id, in bar order, or the shell's error when
    // it cannot install the menu (MenuNoWindow without a main window; nothing is installed then).
    // Called once, by setup, on the main thread.
    virtual std::expected<std::vector<MenuCheckBinding>, AppError> install_menu(const MenuBar& bar) = 0;

    // Registers the listener that receives every menu click from now on (replacing an earlier
    // one). Called once, by setup, right after install_menu.
    virtual void set_menu_listener(MenuListener listener) = 0;

    // Opens a link in the user's default browser without waiting for it. The link is handed to
    // the desktop's launcher as one argument, never through a shell. Error: BrowserNotOpened with
    // the launcher's text.
    virtual std::expected<void, AppError> open_uri(const std::string& uri) = 0;

    // Starts `program` as a new, independent process with no arguments, without waiting for it.
    // Error: the system's error code.
    virtual std::expected<void, std::error_code> launch_program(const std::filesystem::path& program) = 0;

    // Shows the system's print dialog for the document of `request`, modal over the main window,
    // and returns at once. `done` is called once, on the main thread: with the user's choice, or
    // none when the dialog was cancelled or could not be shown.
    virtual void show_print_dialog(PrintDialogRequest request, PrintDialogDone done) = 0;

    // Asks the shell to end the application with `code`: the event loop ends, the windows close
    // and the process exits with that code. Returns at once.
    virtual void request_exit(int code) = 0;

    // The shell's managed state: the one application state that setup hands over, reachable by
    // every command and handler from then on (app_state(shell), velkora-app/app_state.hpp); the shell
    // does not look inside. Set once, on the main thread; read from any thread.
    void manage_state(std::shared_ptr<void> state);
    std::shared_ptr<void> managed_state() const;

private:
    mutable std::mutex state_lock_;
    std::shared_ptr<void> state_;
};

}  // namespace velkora
