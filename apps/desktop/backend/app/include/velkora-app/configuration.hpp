#pragma once
// The built-in configuration of the desktop application: the window, the content security
// policy, the updater settings, the shell services the page may use, and the user interface's
// files. Nothing of it is read from disk: it is built once at start-up, before the window exists,
// and only read afterwards (from any thread).

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/app_config.hpp"
#include "velkora-app/ui_files.hpp"

namespace velkora {

// The shell services of the page besides the commands (which need no grant). A request for a
// service that is not granted is refused by the shell.
enum class PageService {
    DialogOpen,      // the system's open dialog (files or a folder)
    DialogSave,      // the system's save dialog
    DialogMessage,   // a message box (also the page's alert)
    DialogConfirm,   // an OK/cancel question (also the page's confirm)
    ProcessRestart,  // start the program anew; ending the process is not granted
    UpdaterCheck,    // ask for an update (none on Linux)
};

// "dialog:open", "dialog:save", "dialog:message", "dialog:confirm", "process:restart",
// "updater:check".
std::string_view page_service_name(PageService service);

// Who the application is: names, version and identifier (its per-user folders are named after
// the identifier).
struct AppIdentity {
    std::string_view product_name = kProductName;
    std::string_view executable_name = kExecutableName;
    std::string_view version = kProductVersion;
    std::string_view identifier = kAppIdentifier;
    std::string_view package_name = kPackageName;
    std::string_view description = kPackageDescription;
    std::string_view authors;
};

struct AppConfiguration {
    AppIdentity identity;
    WindowConfig window = kMainWindow;
    // The icon files, relative to the resource folder, in this order.
    std::span<const std::string_view> icons = kIconFiles;
    std::string content_security_policy{kContentSecurityPolicy};
    // The updater's settings: {"endpoints": [address], "pubkey": text, "windows": {"installMode"}}.
    // On Linux the updater answers that no update is available and reads none of them.
    Json updater;
    std::vector<PageService> granted;
    UiFiles ui_files;

    bool grants(PageService service) const;
};

// Builds the configuration over a table of embedded files (the program's own is
// embedded_ui_files()). Error: the error of UiFiles::unpack.
std::expected<AppConfiguration, AppError> build_app_configuration(std::span<const EmbeddedFile> ui_files);

}  // namespace velkora
