#pragma once
// The maker's AI platform as the assistant uses it: what the platform profile needs of the
// application (PlatformServices), the preparation of that profile before a chat request, the
// stored choice of the platform's model, and the wording of the platform's errors.
//
// The platform's token goes to the platform's own address only: every profile that carries it
// has its address replaced by the configured platform base, which is https.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/client.hpp"
#include "velkora-ai/error.hpp"
#include "velkora-ai/key_store.hpp"
#include "velkora-ai/profile.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-work/assistant/settings_file.hpp"
#include "velkora-work/platform/config.hpp"

namespace velkora::platform {

// Whole seconds since 1970 (0 before it); tests give a clock of their own.
using UnixClock = std::function<std::int64_t()>;
std::int64_t system_unix_seconds();

// The stored tokens of the platform account: the key store entry "tokens" of the service
// "ru.tolvane.velkora.account". Reached only through the account lock (the Guarded holding it),
// which is never held across a request.
struct AccountStore {
    std::shared_ptr<ai::KeyStore> keys;
};

// What the platform's AI and account use of the application. Made for one call from the state
// and the command services, and kept no longer than they live.
struct PlatformServices {
    const PlatformConfig& config;
    const std::filesystem::path& config_dir;
    Guarded<AccountStore>& account;
    Guarded<AiSettingsState>& ai_settings;
    ai::KeyStore& ai_keys;
    LogSink& log;
    UnixClock now = system_unix_seconds;
};

// The assistant client's options for requests to the platform (the test roots of the config).
ai::ClientOptions platform_client_options(const PlatformConfig& config);

// The platform's error as the user reads it, with the remedy the interface may offer:
// "retry", "support", "topup", "login" or "model".
struct PlatformAiMessage {
    std::string message;
    std::optional<std::string> hint;

    friend bool operator==(const PlatformAiMessage&, const PlatformAiMessage&) = default;
};

// A failed request of a profile worded for the user. A connection failure of the platform
// profile, the first-token time-out and every API error code are the platform's; every other
// error keeps format_ai_error's text and has no hint. Pure.
PlatformAiMessage platform_ai_error_message(const ai::AiError& error, bool platform);

// The platform's model for a profile: its pinned model while the list offers it, else the first
// default model, else the first. The list must not be empty.
const ai::PlatformModel& choose_platform_model(const ai::Profile& profile,
                                               const std::vector<ai::PlatformModel>& models);

// The model's id, limits and abilities written into the profile.
void apply_platform_model(ai::Profile& profile, const ai::PlatformModel& model);

// Where a platform profile's requests go: its own address, as an administrator's policy may give
// it, else (blank, or the default address of a profile that names none) the configured platform
// base. The account's token goes only to an https
// address of the platform's shape: else PlatformAddressRefused.
std::expected<std::string, AppError> platform_address(const PlatformConfig& config, const ai::Profile& profile);

// The profile with its platform address (platform_address) and the account's access token as its
// key. Errors: PlatformAddressRefused, the sign-in's text.
std::expected<ai::Profile, AppError> with_platform_session(const PlatformServices& services, ai::Profile profile);

// The profile ready for a chat request of the platform: its platform address, the
// account's access token as its key, the platform's model chosen (and stored, when it changed)
// and the headers "X-Velkora-Version" and "X-Velkora-Install" after its own. Blocks until the
// platform has answered; never run it on the window thread. Errors: the sign-in's text, the
// platform's empty model list, or the worded failure of the model list when the profile has no
// model of its own.
std::expected<ai::Profile, AppError> prepare_platform_profile(const PlatformServices& services, ai::Profile profile);

// Writes the model into the stored profile with that id (a pin the model no longer matches is
// dropped) and saves the settings when something changed; a failed save keeps the change in
// memory. No stored profile with the id: nothing happens.
void store_platform_model(const PlatformServices& services, std::string_view profile_id,
                          const ai::PlatformModel& model);

}  // namespace velkora::platform
