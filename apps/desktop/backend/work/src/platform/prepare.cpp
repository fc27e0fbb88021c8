// The platform profile made ready for a chat request, and the stored choice of its model.

#include <algorithm>
#include <chrono>

#include "velkora-expected/try.hpp"
#include "velkora-text/text.hpp"
#include "velkora-app-base/app_config.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-work/platform/account_tokens.hpp"
#include "velkora-work/platform/config.hpp"
#include "velkora-work/platform/platform_ai.hpp"

namespace velkora::platform {

// A system clock set before 1970 gives a negative count, which is returned as 0, so the result is
// never negative.
std::int64_t system_unix_seconds() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// Without a `ca_file` in the configuration the options keep the client's defaults.
ai::ClientOptions platform_client_options(const PlatformConfig& config) {
    ai::ClientOptions options;
    if (config.ca_file) options.test_ca_file = config.ca_file->string();
    return options;
}

// A pinned model wins while its id is still in the list. Otherwise the first model marked as
// default is taken, and with no mark the first of the list. `models` must not be empty, since
// `front()` of an empty vector is undefined; prepare_platform_profile returns before calling this
// with an empty list. The result refers into `models` and must not outlive it.
const ai::PlatformModel& choose_platform_model(const ai::Profile& profile,
                                               const std::vector<ai::PlatformModel>& models) {
    if (profile.model_pinned) {
        const auto pinned = std::find_if(models.begin(), models.end(),
                                         [&](const ai::PlatformModel& m) { return m.id == profile.model; });
        if (pinned != models.end()) return *pinned;
    }
    const auto marked = std::find_if(models.begin(), models.end(),
                                     [](const ai::PlatformModel& m) { return m.is_default; });
    return marked != models.end() ? *marked : models.front();
}

void apply_platform_model(ai::Profile& profile, const ai::PlatformModel& model) {
    profile.model = model.id;
    // A limit the model doesn't state leaves the profile's earlier value in place, while vision
    // and tools are overwritten every time.
    if (model.context_window) profile.context_window = *model.context_window;
    if (model.max_output) profile.max_output_tokens = *model.max_output;
    profile.vision = model.vision;
    profile.tools = model.tools ? ai::ToolMode::Auto : ai::ToolMode::Off;
}

// Copies the choice into the stored profile with the same id; the caller's own copy is a separate
// object. The settings stay locked from the search to the end of the save. An id that is no longer
// stored changes nothing.
void store_platform_model(const PlatformServices& services, std::string_view profile_id,
                          const ai::PlatformModel& model) {
    auto held = services.ai_settings.lock();
    std::vector<ai::Profile>& profiles = held->settings.profiles;
    const auto stored = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const ai::Profile& p) { return p.id == profile_id; });
    if (stored == profiles.end()) return;
    const ai::Profile before = *stored;
    // This has to come before apply_platform_model, which overwrites the model id and would make
    // the two ids equal. With a pin on "a" and "b" chosen, the pin is dropped and "b" is stored.
    if (stored->model_pinned && stored->model != model.id) stored->model_pinned = false;
    apply_platform_model(*stored, model);
    // An unchanged profile skips the save, so repeated requests with the same model don't rewrite
    // the settings.
    if (*stored == before) return;
    // A failed save keeps the choice in memory; the next save writes it.
    (void)save_ai_settings(services.config_dir, held->settings, services.ai_keys, held->unreadable_keys, services.log);
}

std::expected<std::string, AppError> platform_address(const PlatformConfig& config, const ai::Profile& profile) {
    const std::string_view own = text::trim_white_space(profile.base_url);
    // A profile whose JSON left the address out has the public API's address, not one of its own.
    if (own.empty() || own == ai::kDefaultBaseUrl) return config.base_url;
    // An address of the profile's own passes through platform_config, so one that it refuses ends
    // the request with its error.
    VELKORA_TRY(auto checked, platform_config(own, std::nullopt));
    return std::move(checked.base_url);
}

// The address is settled first, so a refused one fails before a token is asked for. The profile is
// changed after both steps have succeeded.
std::expected<ai::Profile, AppError> with_platform_session(const PlatformServices& services, ai::Profile profile) {
    VELKORA_TRY(auto address, platform_address(services.config, profile));
    VELKORA_TRY(auto token, require_platform_access_token(services));
    profile.base_url = std::move(address);
    profile.api_key = std::move(token);
    return profile;
}

std::expected<ai::Profile, AppError> prepare_platform_profile(const PlatformServices& services, ai::Profile profile) {
    VELKORA_TRY(auto signed_in, with_platform_session(services, std::move(profile)));
    profile = std::move(signed_in);

    const ai::AiClient client(platform_client_options(services.config));
    auto models = client.fetch_platform_models(profile);
    // A failed fetch of the list is tolerated when the profile already names a model: the request
    // goes on with the model and limits it has. A blank name leaves nothing to ask for, so the
    // fetch error is returned.
    if (!models) {
        if (text::trim_white_space(profile.model).empty()) {
            return std::unexpected(
                AppError::of(ErrorKind::Assistant, platform_ai_error_message(models.error(), true).message));
        }
    } else if (models->empty()) {
        return std::unexpected(AppError::of(ErrorKind::PlatformModelsNotAddedYet));
    } else {
        const ai::PlatformModel& chosen = choose_platform_model(profile, *models);
        apply_platform_model(profile, chosen);
        store_platform_model(services, profile.id, chosen);
    }
    // The headers are added to this request's copy after the choice was stored, so they don't
    // reach the saved settings.
    profile.headers.emplace_back("X-Velkora-Version", std::string(kProductVersion));
    profile.headers.emplace_back("X-Velkora-Install", installation_id(services));
    return profile;
}

}  // namespace velkora::platform
