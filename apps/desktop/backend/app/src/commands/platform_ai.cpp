// The platform's AI: its model list with the current choice, the pin of a model, the balance.

#include "velkora-app/commands/platform_ai.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/assistant_settings.hpp"
#include "velkora-app/commands/dispatcher.hpp"

namespace velkora {
namespace {

// Returns a copy, so the settings lock is released on return and is not held during the network
// requests the callers make next. The copy does not follow later changes to the settings.
std::optional<Profile> stored_profile(AssistantServices& assistant, std::string_view id) {
    auto held = assistant.settings.lock();
    const auto& profiles = held->settings.profiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; });
    if (found == profiles.end()) return std::nullopt;
    return *found;
}

}  // namespace

platform::PlatformServices platform_services(CommandContext& context) {
    AppState& state = *context.state;
    return platform_services(state.assistant, context.services.platform, *state.documents.log_sink);
}

// A balance of 1234.5 in RUB reads "Баланс ИИ: 1234,50 ₽"; another currency keeps its code. The
// format writes a point whatever the locale, so the comma is put in afterwards.
std::string balance_text(const ai::PlatformBalance& balance) {
    const std::string currency = balance.currency == "RUB" ? std::string("₽") : balance.currency;
    std::string text = fmt::format("Баланс ИИ: {:.2f} {}", balance.balance, currency);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

namespace commands {

// Works on a copy of the stored profile: signs in, fetches the models, picks the current one and
// stores that pick before answering. Asking for the list can therefore change the settings.
CommandResult ai_platform_models(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const auto services = platform_services(ctx);
    std::optional<Profile> stored = stored_profile(state.assistant, args.string("profile"));
    if (!stored) return std::unexpected(AppError::of(ErrorKind::ProfileNotFound));
    if (!stored->platform) return std::unexpected(AppError::of(ErrorKind::ProfileNotPlatform));
    VELKORA_TRY(auto profile, platform::with_platform_session(services, std::move(*stored)));

    const ai::AiClient client(platform::platform_client_options(services.config));
    auto models = client.fetch_platform_models(profile);
    if (!models) {
        return std::unexpected(
            AppError::of(ErrorKind::Assistant, platform::platform_ai_error_message(models.error(), true).message));
    }
    // Has to come before the choice, which returns a model by value and so needs at least one to
    // pick from.
    if (models->empty()) return std::unexpected(AppError::of(ErrorKind::PlatformModelsNotAdded));
    const ai::PlatformModel chosen = platform::choose_platform_model(profile, *models);
    // The pin counts only while the choice is still the pinned model. If the profile is pinned to
    // A, but the list lacks A and B is chosen, the answer has B as current and pinned as false.
    const bool pinned = profile.model_pinned && chosen.id == profile.model;
    platform::store_platform_model(services, profile.id, chosen);

    Json list = Json::array();
    for (const ai::PlatformModel& model : *models)
        list.push_back(Json{{"id", model.id}, {"default", model.is_default}});
    Json result = Json::object();
    result["models"] = std::move(list);
    result["current"] = chosen.id;
    result["pinned"] = pinned;
    return result;
}

// With a model given, pins the profile to it; without one, lifts the pin and leaves the model name
// in place. The name is not checked against the server's list here.
CommandResult ai_platform_model_set(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    {
        // One lock covers the search, the change and the save, so no other change to the settings
        // can slip in between and found stays valid. The block ends the lock before
        // ai_settings_view is called on the same services.
        auto held = state.assistant.settings.lock();
        auto& profiles = held->settings.profiles;
        const std::string& id = args.string("profile");
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const Profile& p) { return p.id == id && p.platform; });
        if (found == profiles.end()) return std::unexpected(AppError::of(ErrorKind::PlatformProfileNotFound));
        if (const auto model = args.optional_string("model")) {
            found->model = *model;
            found->model_pinned = true;
        } else {
            found->model_pinned = false;
        }
        auto saved = save_ai_settings(state.assistant.config_dir, held->settings, *state.assistant.keys,
                                      held->unreadable_keys, *state.documents.log_sink);
        if (!saved) return std::unexpected(from_ai_error(saved.error()));
    }
    return ai_settings_view(state.assistant);
}

// A balance that cannot be had is null, not an error: an unknown profile, one that is not the
// platform's, a failed sign-in and a failed request all answer the same.
CommandResult ai_platform_balance(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const auto services = platform_services(ctx);
    std::optional<Profile> stored = stored_profile(state.assistant, args.string("profile"));
    if (!stored || !stored->platform) return Json(nullptr);
    auto profile = platform::with_platform_session(services, std::move(*stored));
    if (!profile) return Json(nullptr);
    const ai::AiClient client(platform::platform_client_options(services.config));
    auto balance = client.fetch_balance(*profile);
    if (!balance) return Json(nullptr);
    return balance_text(*balance);
}

}  // namespace commands
}  // namespace velkora
