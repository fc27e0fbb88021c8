/*
 * Gives a running job its means to report and to wait: an event name by area, progress events, log
 * lines and a pause that a stop request cuts short.
 */
#include "velkora-work/jobs/job_context.hpp"

#include <condition_variable>
#include <mutex>

#include "velkora-app-base/shell.hpp"

namespace velkora {

std::string_view progress_event_name(JobArea area) {
    switch (area) {
        case JobArea::Recognition: return "ocr-progress";
        case JobArea::Enhancement: return "enhance-progress";
        case JobArea::Comparison: return "compare-progress";
        case JobArea::Assistant: return "ai-event";
        case JobArea::Update: return "update-progress";
        case JobArea::Account: return "account-changed";
        // These areas have no event; send emits nothing when the name is empty.
        case JobArea::Scanning:
        case JobArea::Printing: return {};
    }
    return {};
}

void ProgressEmitter::send(Json payload) const {
    if (!event_.empty()) shell_->emit(event_, std::move(payload));
}

void JobContext::log_line(std::string_view text) const { velkora::log_line(*log, text); }

bool JobContext::pause(std::chrono::milliseconds time) const {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock guard(mutex);
    // The predicate never holds, so a spurious wake-up does not end the pause; the time running
    // out or a stop request does.
    woken.wait_for(guard, stop, time, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace velkora
