// Long work through the job registry: progress in order, a stop within one step, nothing left
// running, and no registry lock held while a job is waited for.

#include "velkora-work/jobs/job_registry.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app_base_fixture.hpp"

using namespace velkora;

namespace {

// Runs jobs on a JobRegistry against a fake shell that records the events they send and a log
// written under the bench's folders. Each test builds its own Bench, and StepGate hands steps back
// and forth between the test and a job's body. Members are initialised in the order they are
// declared, so folders must precede the shell and the log that are built from it. The registry
// comes last and is therefore destroyed first, while the shell and log given to its jobs still
// exist.
struct Bench {
    test_support::Folders folders;
    FakeShell shell{folders.resolver, {"velkora"}};
    // The callback returning 0 fixes the time, so the failure test can compare a whole log line,
    // 00:00:00 included.
    LogSinkHandle log = LogSink::open(
        *folders.resolver->log, [] { return 0; }, -1);
    JobRegistry jobs;

    std::vector<std::string> log_lines() const {
        return test_support::lines_of(test_support::read_text(folders.log_file()));
    }
};

// Steps that the test hands out one at a time; the job's wait for the next one ends on a stop.
class StepGate {
public:
    // Grants add up: after grant(3) the calls take(1) to take(3) pass, and take(4) waits.
    void grant(int steps) {
        {
            std::lock_guard guard(lock_);
            granted_ += steps;
        }
        changed_.notify_all();
    }
    // In the job: true once step `n` is granted, false when the stop came first.
    bool take(const JobContext& job, int n) {
        std::unique_lock guard(lock_);
        // The stop token wakes the wait without a notification. The result is the condition
        // itself, so a step granted before the stop is still taken.
        return changed_.wait(guard, job.stop, [&] { return granted_ >= n; });
    }
    void sent(int n) {
        {
            std::lock_guard guard(lock_);
            sent_ = n;
        }
        changed_.notify_all();
    }
    // Has no stop and no timeout: the steps must be granted first, or the test waits here for
    // good.
    void wait_sent(int n) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return sent_ >= n; });
    }

private:
    std::mutex lock_;
    // The job and the test wait here on different conditions, hence notify_all. The _any variant
    // is needed because std::condition_variable cannot wait on a stop token.
    std::condition_variable_any changed_;
    int granted_ = 0, sent_ = 0;
};

std::vector<FakeShell::Event> events_named(const FakeShell& shell, std::string_view name) {
    std::vector<FakeShell::Event> out;
    for (const FakeShell::Event& event : shell.events())
        if (event.name == name) out.push_back(event);
    return out;
}

}  // namespace

TEST(JobRegistry, ProgressInOrderAndAStopWithinOneStep) {
    Bench b;
    StepGate gate;
    const JobKey key = JobKey::of(JobArea::Recognition, 7);
    // Written in the job's body and read by the test after stop returns, so it relies on stop
    // waiting for the body to end.
    std::optional<JobStatus> seen_on_stop;
    auto started = b.jobs.start(key, b.shell, b.log, [&](JobContext& job) {
        // The loop has no end of its own: after three steps it blocks in take(4) until the stop
        // arrives.
        for (int step = 1;; ++step) {
            if (!gate.take(job, step)) {
                // Waiting for this job must leave the registry free to answer.
                seen_on_stop = b.jobs.status(key);
                return;
            }
            job.progress.send(Json{{"done", step}});
            // Reported after the send, so once wait_sent(3) returns the shell already has all
            // three events.
            gate.sent(step);
        }
    });
    ASSERT_TRUE(started);
    gate.grant(3);
    gate.wait_sent(3);
    EXPECT_EQ(b.jobs.status(key), JobStatus::Running);
    EXPECT_EQ(b.jobs.start(key, b.shell, b.log, [](JobContext&) {}).error().kind, JobStartError::Kind::AlreadyRunning);

    b.jobs.stop(key);
    EXPECT_EQ(seen_on_stop, JobStatus::Stopping);
    EXPECT_EQ(b.jobs.status(key), JobStatus::Idle);
    EXPECT_EQ(b.jobs.running(), 0u);
    std::vector<Json> payloads;
    for (const auto& event : b.shell.events()) {
        EXPECT_EQ(event.name, "ocr-progress");
        payloads.push_back(event.payload);
    }
    // Exactly three payloads: the fourth step was never granted, and the stop adds no event.
    EXPECT_EQ(payloads, (std::vector<Json>{{{"done", 1}}, {{"done", 2}}, {{"done", 3}}}));
    // The key is free again.
    EXPECT_TRUE(b.jobs.start(key, b.shell, b.log, [](JobContext&) {}));
    b.jobs.wait_all();
}

