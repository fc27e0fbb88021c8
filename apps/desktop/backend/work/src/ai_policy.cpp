/*
 * Gathers the policy objects in force from a list of candidate files. policy_file_paths builds
 * that list, the resource folder's file first and the machine folder's second, and
 * trusted_policy_objects keeps the order while dropping a candidate that cannot be read, fails the
 * ownership check or does not parse as a JSON object.
 */
#include "velkora-work/ai_policy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "velkora-app-base/files.hpp"

namespace velkora {
namespace {

bool only_owner_writes(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    // Owner root or the effective user with mode 0644 passes; 0664 fails on the group write bit. A
    // path that stat cannot read fails as well.
    const bool owner_trusted = info.st_uid == 0 || info.st_uid == ::geteuid();
    return owner_trusted && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool policy_file_trusted(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return only_owner_writes(path) && only_owner_writes(folder);
}

std::vector<std::filesystem::path> policy_file_paths(const std::optional<std::filesystem::path>& resource_folder,
                                                     const std::optional<std::filesystem::path>& machine_folder) {
    std::vector<std::filesystem::path> paths;
    if (resource_folder) paths.push_back(*resource_folder / kPolicyFileName);
    if (machine_folder) paths.push_back(*machine_folder / kPolicyFileName);
    return paths;
}

std::vector<TrustedPolicy> trusted_policy_objects(const std::vector<std::filesystem::path>& candidates) {
    std::vector<TrustedPolicy> policies;
    for (const std::filesystem::path& candidate : candidates) {
        auto text = read_file(candidate);
        if (!text || !policy_file_trusted(candidate)) continue;
        auto json = parse_json(*text);
        if (json && json->is_object()) policies.push_back({candidate, std::move(*json)});
    }
    return policies;
}

}  // namespace velkora
