#pragma once
// The assistant's provider profiles, its settings record and the administrator policy.
//
// A profile is read with strict rules (wrong types, out-of-range numbers and repeated keys are
// errors); the error is the JSON reader's English description. These records are plain values:
// nothing here locks, and nothing touches a file except read_policy_file.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora/app_config.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora {

enum class ToolMode { Auto, On, Off };

struct Profile {
    std::string id;
    std::string name;
    std::string base_url;
    std::string api_key;
    std::string model;
    std::optional<double> temperature;
    std::optional<double> top_p;
    std::optional<std::uint32_t> max_output_tokens;
    std::optional<std::string> reasoning_effort;
    std::uint32_t context_window = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string system_prompt;
    ToolMode tools = ToolMode::Auto;
    bool vision = false;
    bool stream = true;
    std::vector<std::string> dropped_params;
    bool use_max_completion_tokens = false;
    std::vector<std::string> locked;
    bool managed = false;
    bool platform = false;
    bool model_pinned = false;

    bool operator==(const Profile&) const = default;
};

// The default base address of a new profile.
inline constexpr std::string_view kDefaultBaseUrl = "https://api.openai.com/v1";
inline constexpr std::string_view kDefaultProfileName = "Новый профиль";
inline constexpr std::uint32_t kDefaultContextWindow = 128000;

// The fields an administrator policy can lock, with their Russian labels, in merge order.
struct ProfileField {
    std::string_view id;
    std::string_view label;
};
inline constexpr std::array<ProfileField, 14> kProfileFields = {{
    {"name", "название"},
    {"baseUrl", "адрес"},
    {"apiKey", "ключ"},
    {"model", "модель"},
    {"temperature", "температура"},
    {"topP", "top_p"},
    {"maxOutputTokens", "предел ответа"},
    {"reasoningEffort", "усилие рассуждения"},
    {"contextWindow", "окно контекста"},
    {"headers", "заголовки"},
    {"systemPrompt", "подсказка"},
    {"tools", "инструменты"},
    {"vision", "картинки страниц"},
    {"stream", "поток"},
}};

// A new profile: empty id, "Новый профиль", kDefaultBaseUrl, context window 128000, tools auto,
// streaming on, everything else empty, false or nothing.
Profile default_profile();

// Reads one profile object. Unknown keys are skipped; null is accepted only for the four
// optional fields. The value must come from parse_json_strict when repeated keys are to be
// refused.
std::expected<Profile, std::string> parse_profile(const Json& value);

// The assistant's settings: all profiles in order, the active profile's id, the consents.
struct Settings {
    std::vector<Profile> profiles;
    std::string active;
    std::vector<std::string> consents;

    bool operator==(const Settings&) const = default;
};

// The administrator policy of one ai-policy.json.
struct Policy {
    std::vector<Profile> profiles;
    std::optional<std::string> default_profile;
    bool forbid_custom_profiles = false;
    bool preconsented = false;
    bool cloud_ai_disabled = false;
};

// Reads the text of a policy file: one JSON object, nothing but white space around it; a
// repeated key anywhere, a wrong type or a malformed profile is an error (the reader's message).
std::expected<Policy, std::string> parse_policy(std::string_view text);

// The candidate policy files in order: ai-policy.json in the resource folder (when given), then
// in the machine-wide folder (when given). Touches no file.
std::vector<std::filesystem::path> policy_file_paths(
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& machine_folder);

// Merges the policies' profiles into `settings`, policy by policy: a policy profile replaces the
// user's profile of the same id (keeping the user's values of the fields it does not lock) or is
// inserted at the front, and is marked managed; then consents, forbidden custom profiles, the
// default profile, the active profile and cloud profiles are settled. Cannot fail.
void apply_policy_profiles(Settings& settings, const std::vector<Policy>& policies);

}  // namespace velkora
