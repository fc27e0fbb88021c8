#pragma once
// A shell without a window: it records what the core asks of it. Used by the tests and by
// velkora-cmd. Thread-safe.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velkora-app-base/shell.hpp"

namespace velkora {

// A path resolver with fixed answers; a folder left empty answers FolderNotSet.
struct FixedPathResolver final : PathResolver {
    std::optional<std::filesystem::path> resource, log, config, data, machine;

    std::expected<std::filesystem::path, AppError> resource_folder() const override;
    std::expected<std::filesystem::path, AppError> log_folder() const override;
    std::expected<std::filesystem::path, AppError> config_folder() const override;
    std::expected<std::filesystem::path, AppError> data_folder() const override;
    std::optional<std::filesystem::path> machine_folder() const override { return machine; }
};

class FakeShell final : public Shell {
public:
    struct Event {
        std::string name;
        Json payload;
    };
    using EventListener = std::function<void(const Event&)>;

    FakeShell(std::shared_ptr<const PathResolver> paths, std::vector<std::string> argv);

    const PathResolver& paths() const override { return *paths_; }
    std::vector<std::string> process_arguments() const override;
    void emit(std::string_view name, Json payload) override;
    void set_window_title(std::string title) override;
    void set_window_theme(WindowTheme theme) override;
    std::expected<std::vector<MenuCheckBinding>, AppError> install_menu(const MenuBar& bar) override;
    void set_menu_listener(MenuListener listener) override;
    std::expected<void, AppError> open_uri(const std::string& uri) override;
    std::expected<void, std::error_code> launch_program(const std::filesystem::path& program) override;
    void request_exit(int code) override;
    // Answers with the scripted choice (answer_print_dialog) on the calling thread.
    void show_print_dialog(PrintDialogRequest request, PrintDialogDone done) override;

    // Called with every event, on the emitting thread, besides recording it.
    void set_event_listener(EventListener listener);
    // Makes the next install_menu fail with `error`, the next open_uri with BrowserNotOpened and
    // `cause`, the next launch_program with `error`.
    void fail_menu(AppError error);
    void fail_open_uri(std::string cause);
    void fail_launch(std::error_code error);
    // What every print dialog from now on answers: a choice, or none as for a cancelled dialog
    // (also before the first call).
    void answer_print_dialog(std::optional<PrintChoice> choice);
    // A click on the item `id` of the installed menu.
    void click_menu(std::string_view id);

    std::vector<Event> events() const;
    std::vector<std::string> opened_uris() const;
    std::vector<std::filesystem::path> launched_programs() const;
    std::optional<int> exit_code() const;
    std::vector<PrintDialogRequest> print_requests() const;
    std::string window_title() const;
    std::optional<WindowTheme> window_theme() const;
    const MenuBar* installed_menu() const;
    // The check mark of every check item of the installed menu, by id.
    std::map<std::string, bool> check_marks() const;

private:
    class CheckItem;

    std::shared_ptr<const PathResolver> paths_;
    std::vector<std::string> argv_;
    mutable std::mutex lock_;
    EventListener event_listener_;
    MenuListener menu_listener_;
    std::vector<Event> events_;
    std::vector<std::string> opened_uris_;
    std::vector<std::filesystem::path> launched_;
    std::optional<int> exit_code_;
    std::string title_;
    std::optional<WindowTheme> theme_;
    std::unique_ptr<MenuBar> menu_;
    std::map<std::string, std::shared_ptr<CheckItem>> checks_;
    std::optional<AppError> menu_error_;
    std::optional<std::string> uri_error_;
    std::optional<std::error_code> launch_error_;
    std::optional<PrintChoice> print_choice_;
    std::vector<PrintDialogRequest> print_requests_;
};

}  // namespace velkora
