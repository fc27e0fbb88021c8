#pragma once
// Per-user, resource and machine-wide folders of the application on Linux (XDG base directories).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "velkora-app-base/app_config.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// The path of the running executable, or the system's error code. Once a package update has
// replaced the file, this is the path of the new one: the place the program was started from.
std::expected<std::filesystem::path, std::error_code> executable_path();

// The same for the process of a link /proc/<pid>/exe.
std::expected<std::filesystem::path, std::error_code> executable_path_of(const std::filesystem::path& exe_link);

// The folder that holds the running executable (the resource folder), if it can be found.
std::optional<std::filesystem::path> executable_folder();

// $XDG_CONFIG_HOME/<identifier>, or ~/.config/<identifier>; absent without either variable.
std::optional<std::filesystem::path> user_config_folder();

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier>; absent without either variable.
std::optional<std::filesystem::path> user_data_folder();

// The log folder: "logs" in the per-user data folder.
std::optional<std::filesystem::path> log_folder();

// The machine-wide folder of the product, where an administrator puts the policy file.
inline constexpr std::string_view kMachineFolder = "/etc/velkora";

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporary_folder();

// The shell's path resolver: where the application keeps and finds its files. Each folder is a
// path or the error of the resolver that cannot name it. Nothing is created. Callable from any
// thread; answers may change only when the environment changes.
class PathResolver {
public:
    virtual ~PathResolver() = default;
    virtual std::expected<std::filesystem::path, AppError> resource_folder() const = 0;
    virtual std::expected<std::filesystem::path, AppError> log_folder() const = 0;
    virtual std::expected<std::filesystem::path, AppError> config_folder() const = 0;
    virtual std::expected<std::filesystem::path, AppError> data_folder() const = 0;
    // The machine-wide folder, or nothing when the platform has none.
    virtual std::optional<std::filesystem::path> machine_folder() const = 0;
};

// The resolver of a normal run: the executable's folder, the XDG folders and kMachineFolder.
// Errors: NoProgramFolder for the resource folder, NoHomeFolder for the others.
class XdgPathResolver final : public PathResolver {
public:
    std::expected<std::filesystem::path, AppError> resource_folder() const override;
    std::expected<std::filesystem::path, AppError> log_folder() const override;
    std::expected<std::filesystem::path, AppError> config_folder() const override;
    std::expected<std::filesystem::path, AppError> data_folder() const override;
    std::optional<std::filesystem::path> machine_folder() const override;
};

// The configuration and data folders of the application: the resolver's, or the fall-backs
// "velkora-config" and "velkora-data" in the temporary folder when it names none.
std::filesystem::path config_folder_or_fallback(const PathResolver& paths);
std::filesystem::path data_folder_or_fallback(const PathResolver& paths);

}  // namespace velkora
