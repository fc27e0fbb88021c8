/*
 * A shell without a desktop: it records what the application asks of it and plays back prepared
 * answers. Events, opened addresses, launched programs and print requests are kept under one mutex
 * and handed out as copies. The fail_ methods arm an error for the next matching call, while
 * click_menu and answer_print_dialog stand in for the user. Listeners and the print callback run
 * after the mutex is released, so they may call the shell again.
 */
#include "velkora-app-base/fake_shell.hpp"

#include <atomic>

namespace velkora {
namespace fs = std::filesystem;
namespace {

std::expected<fs::path, AppError> fixed(const std::optional<fs::path>& folder) {
    if (folder) return *folder;
    return std::unexpected(AppError::of(ErrorKind::FolderNotSet));
}

// Walks depth first, so entries come out in menu order. The pointers lead into the given tree,
// which must stay alive and unchanged while they are used.
void collect_checks(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Check) out.push_back(&e);
        if (e.kind == MenuEntry::Kind::Submenu) collect_checks(e.entries, out);
    }
}

// Empties the slot as it reads it, so an armed error strikes one call and the next one succeeds.
template <class Error>
std::optional<Error> take(std::optional<Error>& slot) {
    return std::exchange(slot, std::nullopt);
}

}  // namespace

std::expected<fs::path, AppError> FixedPathResolver::resource_folder() const { return fixed(resource); }
std::expected<fs::path, AppError> FixedPathResolver::log_folder() const { return fixed(log); }
std::expected<fs::path, AppError> FixedPathResolver::config_folder() const { return fixed(config); }
std::expected<fs::path, AppError> FixedPathResolver::data_folder() const { return fixed(data); }

// Shared by the shell and the holder of the binding. The mark is atomic because set_checked runs
// without the shell's mutex while check_marks may be reading it.
class FakeShell::CheckItem final : public MenuCheckHandle {
public:
    explicit CheckItem(bool checked) : checked_(checked) {}
    void set_checked(bool checked) override { checked_ = checked; }
    bool checked() const { return checked_; }

private:
    std::atomic<bool> checked_;
};

FakeShell::FakeShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv)
    : paths_(std::move(paths)), argv_(std::move(argv)) {}

std::vector<std::string> FakeShell::process_arguments() const { return argv_; }

void FakeShell::emit(std::string_view name, Json payload) {
    Event event{std::string(name), std::move(payload)};
    EventListener listener;
    {
        std::lock_guard guard(lock_);
        events_.push_back(event);
        // Copied under the lock so that a listener replaced meanwhile stays valid for this call.
        // The event is already recorded when the listener sees it.
        listener = event_listener_;
    }
    if (listener) listener(event);
}

void FakeShell::set_window_title(std::string title) {
    std::lock_guard guard(lock_);
    title_ = std::move(title);
}

void FakeShell::set_window_theme(WindowTheme theme) {
    std::lock_guard guard(lock_);
    theme_ = theme;
}

std::expected<std::vector<MenuCheckBinding>, AppError> FakeShell::install_menu(const MenuBar& bar) {
    std::lock_guard guard(lock_);
    // An armed error leaves the earlier menu and its check items in place.
    if (auto error = take(menu_error_)) return std::unexpected(std::move(*error));
    // The copy is made first because the entries collected below point into it, not into the
    // caller's bar.
    menu_ = std::make_unique<MenuBar>(bar);
    checks_.clear();
    std::vector<const MenuEntry*> entries;
    collect_checks(menu_->submenus, entries);
    std::vector<MenuCheckBinding> bindings;
    for (const MenuEntry* entry : entries) {
        auto item = std::make_shared<CheckItem>(entry->checked);
        // If two check entries share an id, both get a binding, but check_marks reports only the
        // later one.
        checks_[entry->id] = item;
        bindings.push_back({entry->id, item});
    }
    return bindings;
}

void FakeShell::set_menu_listener(MenuListener listener) {
    std::lock_guard guard(lock_);
    menu_listener_ = std::move(listener);
}

std::expected<void, AppError> FakeShell::open_uri(const std::string& uri) {
    std::lock_guard guard(lock_);
    // A failed call is not recorded among the opened addresses; launch_program does the same for
    // programs.
    if (auto cause = take(uri_error_)) return std::unexpected(AppError::of(ErrorKind::BrowserNotOpened, *cause));
    opened_uris_.push_back(uri);
    return {};
}

std::expected<void, std::error_code> FakeShell::launch_program(const fs::path& program) {
    std::lock_guard guard(lock_);
    if (const auto error = take(launch_error_)) return std::unexpected(*error);
    launched_.push_back(program);
    return {};
}

// Only notes the code, and a later request overwrites it; the process goes on.
void FakeShell::request_exit(int code) {
    std::lock_guard guard(lock_);
    exit_code_ = code;
}

void FakeShell::show_print_dialog(PrintDialogRequest request, PrintDialogDone done) {
    std::optional<PrintChoice> choice;
    {
        std::lock_guard guard(lock_);
        print_requests_.push_back(std::move(request));
        // The answer is copied, not taken, so it serves every later request until
        // answer_print_dialog changes it.
        choice = print_choice_;
    }
    // Called before show_print_dialog returns, on the caller's thread.
    done(std::move(choice));
}

void FakeShell::answer_print_dialog(std::optional<PrintChoice> choice) {
    std::lock_guard guard(lock_);
    print_choice_ = std::move(choice);
}

void FakeShell::set_event_listener(EventListener listener) {
    std::lock_guard guard(lock_);
    event_listener_ = std::move(listener);
}

void FakeShell::fail_menu(AppError error) {
    std::lock_guard guard(lock_);
    menu_error_ = std::move(error);
}

void FakeShell::fail_open_uri(std::string cause) {
    std::lock_guard guard(lock_);
    uri_error_ = std::move(cause);
}

void FakeShell::fail_launch(std::error_code error) {
    std::lock_guard guard(lock_);
    launch_error_ = error;
}

// Passes the id on without looking it up in the menu and leaves check marks as they are; a mark
// changes only through its handle.
void FakeShell::click_menu(std::string_view id) {
    MenuListener listener;
    {
        std::lock_guard guard(lock_);
        listener = menu_listener_;
    }
    if (listener) listener(id);
}

std::vector<FakeShell::Event> FakeShell::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

std::vector<std::string> FakeShell::opened_uris() const {
    std::lock_guard guard(lock_);
    return opened_uris_;
}

std::vector<fs::path> FakeShell::launched_programs() const {
    std::lock_guard guard(lock_);
    return launched_;
}

std::optional<int> FakeShell::exit_code() const {
    std::lock_guard guard(lock_);
    return exit_code_;
}

std::vector<PrintDialogRequest> FakeShell::print_requests() const {
    std::lock_guard guard(lock_);
    return print_requests_;
}

std::string FakeShell::window_title() const {
    std::lock_guard guard(lock_);
    return title_;
}

std::optional<WindowTheme> FakeShell::window_theme() const {
    std::lock_guard guard(lock_);
    return theme_;
}

// The lock covers only reading the pointer. It is null before the first successful install_menu,
// and the next successful one destroys the menu it leads to.
const MenuBar* FakeShell::installed_menu() const {
    std::lock_guard guard(lock_);
    return menu_.get();
}

// Reads the live items, so changes made through the handed-out handles show up here.
std::map<std::string, bool> FakeShell::check_marks() const {
    std::lock_guard guard(lock_);
    std::map<std::string, bool> marks;
    for (const auto& [id, item] : checks_) marks[id] = item->checked();
    return marks;
}

}  // namespace velkora
