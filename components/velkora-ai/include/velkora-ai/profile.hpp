#pragma once
// One AI provider profile: address, key, model, sampling and limits, extra headers and
// instructions, the tool mode, what the client learned about the server, the policy's marks.
//
// The JSON form is one and the same in ai.json, in a policy file and in command arguments. A
// profile is read strictly (wrong types, out-of-range numbers and repeated keys are errors); the
// error is the JSON reader's English description. Plain values: nothing here locks.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-json/json_text.hpp"

namespace velkora::ai {

enum class ToolMode : std::uint8_t { Auto, On, Off };

// "auto", "on", "off".
std::string_view tool_mode_name(ToolMode mode);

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

// An independent copy of every field.
Profile clone_profile(const Profile& profile);

// Reads one profile object over default_profile(). Unknown keys are skipped; null is accepted
// only for the four optional fields. Repeated keys are refused by the reader that made `value`
// (parse_json_strict).
std::expected<Profile, JsonError> parse_profile(const Json& value);

// The same, naming `where` in its messages ("profiles[2]").
std::expected<Profile, JsonError> parse_profile_at(const Json& value, std::string_view where);

// The JSON object, keys in field order, every key present except an empty "apiKey"; an absent
// optional value and a number that is not finite are null.
Json profile_json(const Profile& profile);

}  // namespace velkora::ai
