#pragma once
// Per-user and resource folders of the application on Linux (XDG base directories).

#include <filesystem>
#include <optional>
#include <string_view>

namespace velkora {

// The application identifier under which the per-user folders live.
inline constexpr std::string_view kAppIdentifier = "ru.tolvane.velkora";

// The folder that holds the running executable (the resource folder), if it can be found.
std::optional<std::filesystem::path> executable_folder();

// $XDG_CONFIG_HOME/<identifier>, or ~/.config/<identifier>; absent without either variable.
std::optional<std::filesystem::path> user_config_folder();

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier>; absent without either variable.
std::optional<std::filesystem::path> user_data_folder();

// The log folder: "logs" in the per-user data folder.
std::optional<std::filesystem::path> log_folder();

}  // namespace velkora
