/*
 * Works out where the program, its settings, data and logs live, from the environment and the
 * /proc link of the running process. The free functions answer an empty optional when a place
 * cannot be told; XdgPathResolver turns that into an AppError naming the missing base. The two
 * functions at the end always answer a path, since they replace a failed lookup with a folder
 * under the temporary one. Nothing here creates a folder.
 */
#include "velkora-app-base/app_paths.hpp"

#include <cstdlib>
#include <system_error>

namespace velkora {
namespace fs = std::filesystem;
namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME joined with the
// default suffix.
std::optional<fs::path> xdg_base(const char* variable, const char* home_suffix) {
    // An empty or relative value counts as unset and falls through to HOME. With
    // XDG_DATA_HOME="data" and HOME="/home/u", the suffix ".local/share" gives
    // /home/u/.local/share.
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return fs::path(home) / home_suffix;
    }
    return std::nullopt;
}

std::expected<fs::path, AppError> or_error(std::optional<fs::path> folder, ErrorKind missing) {
    if (folder) return std::move(*folder);
    return std::unexpected(AppError::of(missing));
}

}  // namespace

// The error is checked before the text is used, because a failed read leaves an empty path.
// "/opt/app/tool (deleted)" has 23 characters; cutting the 10 of the mark leaves "/opt/app/tool",
// where the program was started from.
std::expected<fs::path, std::error_code> executable_path_of(const fs::path& exe_link) {
    std::error_code ec;
    std::string exe = fs::read_symlink(exe_link, ec).string();
    if (ec) return std::unexpected(ec);
    // The kernel marks a program whose file was removed or replaced since it started.
    constexpr std::string_view kGone = " (deleted)";
    if (exe.ends_with(kGone)) exe.resize(exe.size() - kGone.size());
    return fs::path(std::move(exe));
}

std::expected<fs::path, std::error_code> executable_path() { return executable_path_of("/proc/self/exe"); }

std::optional<fs::path> executable_folder() {
    auto exe = executable_path();
    if (!exe || !exe->has_parent_path()) return std::nullopt;
    return exe->parent_path();
}

std::optional<fs::path> user_config_folder() {
    auto base = xdg_base("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

std::optional<fs::path> user_data_folder() {
    auto base = xdg_base("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

std::optional<fs::path> log_folder() {
    auto data = user_data_folder();
    if (!data) return std::nullopt;
    return *data / "logs";
}

fs::path temporary_folder() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : tmp;
}

std::expected<fs::path, AppError> XdgPathResolver::resource_folder() const {
    return or_error(executable_folder(), ErrorKind::NoProgramFolder);
}

// The free function is named with its namespace because the plain name would find this member.
std::expected<fs::path, AppError> XdgPathResolver::log_folder() const {
    return or_error(velkora::log_folder(), ErrorKind::NoHomeFolder);
}

std::expected<fs::path, AppError> XdgPathResolver::config_folder() const {
    return or_error(user_config_folder(), ErrorKind::NoHomeFolder);
}

std::expected<fs::path, AppError> XdgPathResolver::data_folder() const {
    return or_error(user_data_folder(), ErrorKind::NoHomeFolder);
}

std::optional<fs::path> XdgPathResolver::machine_folder() const { return fs::path(kMachineFolder); }

namespace {

// The reason for the failure is dropped here, so callers cannot tell a fallback from the usual
// folder except by its path.
fs::path folder_or_fallback(std::expected<fs::path, AppError> folder, std::string_view fallback) {
    if (folder) return std::move(*folder);
    return temporary_folder() / fallback;
}

}  // namespace

fs::path config_folder_or_fallback(const PathResolver& paths) {
    return folder_or_fallback(paths.config_folder(), kConfigFallbackName);
}

fs::path data_folder_or_fallback(const PathResolver& paths) {
    return folder_or_fallback(paths.data_folder(), kDataFallbackName);
}

}  // namespace velkora
