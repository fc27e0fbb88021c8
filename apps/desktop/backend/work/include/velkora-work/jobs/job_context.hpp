#pragma once
// What every long body receives: a stop token, an emitter of its area's progress event, and the
// log. Long work is recognition, enhancement, comparison, an assistant turn, scanning, printing
// and the update download.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/log.hpp"

namespace velkora {

class Shell;

// The kinds of long work; each has at most one progress event.
enum class JobArea : std::uint8_t {
    Recognition,
    Enhancement,
    Comparison,
    Assistant,
    Scanning,
    Printing,
    Update,
    Account
};

// "ocr-progress", "enhance-progress", "compare-progress", "ai-event", "update-progress",
// "account-changed" (the sign-in to the platform); empty for scanning and printing, which send no
// progress.
std::string_view progress_event_name(JobArea area);

// Sends an area's progress event to the whole interface. Sending hands the event to the shell
// and never waits for the main thread, so it may be called under any lock.
class ProgressEmitter {
public:
    ProgressEmitter(Shell& shell, JobArea area) : shell_(&shell), event_(progress_event_name(area)) {}
    // Does nothing for an area without a progress event.
    void send(Json payload) const;
    std::string_view event() const { return event_; }

private:
    Shell* shell_;
    std::string_view event_;
};

struct JobContext {
    std::stop_token stop;
    ProgressEmitter progress;
    LogSinkHandle log;

    bool stop_requested() const { return stop.stop_requested(); }
    void log_line(std::string_view text) const;
    // Sleeps for `time` or until a stop is asked for; false when the stop came.
    bool pause(std::chrono::milliseconds time) const;
};

}  // namespace velkora
