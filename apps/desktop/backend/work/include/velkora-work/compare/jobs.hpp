#pragma once
// Comparison jobs: starting one (both sides opened, checked and registered, then a job of its
// own in the application's job registry), the worker (waits for the recognition of scanned sides, extracts both texts,
// diffs them and stores the result, sending every stage as "compare-progress"), finding a
// registered comparison, and letting go of the hidden documents no comparison needs any more.
//
// Threads: start_compare runs on the task of its command; each worker is one job. Lock
// order: the documents lock, the registry lock, one comparison's lock; the documents lock
// before a document's recognition and enhancement locks. The worker never holds the comparison
// lock and the documents lock together while it waits, and holds no lock while it sleeps or
// diffs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/compare/session.hpp"
#include "velkora-work/compare/sides.hpp"
#include "velkora-work/jobs/job_registry.hpp"

namespace velkora {

class Shell;
struct WorkServices;

// The clock and the limits of the workers; tests replace them.
struct CompareTimings {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds poll = std::chrono::milliseconds(250);  // between looks at recognition
    std::chrono::seconds side_limit = std::chrono::seconds(600);      // of the wait for one side
    std::chrono::nanoseconds diff_deadline = std::chrono::seconds(8);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: the job pauses until a stop
};

// The key of comparison `id` in the job registry.
inline JobKey compare_job_key(std::uint64_t id) { return JobKey::of(JobArea::Comparison, id); }

// Opens both sides, refuses one source named twice ("Это один и тот же файл") and scanned
// sides without a recognition engine ("Сравнить скан нельзя: распознавание недоступно ({})"),
// registers the comparison under a new id and starts its worker. Answers the first status
// (stage opening). On failure the hidden documents opened for the call are let go.
std::expected<CompareStatus, AppError> start_compare(Shell& app, const std::shared_ptr<WorkServices>& state,
                                                     const SourceDto& a, const SourceDto& b, CompareOptions options);

// The body of the worker job; every outcome ends in the comparison's stage. A stop of the job
// counts as a cancel; it also cuts short the pause between looks at recognition.
void compare_worker(const JobContext& job, const std::shared_ptr<WorkServices>& state,
                    const std::shared_ptr<CompareSession>& session, std::uint64_t id);

// Another reference to the registered comparison, or "Такого сравнения нет".
std::expected<std::shared_ptr<CompareSession>, AppError> find_compare_session(WorkServices& state, std::uint64_t id);

// Drops each listed hidden document that no registered comparison names any more; its
// recognition and enhancement stop at their next check. Takes the documents lock and the
// registry lock for the whole call.
void release_held_documents(WorkServices& state, const std::vector<std::uint64_t>& ids);

}  // namespace velkora
