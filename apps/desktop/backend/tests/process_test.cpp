/*
 * Starts real system tools to pin down two ways of running a program: one waits and returns the
 * exit status, the other returns at once. Both report a program that cannot be started as an
 * error.
 */
#include "velkora/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_support.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(Process, RunAndWaitAnswersTheExitStatus) {
    EXPECT_EQ(run_and_wait({"/bin/true"}).value(), 0);
    EXPECT_EQ(run_and_wait({"/bin/sh", "-c", "exit 7"}).value(), 7);
    EXPECT_EQ(run_and_wait({"/nonexistent/tool"}).error(), "No such file or directory");
}

TEST(Process, SpawnDetachedPassesArgumentsUnchanged) {
    TempDir dir;
    // One argument with shell characters: it names a file, it runs nothing.
    const fs::path target = dir / "a b;$(echo x)`id`&";
    ASSERT_TRUE(spawn_detached({"/usr/bin/touch", target.string()}));
    // The detached process may still be running, so the file is awaited for up to 100 × 50 ms, or
    // 5 seconds.
    for (int i = 0; i < 100 && !fs::exists(target); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(target));
    // A single entry shows that the name was not split at its space.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(spawn_detached({"/nonexistent/velkora"}).error(), "No such file or directory");
}
