/*
 * Records each request under its own mutex, then either answers it here or hands it to
 * WindowlessShell, which calls the listener or the print callback. Tests arm a failure, drive the
 * core, and read copies of what was recorded. An armed failure is used up by the next matching
 * call, and that call records nothing. The fixed path resolver supplies folders without looking at
 * the machine.
 */
#pragma once
// The shell of the tests: velkora-cmd's shell without a window that also records what the core
// asks of it (events, title, theme, the menu and its check marks, addresses and programs opened,
// print dialogs), clicks its menu, and fails the next menu, address or program when told to.
// Thread-safe.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-app-base/windowless_shell.hpp"

namespace velkora {

// A path resolver with fixed answers; a folder left empty answers FolderNotSet.
struct FixedPathResolver final : PathResolver {
    std::optional<std::filesystem::path> resource, log, config, data, machine;

    std::expected<std::filesystem::path, AppError> resource_folder() const override { return fixed(resource); }
    std::expected<std::filesystem::path, AppError> log_folder() const override { return fixed(log); }
    std::expected<std::filesystem::path, AppError> config_folder() const override { return fixed(config); }
    std::expected<std::filesystem::path, AppError> data_folder() const override { return fixed(data); }
    // Has no error to report: an unset folder comes back as an empty optional, not as
    // FolderNotSet.
    std::optional<std::filesystem::path> machine_folder() const override { return machine; }

private:
    static std::expected<std::filesystem::path, AppError> fixed(const std::optional<std::filesystem::path>& folder) {
        if (folder) return *folder;
        return std::unexpected(AppError::of(ErrorKind::FolderNotSet));
    }
};

class FakeShell final : public WindowlessShell {
public:
    using WindowlessShell::WindowlessShell;

    void emit(std::string_view name, Json payload) override {
        {
            std::lock_guard guard(lock_);
            // The payload is copied here because the original is moved on to the base class below.
            events_.push_back(Event{std::string(name), payload});
        }
        // Called after the guard's scope ends: a listener that reads events() would otherwise lock
        // the same std::mutex twice on one thread.
        WindowlessShell::emit(name, std::move(payload));
    }
    void set_window_title(std::string title) override {
        std::lock_guard guard(lock_);
        title_ = std::move(title);
    }
    void set_window_theme(WindowTheme theme) override {
        std::lock_guard guard(lock_);
        theme_ = theme;
    }
    std::expected<std::vector<MenuCheckBinding>, AppError> install_menu(const MenuBar& bar) override {
        std::lock_guard guard(lock_);
        // A failure returns before anything changes, so the earlier menu and its check marks stay
        // in place.
        if (auto error = take(menu_error_)) return std::unexpected(std::move(*error));
        // The copy keeps installed_menu() independent of the lifetime of the caller's bar.
        menu_ = std::make_unique<MenuBar>(bar);
        // Without this, check_marks() would still list items of the previous menu. Handles given
        // out for them stay usable through their shared pointers but no longer show up there.
        checks_.clear();
        std::vector<MenuCheckBinding> bindings;
        bind_checks(menu_->submenus, bindings);
        return bindings;
    }
    void set_menu_listener(MenuListener listener) override {
        std::lock_guard guard(lock_);
        menu_listener_ = std::move(listener);
    }
    std::expected<void, AppError> open_uri(const std::string& uri) override {
        std::lock_guard guard(lock_);
        // A failed address is not added to opened_uris_, so that list holds successful calls only.
        if (auto cause = take(uri_error_)) return std::unexpected(AppError::of(ErrorKind::BrowserNotOpened, *cause));
        opened_uris_.push_back(uri);
        return {};
    }
    std::expected<void, std::error_code> launch_program(const std::filesystem::path& program) override {
        std::lock_guard guard(lock_);
        if (const auto error = take(launch_error_)) return std::unexpected(*error);
        launched_.push_back(program);
        return {};
    }
    void show_print_dialog(PrintDialogRequest request, PrintDialogDone done) override {
        {
            std::lock_guard guard(lock_);
            print_requests_.push_back(request);
        }
        // The answer comes from the base class, as set with answer_print_dialog. The lock is free
        // by then, so done may call print_requests().
        WindowlessShell::show_print_dialog(std::move(request), std::move(done));
    }

