#pragma once
// The registry of running long work, one per application (WorkServices::jobs): start, status and
// stop are the same for recognition, enhancement, comparison, the assistant, scanning and
// printing.
//
// Each job runs on a thread of its own under a key (its area and its subject: a document id, a
// comparison id, a chat id). A job's body receives its JobContext; a stop only asks, through the
// job's stop token, and the body ends at its next check. A failure escaping a body is logged and
// ends the job; each area reports its own internal error before that.
//
// Threads: every member is callable from any thread except from inside a body for its own key
// (stop and wait would wait for themselves). The registry lock guards only the table of jobs;
// it is never held while a body runs, and waiting for a job releases it.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "velkora-work/jobs/job_context.hpp"

namespace velkora {

struct JobKey {
    JobArea area;
    std::string subject;

    static JobKey of(JobArea area, std::uint64_t id) { return {area, std::to_string(id)}; }
    auto operator<=>(const JobKey&) const = default;
};

enum class JobStatus : std::uint8_t {
    Idle,  // no job runs under the key (never started, or ended)
    Running,
    Stopping,  // a stop was asked for and the body has not ended yet
};

struct JobStartError {
    enum class Kind : std::uint8_t { AlreadyRunning, ThreadRefused } kind;
    std::string detail;  // ThreadRefused: the system's text
};

using JobBody = std::function<void(JobContext&)>;

class JobRegistry {
public:
    // Starts a thread that runs a job's whole thread function; tests replace it.
    using ThreadFactory = std::function<std::thread(std::function<void()>)>;

    JobRegistry() = default;
    // Stops every job and waits for it.
    ~JobRegistry();
    JobRegistry(const JobRegistry&) = delete;
    JobRegistry& operator=(const JobRegistry&) = delete;

    // Runs `body` on a thread of its own under `key`, sending progress through `shell`.
    // Refused while a job runs under the same key, or when the system refuses the thread.
    std::expected<void, JobStartError> start(JobKey key, Shell& shell, LogSinkHandle log, JobBody body);

    JobStatus status(const JobKey& key) const;
    // The number of jobs whose body has not ended.
    std::size_t running() const;

    // Asks the job to stop and returns at once; false when no job runs under the key.
    bool request_stop(const JobKey& key);
    // Waits until the job under the key has ended (at once when none runs).
    void wait(const JobKey& key);
    // request_stop, then wait.
    void stop(const JobKey& key);
    // Waits for every job; stop_all asks each to stop first.
    void wait_all();
    void stop_all();
    // Asks every job of the area to stop and waits for those jobs only.
    void stop_area(JobArea area);

    // Test hook: how job threads are started; empty for std::thread. The factory must not run
    // the thread function before it returns (a test may keep it and run it later).
    void set_thread_factory(ThreadFactory factory);

private:
    struct Job {
        std::stop_source stop;
        std::thread thread;
        bool ended = false;
    };
    using Table = std::map<JobKey, std::shared_ptr<Job>>;

    void run(const JobKey& key, const std::shared_ptr<Job>& job, JobBody& body, JobContext& context);
    void end(const JobKey& key, const std::shared_ptr<Job>& job);
    // Joins the threads of ended jobs; called without the lock.
    void join_ended(std::unique_lock<std::mutex>& guard);

    mutable std::mutex lock_;
    std::condition_variable job_ended_;
    Table jobs_;
    std::vector<std::thread> ended_threads_;
    ThreadFactory factory_;
};

}  // namespace velkora
