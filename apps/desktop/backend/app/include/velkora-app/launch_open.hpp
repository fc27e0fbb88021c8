#pragma once
// The file named on the command line, opened while the window's page is still starting. The
// window starts the open once setup has run (start_launch_open, velkora-app/commands/launch.hpp);
// the interface's own open of the launch path (its first open of that path without a password)
// is then answered by this one instead of opening the file a second time: the same tab, the same
// log lines, the same answer or error.

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

class Shell;
struct DocumentServices;

class LaunchOpen {
public:
    LaunchOpen() = default;
    LaunchOpen(const LaunchOpen&) = delete;
    LaunchOpen& operator=(const LaunchOpen&) = delete;
    ~LaunchOpen() = default;  // the open's thread joins

    // What the window hears of the open: `ended` once it has ended (on the open's thread), with
    // whether it opened the file; `awaited` when the interface's open finds it still running and
    // waits for it (on that command's thread), before waiting.
    struct Hooks {
        std::function<void(bool opened)> ended;
        std::function<void()> awaited;
    };

    // Starts opening `path` on a thread of its own, as open_document would; only the first call
    // starts anything. `shell` and `services` outlive this object.
    void start(Shell& shell, DocumentServices& services, std::string path, Hooks hooks = {});

    // The answer of the launch open when `path` is its path, `password` is none and no call took
    // it before; none otherwise. Waits for the open to end. A document it opened answers its view
    // as it is now (its recognition may have moved on since).
    std::optional<std::expected<Json, AppError>> take(DocumentServices& services, const std::string& path,
                                                      const std::optional<std::string>& password);

private:
    std::mutex lock_;
    std::optional<std::string> path_;  // set once started
    bool taken_ = false;
    std::shared_future<std::expected<Json, AppError>> answer_;
    std::function<void()> awaited_;
    std::jthread thread_;
};

}  // namespace velkora
