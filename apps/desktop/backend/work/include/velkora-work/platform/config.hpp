#pragma once
// Where the maker's platform is: its API base (https, ending in "/api/v1") and, for tests only,
// the roots to trust instead of the system's.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora::platform {

struct PlatformConfig {
    std::string base_url;
    std::optional<std::filesystem::path> ca_file;
};

// The configuration of the given base and roots. Error PlatformAddressRefused for an address that
// is not https or whose path does not end in "/api/v1" (trailing "/" allowed).
std::expected<PlatformConfig, AppError> platform_config(std::string_view base_url,
                                                        std::optional<std::filesystem::path> ca_file = {});

}  // namespace velkora::platform
