#pragma once
// The command runtime: a worker pool for asynchronous commands and a separate blocking pool for
// commands that wait on the network. Both start their threads on first use.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velkora {

// A pool of at most `max_threads` threads. A thread is started when a task arrives and no thread
// is idle; with an idle timeout, a thread that found no work for that long ends. Tasks run in
// the order they were posted, as threads become free. A task must not throw.
class TaskPool {
public:
    TaskPool(unsigned max_threads, std::optional<std::chrono::milliseconds> idle_timeout);
    // Runs every task already posted, then joins the threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);

    // Starts one thread now when none runs, to wait for the first task: no thread can start while
    // a library is being loaded, so a program that loads libraries on threads of its own starts
    // it before them.
    void start_thread();

    // Waits until no task is queued or running.
    void wait_idle();

private:
    struct Worker {
        std::thread thread;
        bool done = false;  // set by the thread, under the lock, as its last step
    };
    void run_thread(Worker& self);
    void add_thread();  // with the lock held
    void reap_finished();

    const unsigned max_threads_;
    const std::optional<std::chrono::milliseconds> idle_timeout_;
    std::mutex lock_;
    std::condition_variable work_ready_;
    std::condition_variable became_idle_;
    std::deque<std::function<void()>> queue_;
    std::list<Worker> threads_;
    unsigned alive_ = 0;
    unsigned idle_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

// The two pools of the dispatcher, each made when first asked for. Thread-safe.
class CommandRuntime {
public:
    CommandRuntime() = default;
    ~CommandRuntime();
    TaskPool& workers();
    TaskPool& blocking();
    // Waits until both pools have nothing queued or running.
    void wait_idle();

private:
    std::mutex lock_;
    std::unique_ptr<TaskPool> workers_;
    std::unique_ptr<TaskPool> blocking_;
};

}  // namespace velkora
