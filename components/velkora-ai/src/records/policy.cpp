// The administrator policy: its reader and its merge into the user's settings.

#include <algorithm>

#include "velkora-ai/settings.hpp"

#include "records/json_fields.hpp"

namespace velkora::ai {
namespace {

using namespace fields;

// Copies one lockable field (by its id) from `from` to `to`.
void copy_field(Profile& to, const Profile& from, std::string_view id) {
    // An id outside this chain copies nothing. "model" brings model_pinned along, so the model and
    // its pin come from the same profile.
    if (id == "name") to.name = from.name;
    else if (id == "baseUrl") to.base_url = from.base_url;
    else if (id == "apiKey") to.api_key = from.api_key;
    else if (id == "model") {
        to.model = from.model;
        to.model_pinned = from.model_pinned;
    } else if (id == "temperature") to.temperature = from.temperature;
    else if (id == "topP") to.top_p = from.top_p;
    else if (id == "maxOutputTokens") to.max_output_tokens = from.max_output_tokens;
    else if (id == "reasoningEffort") to.reasoning_effort = from.reasoning_effort;
    else if (id == "contextWindow") to.context_window = from.context_window;
    else if (id == "headers") to.headers = from.headers;
    else if (id == "systemPrompt") to.system_prompt = from.system_prompt;
    else if (id == "tools") to.tools = from.tools;
    else if (id == "vision") to.vision = from.vision;
    else if (id == "stream") to.stream = from.stream;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool has_profile(const Settings& settings, std::string_view id) {
    return std::any_of(settings.profiles.begin(), settings.profiles.end(),
                       [&](const Profile& p) { return p.id == id; });
}

// Keeps the active id while it names a present profile; otherwise takes the first profile, or an
// empty string when there is none.
void repair_active(Settings& settings) {
    if (has_profile(settings, settings.active)) return;
    settings.active = settings.profiles.empty() ? std::string() : settings.profiles.front().id;
}

// The policy profile is the base, and the user's values are copied back over it for the fields
// that are not locked. With "model" and "temperature" both in kProfileFields and only "model"
// locked, a policy of model "b" and temperature 0.7 over a user's "a" and 0.2 gives "b" and 0.2.
void merge_profile(Settings& settings, const Profile& policy_profile) {
    Profile merged = policy_profile;
    merged.managed = true;
    auto user = std::find_if(settings.profiles.begin(), settings.profiles.end(),
                             [&](const Profile& p) { return p.id == merged.id; });
    if (user == settings.profiles.end()) {
        // New profiles go to the front, so of two absent policy profiles the later one ends up
        // first, which is also the one repair_active falls back to.
        settings.profiles.insert(settings.profiles.begin(), std::move(merged));
        return;
    }
    // The copy is needed because the next statement overwrites the user's profile, and the loop
    // still reads the old values.
    const Profile original = *user;
    *user = merged;
    bool any_unlocked = false;
    for (const auto& field : kProfileFields) {
        if (contains(merged.locked, field.id)) continue;
        any_unlocked = true;
        copy_field(*user, original, field.id);
    }
    // These two values are not reached through copy_field. They stay the user's if at least one
    // listed field is unlocked, and come from the policy when all are locked.
    if (any_unlocked) {
        user->dropped_params = original.dropped_params;
        user->use_max_completion_tokens = original.use_max_completion_tokens;
    }
    user->managed = true;
    user->locked = merged.locked;
}

Read<void> read_policy_member(Policy& policy, const std::string& key, const Json& v) {
    if (key == "profiles") {
        return assign(policy.profiles, read_sequence<Profile>(v, key, "a sequence of profiles", parse_profile_at));
    }
    if (key == "defaultProfile") return assign(policy.default_profile, read_nullable<std::string>(v, key, read_string));
    if (key == "forbidCustomProfiles") return assign(policy.forbid_custom_profiles, read_bool(v, key));
    if (key == "preconsented") return assign(policy.preconsented, read_bool(v, key));
    if (key == "cloudAiDisabled") return assign(policy.cloud_ai_disabled, read_bool(v, key));
    return {};  // "updatesDisabled" and unknown keys
}

}  // namespace

std::expected<Policy, JsonError> parse_policy(std::string_view text) {
    return read_object_text<Policy>(text, "a policy object", read_policy_member);
}

// Policies are applied in order, each on the result of those before it. The active id is settled
// only after the last one.
void apply_policy_profiles(Settings& settings, const std::vector<Policy>& policies) {
    for (const Policy& policy : policies) {
        for (const Profile& profile : policy.profiles) {
            merge_profile(settings, profile);
            if (policy.preconsented && !contains(settings.consents, profile.id)) {
                settings.consents.push_back(profile.id);
            }
        }
        // This must follow the merge, which marks the policy's profiles as managed. Run earlier,
        // it would erase a user's profile together with the unlocked values the merge keeps.
        if (policy.forbid_custom_profiles) {
            std::erase_if(settings.profiles, [](const Profile& p) { return !p.managed; });
        }
        // The default steps in only when the active id names no profile, so a valid choice of the
        // user stays. It may name a missing profile itself, which repair_active handles after the
        // loop.
        if (policy.default_profile && !has_profile(settings, settings.active)) {
            settings.active = *policy.default_profile;
        }
    }
    repair_active(settings);
    // One policy with the flag set is enough, whatever the others say.
    const bool cloud_disabled = std::any_of(policies.begin(), policies.end(),
                                            [](const Policy& p) { return p.cloud_ai_disabled; });
    if (cloud_disabled) {
        std::erase_if(settings.profiles, [](const Profile& p) { return p.platform; });
        // The erased platform profiles may include the active one, so the active id is settled a
        // second time.
        repair_active(settings);
    }
}

}  // namespace velkora::ai
