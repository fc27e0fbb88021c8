/*
 * Checks which ai-policy.json paths policy_file_paths builds from two optional folders: the first
 * folder's path comes before the second's, and an absent folder adds no path.
 */
#include "velkora-work/ai_policy.hpp"

#include <gtest/gtest.h>

using namespace velkora;

TEST(Policies, CandidatePaths) {
    EXPECT_EQ(policy_file_paths("/opt/velkora", "/etc/velkora"),
              (std::vector<std::filesystem::path>{"/opt/velkora/ai-policy.json", "/etc/velkora/ai-policy.json"}));
    EXPECT_EQ(policy_file_paths(std::nullopt, "/etc/velkora"),
              std::vector<std::filesystem::path>{"/etc/velkora/ai-policy.json"});
    EXPECT_EQ(policy_file_paths(std::nullopt, std::nullopt), std::vector<std::filesystem::path>{});
}
