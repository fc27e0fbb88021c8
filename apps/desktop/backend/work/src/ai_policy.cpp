#include "velkora/ai_policy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace velkora {
namespace {

using Error = std::unexpected<std::string>;

Error type_error(const Json& value, std::string_view expected, std::string_view where) {
    return Error(fmt::format("invalid type: {}, expected {} at {}", describe_json(value), expected,
                             where));
}

std::expected<std::string, std::string> read_string(const Json& v, std::string_view where) {
    if (!v.is_string()) return type_error(v, "a string", where);
    return v.get<std::string>();
}

std::expected<bool, std::string> read_bool(const Json& v, std::string_view where) {
    if (!v.is_boolean()) return type_error(v, "a boolean", where);
    return v.get<bool>();
}

std::expected<double, std::string> read_double(const Json& v, std::string_view where) {
    if (!v.is_number()) return type_error(v, "a number", where);
    return v.get<double>();
}

std::expected<std::uint32_t, std::string> read_u32(const Json& v, std::string_view where) {
    const auto whole = json_unsigned(v);
    if (!whole) return type_error(v, "an unsigned 32-bit integer", where);
    const std::uint64_t n = *whole;
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        return Error(fmt::format("invalid value: integer `{}`, expected an unsigned 32-bit integer at {}",
                                 n, where));
    }
    return static_cast<std::uint32_t>(n);
}

std::expected<std::vector<std::string>, std::string> read_strings(const Json& v,
                                                                  std::string_view where) {
    if (!v.is_array()) return type_error(v, "a sequence of strings", where);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto s = read_string(v[i], fmt::format("{}[{}]", where, i));
        if (!s) return Error(std::move(s.error()));
        out.push_back(std::move(*s));
    }
    return out;
}

using Headers = std::vector<std::pair<std::string, std::string>>;
std::expected<Headers, std::string> read_headers(const Json& v, std::string_view where) {
    if (!v.is_array()) return type_error(v, "a sequence of [name, value] pairs", where);
    Headers out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string at = fmt::format("{}[{}]", where, i);
        if (!v[i].is_array() || v[i].size() != 2) {
            return type_error(v[i], "an array of two strings", at);
        }
        auto name = read_string(v[i][0], at);
        if (!name) return Error(std::move(name.error()));
        auto value = read_string(v[i][1], at);
        if (!value) return Error(std::move(value.error()));
        out.emplace_back(std::move(*name), std::move(*value));
    }
    return out;
}

std::expected<ToolMode, std::string> read_tools(const Json& v, std::string_view where) {
    if (v == "auto") return ToolMode::Auto;
    if (v == "on") return ToolMode::On;
    if (v == "off") return ToolMode::Off;
    return type_error(v, "one of \"auto\", \"on\", \"off\"", where);
}

// Reads an optional field: null means nothing.
template <class T, class Reader>
std::expected<std::optional<T>, std::string> read_optional(const Json& v, std::string_view where,
                                                           Reader reader) {
    if (v.is_null()) return std::optional<T>();
    auto value = reader(v, where);
    if (!value) return Error(std::move(value.error()));
    return std::optional<T>(std::move(*value));
}

// Assigns the read value to `field`, or keeps the error.
template <class T, class R>
std::expected<void, std::string> assign(T& field, R&& read) {
    if (!read) return Error(std::move(read.error()));
    field = std::move(*read);
    return {};
}

std::expected<void, std::string> read_profile_member(Profile& p, const std::string& key,
                                                     const Json& v, const std::string& at) {
    if (key == "id") return assign(p.id, read_string(v, at));
    if (key == "name") return assign(p.name, read_string(v, at));
    if (key == "baseUrl") return assign(p.base_url, read_string(v, at));
    if (key == "apiKey") return assign(p.api_key, read_string(v, at));
    if (key == "model") return assign(p.model, read_string(v, at));
    if (key == "temperature") return assign(p.temperature, read_optional<double>(v, at, read_double));
    if (key == "topP") return assign(p.top_p, read_optional<double>(v, at, read_double));
    if (key == "maxOutputTokens") {
        return assign(p.max_output_tokens, read_optional<std::uint32_t>(v, at, read_u32));
    }
    if (key == "reasoningEffort") {
        return assign(p.reasoning_effort, read_optional<std::string>(v, at, read_string));
    }
    if (key == "contextWindow") return assign(p.context_window, read_u32(v, at));
    if (key == "headers") return assign(p.headers, read_headers(v, at));
    if (key == "systemPrompt") return assign(p.system_prompt, read_string(v, at));
    if (key == "tools") return assign(p.tools, read_tools(v, at));
    if (key == "vision") return assign(p.vision, read_bool(v, at));
    if (key == "stream") return assign(p.stream, read_bool(v, at));
    if (key == "droppedParams") return assign(p.dropped_params, read_strings(v, at));
    if (key == "useMaxCompletionTokens") return assign(p.use_max_completion_tokens, read_bool(v, at));
    if (key == "locked") return assign(p.locked, read_strings(v, at));
    if (key == "managed") return assign(p.managed, read_bool(v, at));
    if (key == "platform") return assign(p.platform, read_bool(v, at));
    if (key == "modelPinned") return assign(p.model_pinned, read_bool(v, at));
    return {};  // unknown keys are skipped
}

