#include "velkora-work/recognition/page_slots.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using velkora::PageSlots;

// Pages wait for a free slot; a page no longer wanted while it waits (its document closed or
// changed) is not started, and a slot given back lets the next page in.
TEST(PageSlots, APageWaitsForASlotAndIsDroppedOnceNoLongerWanted) {
    PageSlots slots(2);
    auto always = [] { return true; };
    std::optional<PageSlots::Slot> first = slots.take(always);
    std::optional<PageSlots::Slot> second = slots.take(always);
    ASSERT_TRUE(first && second);

    std::atomic<bool> wanted{true};
    auto dropped = std::async(std::launch::async,
                              [&] { return slots.take([&] { return wanted.load(); }).has_value(); });
    EXPECT_EQ(dropped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    wanted = false;
    EXPECT_FALSE(dropped.get());

    auto next = std::async(std::launch::async, [&] { return slots.take(always).has_value(); });
    first.reset();
    EXPECT_TRUE(next.get());
    EXPECT_FALSE(slots.take([] { return false; }).has_value());
}