TEST(JobRegistry, StopAllEndsEveryJobAndAPauseWakesOnTheStop) {
    Bench b;
    for (std::uint64_t id : {1, 2, 3}) {
        // A pause of one hour would hang the test if the stop did not cut it short; pause then
        // returns false and the loop ends.
        ASSERT_TRUE(b.jobs.start(JobKey::of(JobArea::Comparison, id), b.shell, b.log, [](JobContext& job) {
            while (job.pause(std::chrono::hours(1))) {
            }
        }));
    }
    EXPECT_EQ(b.jobs.running(), 3u);
    b.jobs.stop_all();
    EXPECT_EQ(b.jobs.running(), 0u);
    EXPECT_FALSE(b.jobs.request_stop(JobKey::of(JobArea::Comparison, 1)));
}

TEST(JobRegistry, AFailureEscapingABodyIsLoggedAndEndsTheJob) {
    Bench b;
    // An exception leaving a thread's function would terminate the process, so the registry has to
    // catch it and log the area, the key and the message.
    ASSERT_TRUE(b.jobs.start({JobArea::Assistant, "chat-1"}, b.shell, b.log,
                             [](JobContext&) { throw std::runtime_error("сбой"); }));
    b.jobs.wait_all();
    EXPECT_EQ(b.jobs.running(), 0u);
    EXPECT_EQ(b.log_lines(), std::vector<std::string>{"00:00:00 ассистент: задача chat-1 прервана: сбой"});
}

TEST(JobRegistry, ARefusedThreadIsAnErrorAndLeavesNothingRegistered) {
    Bench b;
    // Throws what std::thread throws when the system has no thread to give.
    b.jobs.set_thread_factory([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const JobKey key{JobArea::Printing, "1"};
    const auto started = b.jobs.start(key, b.shell, b.log, [](JobContext&) {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, JobStartError::Kind::ThreadRefused);
    EXPECT_FALSE(started.error().detail.empty());
    EXPECT_EQ(b.jobs.status(key), JobStatus::Idle);
}

TEST(JobContext, EachAreaSendsItsOwnEvent) {
    Bench b;
    const std::pair<JobArea, std::string_view> cases[] = {
        {JobArea::Recognition, "ocr-progress"},
        {JobArea::Enhancement, "enhance-progress"},
        {JobArea::Comparison, "compare-progress"},
        {JobArea::Assistant, "ai-event"},
        {JobArea::Update, "update-progress"},
        {JobArea::Scanning, ""},
        {JobArea::Printing, ""},
    };
    for (const auto& [area, name] : cases) {
        ProgressEmitter(b.shell, area).send(Json{{"area", static_cast<int>(area)}});
        if (name.empty()) continue;
        // The shell is shared by all the cases, so a count of one also shows that no other area
        // uses this event name.
        const auto sent = events_named(b.shell, name);
        ASSERT_EQ(sent.size(), 1u) << name;
        EXPECT_EQ(sent[0].payload["area"], static_cast<int>(area));
    }
    EXPECT_EQ(b.shell.events().size(), 5u);  // scanning and printing send nothing
}
