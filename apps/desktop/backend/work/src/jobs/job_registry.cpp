/*
 * Runs each job on a thread of its own and holds it in a table under its key until its body has
 * ended. start makes the entry, run executes the body, and end removes the entry, sets the thread
 * aside and wakes the waiters. A thread cannot join itself, so the waiting methods join the
 * threads set aside. One mutex, lock_, guards the table, the ended threads and the factory.
 */
#include "velkora-work/jobs/job_registry.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace velkora {
namespace {

// The area at the head of a log line about a job.
std::string_view log_area(JobArea area) {
    switch (area) {
        case JobArea::Recognition: return "распознавание";
        case JobArea::Enhancement: return "улучшение";
        case JobArea::Comparison: return "сравнение";
        case JobArea::Assistant: return "ассистент";
        case JobArea::Scanning: return "сканирование";
        case JobArea::Printing: return "печать";
        case JobArea::Update: return "обновление";
        case JobArea::Account: return "вход в аккаунт";
    }
    return "задача";
}

}  // namespace

// The job threads use this registry through a plain pointer, so they must have ended before its
// members go.
JobRegistry::~JobRegistry() { stop_all(); }

std::expected<void, JobStartError> JobRegistry::start(JobKey key, Shell& shell, LogSinkHandle log, JobBody body) {
    std::lock_guard guard(lock_);
    // A job asked to stop keeps its key until its body returns, so a new start under that key is
    // refused until then.
    if (jobs_.contains(key)) return std::unexpected(JobStartError{JobStartError::Kind::AlreadyRunning, {}});
    auto job = std::make_shared<Job>();
    JobContext context{job->stop.get_token(), ProgressEmitter(shell, key.area), std::move(log)};
    // The thread shares ownership of the Job, which therefore outlives its table entry.
    auto thread_body = [this, key, job, body = std::move(body), context = std::move(context)]() mutable {
        run(key, job, body, context);
    };
    // The thread is made under the lock, so it is in the table before its end can be recorded.
    try {
        job->thread = factory_ ? factory_(std::move(thread_body)) : std::thread(std::move(thread_body));
    } catch (const std::exception& refused) {
        // No table entry exists yet, so a refused thread leaves nothing to undo.
        return std::unexpected(JobStartError{JobStartError::Kind::ThreadRefused, refused.what()});
    }
    jobs_.emplace(std::move(key), std::move(job));
    return {};
}

void JobRegistry::run(const JobKey& key, const std::shared_ptr<Job>& job, JobBody& body, JobContext& context) {
    // An exception that left the thread function would terminate the whole program.
    try {
        body(context);
    } catch (const std::exception& failure) {
        context.log_line(fmt::format("{}: задача {} прервана: {}", log_area(key.area), key.subject, failure.what()));
    } catch (...) {
        context.log_line(fmt::format("{}: задача {} прервана", log_area(key.area), key.subject));
    }
    end(key, job);
    // The body's captures go with the thread function after this; when they held the last
    // reference to the application state, the registry is destroyed on this thread.
}

void JobRegistry::end(const JobKey& key, const std::shared_ptr<Job>& job) {
    std::lock_guard guard(lock_);
    job->ended = true;
    // Destroying a joinable std::thread terminates the program, so the handle is moved out before
    // the job can go.
    if (job->thread.joinable()) ended_threads_.push_back(std::move(job->thread));
    // The pointer comparison makes sure that a job removes its own entry and not another one under
    // the same key.
    if (const auto found = jobs_.find(key); found != jobs_.end() && found->second == job) jobs_.erase(found);
    job_ended_.notify_all();
}

void JobRegistry::join_ended(std::unique_lock<std::mutex>& guard) {
    std::vector<std::thread> ended;
    ended.swap(ended_threads_);
    // Unlocked before joining: an ended thread may still be destroying its captures, and other
    // calls need the lock meanwhile.
    guard.unlock();
    for (std::thread& thread : ended) {
        // Happens when the registry is destroyed on a job's own thread; joining itself there would
        // fail, so the thread is detached.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

void JobRegistry::set_thread_factory(ThreadFactory factory) {
    std::lock_guard guard(lock_);
    factory_ = std::move(factory);
}

JobStatus JobRegistry::status(const JobKey& key) const {
    std::lock_guard guard(lock_);
    const auto found = jobs_.find(key);
    if (found == jobs_.end()) return JobStatus::Idle;
    return found->second->stop.stop_requested() ? JobStatus::Stopping : JobStatus::Running;
}

std::size_t JobRegistry::running() const {
    std::lock_guard guard(lock_);
    return jobs_.size();
}

bool JobRegistry::request_stop(const JobKey& key) {
    std::lock_guard guard(lock_);
    const auto found = jobs_.find(key);
    if (found == jobs_.end()) return false;
    found->second->stop.request_stop();
    return true;
}

// A job must not wait for its own key: ended is set after its body returns, so the wait would not
// finish.
void JobRegistry::wait(const JobKey& key) {
    std::unique_lock guard(lock_);
    if (const auto found = jobs_.find(key); found != jobs_.end()) {
        // The shared pointer keeps the ended flag readable after end has erased the entry.
        const std::shared_ptr<Job> job = found->second;
        job_ended_.wait(guard, [&job] { return job->ended; });
    }
    join_ended(guard);
}

void JobRegistry::stop(const JobKey& key) {
    request_stop(key);
    wait(key);
}

void JobRegistry::wait_all() {
    std::unique_lock guard(lock_);
    // Waits for an empty table, so a job started during the wait prolongs it.
    job_ended_.wait(guard, [this] { return jobs_.empty(); });
    join_ended(guard);
}

void JobRegistry::stop_area(JobArea area) {
    std::unique_lock guard(lock_);
    std::vector<std::shared_ptr<Job>> stopped;
    for (const auto& [key, job] : jobs_) {
        if (key.area != area) continue;
        job->stop.request_stop();
        stopped.push_back(job);
    }
    // Waits for the jobs collected above; one started in this area later is neither stopped nor
    // awaited.
    job_ended_.wait(guard, [&stopped] {
        return std::all_of(stopped.begin(), stopped.end(), [](const auto& job) { return job->ended; });
    });
    join_ended(guard);
}

void JobRegistry::stop_all() {
    {
        std::lock_guard guard(lock_);
        for (const auto& [key, job] : jobs_) job->stop.request_stop();
    }
    // The block above has released the mutex, which wait_all locks again and which is not
    // recursive.
    wait_all();
}

}  // namespace velkora
