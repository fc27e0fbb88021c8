/*
 * Runs posted tasks on threads started on demand, and keeps two such pools, each made at its first
 * use. post queues a task and wakes an idle thread or adds one; run_thread takes tasks until it
 * has waited out the idle time or the pool stops with an empty queue. lock_ guards the queue, the
 * counters and the thread list, and is released while a task runs.
 */
#include "velkora-app/commands/runtime.hpp"

#include <algorithm>

#include "velkora-app-base/app_config.hpp"

namespace velkora {

TaskPool::TaskPool(unsigned max_threads, std::optional<std::chrono::milliseconds> idle_timeout)
    : max_threads_(std::max(1u, max_threads)), idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    // Joined without lock_, which the threads need to finish; they empty the queue before they
    // stop.
    for (auto& w : threads_) w.thread.join();
}

void TaskPool::reap_finished() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->done) {
            // done is set under lock_, so a thread seen here has already released it and the join
            // waits only for its exit.
            it->thread.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

void TaskPool::post(std::function<void()> task) {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(task));
    reap_finished();
    // Every queued task beyond the idle threads gets a thread of its own, up to the maximum.
    if (queue_.size() > idle_ && alive_ < max_threads_) {
        // With one idle thread, the second of two quick posts gets here: idle_ counts that thread
        // until it has retaken lock_, and 2 > 1.
        add_thread();
    } else {
        work_ready_.notify_one();
    }
}

void TaskPool::start_thread() {
    std::lock_guard guard(lock_);
    if (alive_ == 0 && !stopping_) add_thread();
}

void TaskPool::add_thread() {
    Worker& worker = threads_.emplace_back();
    ++alive_;
    // The caller holds lock_, so the new thread cannot pass its first line before worker.thread is
    // assigned.
    worker.thread = std::thread([this, &worker] { run_thread(worker); });
}

void TaskPool::wait_idle() {
    std::unique_lock guard(lock_);
    became_idle_.wait(guard, [this] { return queue_.empty() && running_ == 0; });
}

void TaskPool::run_thread(Worker& self) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            bool woke = true;
            if (idle_timeout_) {
                woke = work_ready_.wait_for(guard, *idle_timeout_, [this] { return !queue_.empty() || stopping_; });
            } else {
                work_ready_.wait(guard, [this] { return !queue_.empty() || stopping_; });
            }
            --idle_;
            if (!woke) break;
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        guard.unlock();
        task();
        // Destroys what the task captured before running_ drops, so wait_idle returns only after
        // that too.
        task = nullptr;
        guard.lock();
        --running_;
        if (queue_.empty() && running_ == 0) became_idle_.notify_all();
    }
    --alive_;
    self.done = true;
}

CommandRuntime::~CommandRuntime() = default;

TaskPool& CommandRuntime::workers() {
    std::lock_guard guard(lock_);
    if (!workers_) {
        // hardware_concurrency may return 0 when the count is unknown.
        const unsigned n = std::max(kMinWorkerThreads, std::thread::hardware_concurrency());
        workers_ = std::make_unique<TaskPool>(n,
                                              std::chrono::duration_cast<std::chrono::milliseconds>(kWorkerThreadIdle));
    }
    return *workers_;
}

TaskPool& CommandRuntime::blocking() {
    std::lock_guard guard(lock_);
    if (!blocking_) {
        blocking_ = std::make_unique<TaskPool>(
            kMaxBlockingThreads, std::chrono::duration_cast<std::chrono::milliseconds>(kBlockingThreadIdle));
    }
    return *blocking_;
}

void CommandRuntime::wait_idle() {
    TaskPool* pools[2];
    {
        std::lock_guard guard(lock_);
        pools[0] = workers_.get();
        pools[1] = blocking_.get();
    }
    // Waits without lock_, so running tasks can still call workers() or blocking().
    for (TaskPool* pool : pools) {
        if (pool) pool->wait_idle();
    }
}

}  // namespace velkora
