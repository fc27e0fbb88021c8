/*
 * Serves as a shell where there is no window: opening an address or program reports success and
 * does nothing, an exit request is only stored, events go to a listener, and print dialogs get an
 * answer set beforehand. The listener, exit code and print answer share one mutex, and callbacks
 * run after it is released.
 */
#include "velkora-app-base/windowless_shell.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

// A check mark of a menu that is not on screen.
class UnshownCheck final : public MenuCheckHandle {
public:
    void set_checked(bool) override {}
};

// Walks submenus to any depth, so a nested check item gets a binding too, in menu order.
void bind_checks(const std::vector<MenuEntry>& entries, std::vector<MenuCheckBinding>& out) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Check) out.push_back({e.id, std::make_shared<UnshownCheck>()});
        if (e.kind == MenuEntry::Kind::Submenu) bind_checks(e.entries, out);
    }
}

}  // namespace

WindowlessShell::WindowlessShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv)
    : paths_(std::move(paths)), argv_(std::move(argv)) {}

std::vector<std::string> WindowlessShell::process_arguments() const { return argv_; }

void WindowlessShell::emit(std::string_view name, Json payload) {
    EventListener listener;
    {
        // The listener is copied out so that it runs without the lock and can itself call methods
        // that take it, such as request_exit.
        std::lock_guard guard(lock_);
        listener = event_listener_;
    }
    if (listener) listener(Event{std::string(name), std::move(payload)});
}

std::expected<std::vector<MenuCheckBinding>, AppError> WindowlessShell::install_menu(const MenuBar& bar) {
    std::vector<MenuCheckBinding> bindings;
    bind_checks(bar.submenus, bindings);
    return bindings;
}

std::expected<void, AppError> WindowlessShell::open_uri(const std::string&) { return {}; }

std::expected<void, std::error_code> WindowlessShell::launch_program(const fs::path&) { return {}; }

// Nothing stops here; a later request overwrites the earlier code.
void WindowlessShell::request_exit(int code) {
    std::lock_guard guard(lock_);
    exit_code_ = code;
}

void WindowlessShell::show_print_dialog(PrintDialogRequest, PrintDialogDone done) {
    std::optional<PrintChoice> choice;
    {
        std::lock_guard guard(lock_);
        choice = print_choice_;
    }
    // Runs before this method returns. The stored answer is copied, not used up, so it also
    // answers later dialogs; with none set, done gets an empty optional.
    done(std::move(choice));
}

void WindowlessShell::set_event_listener(EventListener listener) {
    std::lock_guard guard(lock_);
    event_listener_ = std::move(listener);
}

void WindowlessShell::answer_print_dialog(std::optional<PrintChoice> choice) {
    std::lock_guard guard(lock_);
    print_choice_ = std::move(choice);
}

std::optional<int> WindowlessShell::exit_code() const {
    std::lock_guard guard(lock_);
    return exit_code_;
}

}  // namespace velkora
