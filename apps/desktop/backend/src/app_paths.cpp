/*
 * Works out the program's folders from /proc and the environment anew on each call; nothing is
 * created on disk, and nullopt means no location could be determined.
 */
#include "velkora/app_paths.hpp"

#include <cstdlib>
#include <system_error>

namespace velkora {
namespace fs = std::filesystem;
namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME joined with the
// default suffix.
std::optional<fs::path> xdg_base(const char* variable, const char* home_suffix) {
    // An empty or relative value falls through to HOME: XDG_CONFIG_HOME=conf with HOME=/home/u
    // gives /home/u/.config.
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return fs::path(home) / home_suffix;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> executable_folder() {
    std::error_code ec;
    // With ec passed, an unreadable link becomes nullopt below instead of an exception.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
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
    // Logs follow XDG_DATA_HOME, since they sit inside the data folder.
    return *data / "logs";
}

}  // namespace velkora
