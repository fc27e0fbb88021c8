/*
 * Runs real system programs to check three ways of starting a child: waiting for its exit status,
 * leaving it detached, and collecting its output until a deadline or stop request. In each, a
 * program that cannot be started is an error, not an exit status.
 */
#include "velkora-app-base/process.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app_base_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(Process, RunAndWaitAnswersTheExitStatus) {
    EXPECT_EQ(run_and_wait({"/bin/true"}).value(), 0);
    EXPECT_EQ(run_and_wait({"/bin/sh", "-c", "exit 7"}).value(), 7);
    EXPECT_EQ(run_and_wait({"/nonexistent/tool"}).error().message(), "No such file or directory");
}

TEST(Process, SpawnDetachedPassesArgumentsUnchanged) {
    TempDir dir;
    // One argument with shell characters: it names a file, it runs nothing.
    const fs::path target = dir / "a b;$(echo x)`id`&";
    ASSERT_TRUE(spawn_detached({"/usr/bin/touch", target.string()}));
    // The detached start does not wait for touch to finish, so the file is polled for up to 100 ×
    // 50 ms = 5 s.
    for (int i = 0; i < 100 && !fs::exists(target); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(spawn_detached({"/nonexistent/velkora"}).error().message(), "No such file or directory");
}

TEST(Process, RunCapturedCollectsOutputAndKillsTheWholeGroupAtTheDeadline) {
    auto run = run_captured({"sh", "-c", "echo out; echo err >&2; exit 3"}, {});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 3);
    EXPECT_EQ(run->out, "out\n");
    EXPECT_EQ(run->err, "err\n");
    EXPECT_EQ(run_captured({"no-such-program-of-velkora"}, {}).error(), "No such file or directory");
    const auto start = std::chrono::steady_clock::now();
    // The child and its own child both hold the pipes; both go.
    auto slow = run_captured({"sh", "-c", "sleep 60 & sleep 60; echo late"},
                             {std::chrono::steady_clock::now() + std::chrono::milliseconds(300), {}, -1});
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->timed_out);
    EXPECT_EQ(slow->out, "");
    // The bound lies between the 300 ms deadline and the 60 s sleeps: a background sleep left
    // alive would keep the pipes open, and reading them to their end would take the full minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::stop_source stop;
    stop.request_stop();
    // With no real deadline, only the stop requested beforehand can end this run early.
    auto stopped = run_captured({"sleep", "60"}, {std::chrono::steady_clock::time_point::max(), stop.get_token(), -1});
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stopped);
}
