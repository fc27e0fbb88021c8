#pragma once
// Comparison jobs: starting one (both sides opened, checked and registered, then a worker thread
// of its own), the worker (waits for the recognition of scanned sides, extracts both texts,
// diffs them and stores the result, sending every stage as "compare-progress"), finding a
// registered comparison, and letting go of the hidden documents no comparison needs any more.
//
// Threads: start_compare runs on the task of its command; each worker is one thread. Lock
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

#include "velkora/compare/session.hpp"
#include "velkora/compare/sides.hpp"

namespace velkora {

class Shell;
struct AppState;

// The clock and the limits of the workers; tests replace them.
struct CompareTimings {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds poll = std::chrono::milliseconds(250);  // between looks at recognition
    std::chrono::seconds side_limit = std::chrono::seconds(600);      // of the wait for one side
    std::chrono::nanoseconds diff_deadline = std::chrono::seconds(8);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: this thread sleeps
    // Starts the worker thread; tests make it refuse. Empty: a detached std::thread.
    std::function<void(std::function<void()>)> start_thread;
};

// The workers still running, so that the end of the run can wait for them.
class CompareWorkers {
public:
    void started();
    void ended();
    // Waits until no worker runs.
    void wait_all();

private:
    std::mutex lock_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

inline constexpr std::string_view kNoSuchComparisonText = "Такого сравнения нет";
inline constexpr std::string_view kSameSourceText = "Это один и тот же файл";
inline constexpr std::string_view kCancelledText = "Отменено";
inline constexpr std::string_view kSideDocumentClosedText = "Документ закрыт во время сравнения";
inline constexpr std::string_view kRecognitionTimeoutText = "Распознавание не завершилось за 10 минут";
inline constexpr std::string_view kSideWithoutDocumentText = "У стороны нет документа";
inline constexpr std::string_view kCompareInternalErrorText = "внутренняя ошибка сравнения";

// Opens both sides, refuses one source named twice ("Это один и тот же файл") and scanned
// sides without a recognition engine ("Сравнить скан нельзя: распознавание недоступно ({})"),
// registers the comparison under a new id and starts its worker. Answers the first status
// (stage opening). On failure the hidden documents opened for the call are let go.
std::expected<CompareStatus, std::string> start_compare(Shell& app, const std::shared_ptr<AppState>& state,
                                                        const SourceDto& a, const SourceDto& b,
                                                        CompareOptions options);

// The body of the worker thread; every outcome ends in the comparison's stage.
void compare_worker(Shell& app, const std::shared_ptr<AppState>& state, const std::shared_ptr<CompareSession>& session,
                    std::uint64_t id);

// Another reference to the registered comparison, or "Такого сравнения нет".
std::expected<std::shared_ptr<CompareSession>, std::string> find_compare_session(AppState& state, std::uint64_t id);

// Drops each listed hidden document that no registered comparison names any more; its
// recognition and enhancement stop at their next check. Takes the documents lock and the
// registry lock for the whole call.
void release_held_documents(AppState& state, const std::vector<std::uint64_t>& ids);

// Cancels every registered comparison and waits for the workers still running; for the end of
// the run.
void stop_compare_workers(AppState& state);

}  // namespace velkora
