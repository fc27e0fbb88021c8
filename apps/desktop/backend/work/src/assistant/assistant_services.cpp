/*
 * Bundles the assistant's folder, account, settings and key store with the caller's configuration
 * and log for the platform code.
 */
#include "velkora-work/assistant/assistant_services.hpp"

namespace velkora {

platform::PlatformServices platform_services(AssistantServices& assistant, const platform::PlatformConfig& config,
                                             LogSink& log) {
    return platform::PlatformServices{
        config, assistant.config_dir, assistant.account, assistant.settings, *assistant.keys, log};
}

}  // namespace velkora