    // Makes the next install_menu fail with `error`, the next open_uri with BrowserNotOpened and
    // `cause`, the next launch_program with `error`.
    void fail_menu(AppError error) {
        std::lock_guard guard(lock_);
        menu_error_ = std::move(error);
    }
    void fail_open_uri(std::string cause) {
        std::lock_guard guard(lock_);
        uri_error_ = std::move(cause);
    }
    void fail_launch(std::error_code error) {
        std::lock_guard guard(lock_);
        // Having a value is what counts: even an error code of 0 makes the next launch fail.
        launch_error_ = error;
    }
    // A click on the item `id` of the installed menu.
    void click_menu(std::string_view id) {
        // The listener is copied and called without the lock, since handling a click may well set
        // a title or install a menu on this same shell. The id is passed on without checking that
        // the menu has such an item.
        MenuListener listener;
        {
            std::lock_guard guard(lock_);
            listener = menu_listener_;
        }
        if (listener) listener(id);
    }

    std::vector<Event> events() const { return locked(events_); }
    std::vector<std::string> opened_uris() const { return locked(opened_uris_); }
    std::vector<std::filesystem::path> launched_programs() const { return locked(launched_); }
    std::vector<PrintDialogRequest> print_requests() const { return locked(print_requests_); }
    std::string window_title() const { return locked(title_); }
    std::optional<WindowTheme> window_theme() const { return locked(theme_); }
    // The pointer is null before the first successful install_menu, and the next successful one
    // destroys the menu it points to.
    const MenuBar* installed_menu() const {
        std::lock_guard guard(lock_);
        return menu_.get();
    }
    // The check mark of every check item of the installed menu, by id.
    std::map<std::string, bool> check_marks() const {
        std::lock_guard guard(lock_);
        std::map<std::string, bool> marks;
        // Reads the live items, so a set_checked made through a binding shows up here.
        for (const auto& [id, item] : checks_) marks[id] = item->checked();
        return marks;
    }

private:
    class CheckItem final : public MenuCheckHandle {
    public:
        explicit CheckItem(bool checked) : checked_(checked) {}
        void set_checked(bool checked) override { checked_ = checked; }
        bool checked() const { return checked_; }

    private:
        // Atomic because set_checked is called through a handle, without the shell's lock_.
        std::atomic<bool> checked_;
    };

    template <class Error>
    static std::optional<Error> take(std::optional<Error>& slot) {
        // Empties the slot while returning its content, so a failure happens once: after fail_menu
        // the first install_menu returns the error and the second succeeds. Callers hold lock_.
        return std::exchange(slot, std::nullopt);
    }
    template <class Value>
    Value locked(const Value& value) const {
        std::lock_guard guard(lock_);
        // The copy is made before the guard is released, so the caller gets a snapshot that later
        // calls don't change.
        return value;
    }
    // Called with lock_ held.
    void bind_checks(const std::vector<MenuEntry>& entries, std::vector<MenuCheckBinding>& out) {
        for (const MenuEntry& e : entries) {
            if (e.kind == MenuEntry::Kind::Check) {
                auto item = std::make_shared<CheckItem>(e.checked);
                // The map and the binding share one item, which is how check_marks() sees changes.
                // If two entries have the same id, both get bindings but the map keeps the later
                // one.
                checks_[e.id] = item;
                out.push_back({e.id, item});
            }
            if (e.kind == MenuEntry::Kind::Submenu) bind_checks(e.entries, out);
        }
    }

    // Separate from the base class's mutex and not recursive, so no method here may call another
    // locking one while holding it. Mutable so that const readers can lock it.
    mutable std::mutex lock_;
    MenuListener menu_listener_;
    std::vector<Event> events_;
    std::vector<std::string> opened_uris_;
    std::vector<std::filesystem::path> launched_;
    std::string title_;
    std::optional<WindowTheme> theme_;
    std::unique_ptr<MenuBar> menu_;
    std::map<std::string, std::shared_ptr<CheckItem>> checks_;
    // These three slots are empty unless a failure is armed; arming again before the call replaces
    // the earlier error.
    std::optional<AppError> menu_error_;
    std::optional<std::string> uri_error_;
    std::optional<std::error_code> launch_error_;
    std::vector<PrintDialogRequest> print_requests_;
};

}  // namespace velkora
