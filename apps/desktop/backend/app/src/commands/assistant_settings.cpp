/*
 * Serves the assistant's settings to the page and stores what the page sends back. The view is
 * built from a copy whose API keys are blanked, with a map telling which profiles hold one, so a
 * save has to merge the sent profiles with the held ones to keep keys that were not typed again.
 * That merge, the policy profiles and the write to disk and key store run under one lock on the
 * settings, and the held settings are replaced only once the write has succeeded.
 */
#include "velkora-app/commands/assistant_settings.hpp"

#include <algorithm>

#include "velkora-text/text.hpp"
#include "velkora-work/assistant/origin.hpp"
#include "velkora-work/assistant/settings_file.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora {
namespace {

// Searches from the back, so with duplicate ids the last one wins: for ids a, b, a, a search for a
// gives the third profile. The pointer leads into `held.profiles` and holds only while that vector
// is unchanged; an unknown id gives null.
const Profile* held_profile(const Settings& held, std::string_view id) {
    const auto it = std::find_if(held.profiles.rbegin(), held.profiles.rend(),
                                 [&](const Profile& p) { return p.id == id; });
    return it == held.profiles.rend() ? nullptr : &*it;
}

Json field_labels() {
    Json fields = Json::array();
    for (const auto& field : ai::kProfileFields) {
        fields.push_back(Json::array({std::string(field.id), std::string(field.label)}));
    }
    return fields;
}

// Saves `settings` under the held lock; on success they replace the held ones.
std::expected<void, AppError> store_settings(AssistantServices& assistant, LogSink& log, AiSettingsState& held,
                                             Settings settings, UnreadableKeys unreadable) {
    // A failed save returns before both assignments below, so the held settings and their
    // unreadable keys keep matching each other.
    auto saved = save_ai_settings(assistant.config_dir, settings, *assistant.keys, unreadable, log);
    if (!saved) return std::unexpected(from_ai_error(saved.error()));
    held.settings = std::move(settings);
    held.unreadable_keys = std::move(unreadable);
    return {};
}

}  // namespace

Json ai_settings_view(AssistantServices& assistant) {
    // The lock lasts for this statement only; the loop below blanks keys in the copy, not in the
    // held settings.
    Settings settings = assistant.settings.lock()->settings;
    Json has_key = Json::object();
    for (Profile& profile : settings.profiles) {
        // Has to be read before the key is cleared on the next line, or it would be false for all
        // profiles.
        has_key[profile.id] = !profile.api_key.empty();
        profile.api_key.clear();
    }
    // One policy that forbids custom profiles is enough; with no policies the answer is false.
    const bool forbid_custom = std::any_of(assistant.policies.begin(), assistant.policies.end(),
                                           [](const Policy& p) { return p.forbid_custom_profiles; });
    Json view = Json::object();
    view["settings"] = ai::settings_json(settings);
    view["hasKey"] = std::move(has_key);
    view["forbidCustom"] = forbid_custom;
    view["fields"] = field_labels();
    return view;
}

// Picks the key of each sent profile. A typed key wins, trimmed, so one of spaces only leaves the
// profile without a key. Without a typed key the held one is kept, but only while the base URL
// stays on the same origin: a changed path keeps it, a changed host drops it, so a key is not
// carried over to another server. A new profile with no typed key gets an empty one.
Settings settings_to_save(Settings sent, const StringMap& typed, const Settings& held, UnreadableKeys& unreadable) {
    for (Profile& profile : sent.profiles) {
        // What the page says about management and locks is dropped; `ai_settings_set` applies the
        // policies to the result afterwards.
        profile.managed = false;
        profile.locked.clear();
        const Profile* before = held_profile(held, profile.id);
        const bool moved = before != nullptr && !same_origin(before->base_url, profile.base_url);
        if (const auto key = typed.find(profile.id); key != typed.end()) {
            profile.api_key = std::string(text::trim_white_space(key->second));
            unreadable.erase(profile.id);
        } else if (before != nullptr && !moved) {
            profile.api_key = before->api_key;
        } else {
            profile.api_key.clear();
            if (moved) unreadable.erase(profile.id);
        }
        // Consent was given for the old origin, so a move withdraws it even when a new key was
        // typed along with the new address.
        if (moved) std::erase(sent.consents, profile.id);
    }
    return sent;
}

namespace commands {

CommandResult ai_settings_get(const Arguments&, CommandContext& ctx) { return ai_settings_view(ctx.state->assistant); }

CommandResult ai_settings_set(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    {
        // Held from reading the old keys to storing the merged settings, so no other change can
        // slip in between and be overwritten. The block ends before `ai_settings_view` is called,
        // which takes this same lock.
        auto held = state.assistant.settings.lock();
        UnreadableKeys unreadable = held->unreadable_keys;
        Settings settings = settings_to_save(args.settings("settings"), args.string_map("keys"), held->settings,
                                             unreadable);
        apply_policy_profiles(settings, state.assistant.policies);
        if (auto stored = store_settings(state.assistant, *state.documents.log_sink, *held, std::move(settings),
                                         std::move(unreadable));
            !stored) {
            return std::unexpected(std::move(stored.error()));
        }
    }
    log_line(*state.documents.log_sink, "ассистент: настройки сохранены");
    return ai_settings_view(state.assistant);
}

CommandResult ai_consent(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    auto held = state.assistant.settings.lock();
    const std::string& id = args.string("profile");
    std::vector<std::string>& consents = held->settings.consents;
    // A repeated consent adds no second entry, yet the settings are still saved.
    if (std::find(consents.begin(), consents.end(), id) == consents.end()) consents.push_back(id);
    // A copy, since `store_settings` takes the settings by value and moves them into the held ones
    // on success.
    Settings settings = held->settings;
    if (auto stored = store_settings(state.assistant, *state.documents.log_sink, *held, std::move(settings),
                                     held->unreadable_keys);
        !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