std::expected<Profile, std::string> read_profile_at(const Json& value, std::string_view where) {
    if (!value.is_object()) return type_error(value, "a profile object", where);
    Profile profile = default_profile();
    for (const auto& [key, member] : value.items()) {
        auto read = read_profile_member(profile, key, member, fmt::format("{}.{}", where, key));
        if (!read) return Error(std::move(read.error()));
    }
    return profile;
}

// Copies one lockable field (by its id) from `from` to `to`.
void copy_field(Profile& to, const Profile& from, std::string_view id) {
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

void repair_active(Settings& settings) {
    if (has_profile(settings, settings.active)) return;
    settings.active = settings.profiles.empty() ? std::string() : settings.profiles.front().id;
}

void merge_profile(Settings& settings, const Profile& policy_profile) {
    Profile merged = policy_profile;
    merged.managed = true;
    auto user = std::find_if(settings.profiles.begin(), settings.profiles.end(),
                             [&](const Profile& p) { return p.id == merged.id; });
    if (user == settings.profiles.end()) {
        settings.profiles.insert(settings.profiles.begin(), std::move(merged));
        return;
    }
    const Profile original = *user;
    *user = merged;
    bool any_unlocked = false;
    for (const auto& field : kProfileFields) {
        if (contains(merged.locked, field.id)) continue;
        any_unlocked = true;
        copy_field(*user, original, field.id);
    }
    if (any_unlocked) {
        user->dropped_params = original.dropped_params;
        user->use_max_completion_tokens = original.use_max_completion_tokens;
    }
    user->managed = true;
    user->locked = merged.locked;
}

}  // namespace

Profile default_profile() {
    Profile p;
    p.name = std::string(kDefaultProfileName);
    p.base_url = std::string(kDefaultBaseUrl);
    p.context_window = kDefaultContextWindow;
    return p;
}

std::expected<Profile, std::string> parse_profile(const Json& value) {
    return read_profile_at(value, "profile");
}

std::expected<Policy, std::string> parse_policy(std::string_view text) {
    auto json = parse_json_strict(text);
    if (!json) return Error(std::move(json.error().text));
    if (!json->is_object()) return type_error(*json, "a policy object", "the top level");
    Policy policy;
    for (const auto& [key, v] : json->items()) {
        std::expected<void, std::string> read;
        if (key == "profiles") {
            if (!v.is_array()) return type_error(v, "a sequence of profiles", "profiles");
            for (std::size_t i = 0; i < v.size(); ++i) {
                auto profile = read_profile_at(v[i], fmt::format("profiles[{}]", i));
                if (!profile) return Error(std::move(profile.error()));
                policy.profiles.push_back(std::move(*profile));
            }
        } else if (key == "defaultProfile") {
            read = assign(policy.default_profile, read_string(v, key));
        } else if (key == "forbidCustomProfiles") {
            read = assign(policy.forbid_custom_profiles, read_bool(v, key));
        } else if (key == "preconsented") {
            read = assign(policy.preconsented, read_bool(v, key));
        } else if (key == "cloudAiDisabled") {
            read = assign(policy.cloud_ai_disabled, read_bool(v, key));
        }
        if (!read) return Error(std::move(read.error()));
    }
    return policy;
}

std::vector<std::filesystem::path> policy_file_paths(
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& machine_folder) {
    std::vector<std::filesystem::path> paths;
    if (resource_folder) paths.push_back(*resource_folder / kPolicyFileName);
    if (machine_folder) paths.push_back(*machine_folder / kPolicyFileName);
    return paths;
}

void apply_policy_profiles(Settings& settings, const std::vector<Policy>& policies) {
    for (const Policy& policy : policies) {
        for (const Profile& profile : policy.profiles) {
            merge_profile(settings, profile);
            if (policy.preconsented && !contains(settings.consents, profile.id)) {
                settings.consents.push_back(profile.id);
            }
        }
        if (policy.forbid_custom_profiles) {
            std::erase_if(settings.profiles, [](const Profile& p) { return !p.managed; });
        }
        if (policy.default_profile && !has_profile(settings, settings.active)) {
            settings.active = *policy.default_profile;
        }
    }
    repair_active(settings);
    const bool cloud_disabled = std::any_of(policies.begin(), policies.end(),
                                            [](const Policy& p) { return p.cloud_ai_disabled; });
    if (cloud_disabled) {
        std::erase_if(settings.profiles, [](const Profile& p) { return p.platform; });
        repair_active(settings);
    }
}

}  // namespace velkora
