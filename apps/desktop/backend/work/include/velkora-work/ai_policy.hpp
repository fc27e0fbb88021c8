#pragma once
// The assistant's administrator policy files. The profiles, the settings record and the policy
// with its merge are velkora-ai's; the back end names them here as it always has.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "velkora-ai/settings.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-app-base/app_config.hpp"

namespace velkora {

using ai::apply_policy_profiles;
using ai::default_profile;
using ai::parse_policy;
using ai::parse_profile;
using ai::Policy;
using ai::Profile;
using ai::Settings;
using ai::ToolMode;

// The candidate policy files in order: ai-policy.json in the resource folder (when given), then
// in the machine-wide folder (when given). Touches no file.
std::vector<std::filesystem::path> policy_file_paths(const std::optional<std::filesystem::path>& resource_folder,
                                                     const std::optional<std::filesystem::path>& machine_folder);

// A policy file counts only when it and its folder belong to root or to this user and no one
// else may write to them.
inline constexpr std::string_view kPolicyOpenToOthers = "файл могут менять другие пользователи";
bool policy_file_trusted(const std::filesystem::path& path);

// A trusted policy file and its top-level object.
struct TrustedPolicy {
    std::filesystem::path path;
    Json object;
};

// The candidate files that are trusted and hold a JSON object, in the candidates' order; the
// others are skipped without a word.
std::vector<TrustedPolicy> trusted_policy_objects(const std::vector<std::filesystem::path>& candidates);

}  // namespace velkora
