/*
 * Builds the application's configuration: the updater's settings, the services the page may call
 * and the unpacked interface files. The updater's settings are JSON, while grants looks a service
 * up in the granted list.
 */
#include "velkora-app/configuration.hpp"

#include <algorithm>

#include "velkora-expected/try.hpp"

namespace velkora {
namespace {

Json updater_settings() {
    Json updater = Json::object();
    // An array with a single address, joined from the service base and the endpoint path.
    updater["endpoints"] = Json::array({std::string(kUpdateServiceBase) + std::string(kUpdaterEndpointPath)});
    // The public half of the update signing key; the Linux package updater checks with it too.
    updater["pubkey"] = std::string(kUpdatePublicKey);
    updater["windows"] = Json{{"installMode", "passive"}};
    return updater;
}

}  // namespace

std::string_view page_service_name(PageService service) {
    switch (service) {
        case PageService::DialogOpen: return "dialog:open";
        case PageService::DialogSave: return "dialog:save";
        case PageService::DialogMessage: return "dialog:message";
        case PageService::DialogConfirm: return "dialog:confirm";
        case PageService::ProcessRestart: return "process:restart";
        case PageService::UpdaterCheck: return "updater:check";
    }
    // Reached only by a value outside the enumerators; a new enumerator needs its case above, or
    // it is named "unknown" too.
    return "unknown";
}

bool AppConfiguration::grants(PageService service) const {
    return std::find(granted.begin(), granted.end(), service) != granted.end();
}

std::expected<AppConfiguration, AppError> build_app_configuration(std::span<const EmbeddedFile> ui_files) {
    // Unpacking is the one step that can fail, and its error is returned before anything is
    // configured.
    VELKORA_TRY(auto files, UiFiles::unpack(ui_files));
    AppConfiguration config;
    config.updater = updater_settings();
    config.granted = {PageService::DialogOpen,    PageService::DialogSave,     PageService::DialogMessage,
                      PageService::DialogConfirm, PageService::ProcessRestart, PageService::UpdaterCheck};
    config.ui_files = std::move(files);
    return config;
}

}  // namespace velkora
