/*
 * Lists the candidate policy files, the resource folder's before the machine folder's; an absent
 * folder adds no entry, and existence is not checked here.
 */
#include "velkora/ai_policy.hpp"

namespace velkora {

std::vector<std::filesystem::path> policy_file_paths(
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& machine_folder) {
    std::vector<std::filesystem::path> paths;
    if (resource_folder) paths.push_back(*resource_folder / kPolicyFileName);
    if (machine_folder) paths.push_back(*machine_folder / kPolicyFileName);
    return paths;
}

}  // namespace velkora
