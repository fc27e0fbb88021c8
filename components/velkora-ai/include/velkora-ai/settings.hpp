#pragma once
// The assistant's settings (all profiles, the active one, the consents) and their text in
// ai.json, and the administrator policy with its merge into the settings.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/profile.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora::ai {

struct Settings {
    std::vector<Profile> profiles;
    std::string active;
    std::vector<std::string> consents;

    bool operator==(const Settings&) const = default;
};

// Reads the whole text of ai.json: one object ("profiles", "active", "consents"; other keys
// skipped), nothing but white space around it; a repeated key anywhere, a wrong type or a
// malformed profile is an error.
std::expected<Settings, JsonError> parse_settings(std::string_view text);

// The same rules for a value already read (parse_json_strict refuses repeated keys).
std::expected<Settings, JsonError> parse_settings_value(const Json& value);

// The settings object in its key order: "profiles", "active", "consents".
Json settings_json(const Settings& settings);

// The written form: two spaces of indentation, an empty array as [], no final line break.
std::string format_settings(const Settings& settings);

// The administrator policy of one ai-policy.json.
struct Policy {
    std::vector<Profile> profiles;
    std::optional<std::string> default_profile;
    bool forbid_custom_profiles = false;
    bool preconsented = false;
    bool cloud_ai_disabled = false;

    bool operator==(const Policy&) const = default;
};

// Reads the text of a policy file: one JSON object, nothing but white space around it; a
// repeated key anywhere, a wrong type or a malformed profile is an error. "defaultProfile" null
// is none; "updatesDisabled" and unknown keys are skipped.
std::expected<Policy, JsonError> parse_policy(std::string_view text);

// Merges the policies' profiles into `settings`, policy by policy: a policy profile replaces the
// user's profile of the same id (keeping the user's values of the fields it does not lock) or is
// inserted at the front, and is marked managed; then consents, forbidden custom profiles, the
// default profile, the active profile and platform profiles are settled. Cannot fail.
void apply_policy_profiles(Settings& settings, const std::vector<Policy>& policies);

}  // namespace velkora::ai
