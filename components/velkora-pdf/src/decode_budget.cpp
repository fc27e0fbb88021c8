/*
 * Counts the bytes and work units that decoding uses against shared limits. A reading takes bytes
 * through its hold and blocks while the budget is full, until enough bytes come back or the
 * waiting could no longer end by itself. The byte and holder counts change under the budget's one
 * lock, and a release wakes the waiters once that lock is free. Holds nest per thread, so they
 * must be destroyed in the reverse order of their construction.
 */
#include "velkora-pdf/decode_budget.hpp"

#include <algorithm>

namespace velkora::pdf {
namespace {

thread_local DecodeHold* current_hold = nullptr;

}  // namespace

std::size_t DecodeBudget::peak() const {
    const std::lock_guard held(lock_);
    return peak_;
}

bool DecodeBudget::spend_work(std::uint64_t units) {
    const std::uint64_t before = work_spent_.fetch_add(units, std::memory_order_relaxed);
    // Compared by subtraction so that a huge `units` cannot wrap the sum: with a limit of 100 and
    // 90 spent, 10 more pass and 11 fail. Refused units stay counted.
    return before <= work_limit_ && units <= work_limit_ - before;
}

void DecodeBudget::keep(std::size_t bytes) {
    const std::lock_guard held(lock_);
    used_ += bytes;
    peak_ = std::max(peak_, used_);
}

void DecodeBudget::give_back(std::size_t bytes) {
    {
        const std::lock_guard held(lock_);
        used_ -= std::min(bytes, used_);
    }
    changed_.notify_all();
}

DecodeHold::DecodeHold(DecodeBudget& budget) : budget_(budget), previous_(current_hold) { current_hold = this; }

DecodeHold::~DecodeHold() {
    give_back(held_);
    current_hold = previous_;
}

DecodeHold* DecodeHold::current() { return current_hold; }

void DecodeHold::take(std::size_t bytes) {
    if (bytes == 0) return;
    DecodeBudget& b = budget_;
    std::unique_lock held(b.lock_);
    const bool holding = held_ > 0;
    if (holding) ++b.waiting_holders_;
    b.changed_.notify_all();  // the readings that wait for all holders to wait look again
    b.changed_.wait(held, [&] {
        if (b.used_ + bytes <= b.limit_) return true;
        // Bytes the budget keeps itself go only when the work ends: they never hold a reading up
        // when no other reading holds anything.
        return holding ? b.waiting_holders_ == b.holders_ : b.holders_ == 0;
    });
    if (holding) --b.waiting_holders_;
    else ++b.holders_;
    b.used_ += bytes;
    b.peak_ = std::max(b.peak_, b.used_);
    held_ += bytes;
}

void DecodeHold::give_back(std::size_t bytes) {
    bytes = std::min(bytes, held_);
    if (bytes == 0) return;
    {
        const std::lock_guard held(budget_.lock_);
        budget_.used_ -= bytes;
        held_ -= bytes;
        if (held_ == 0) --budget_.holders_;
    }
    budget_.changed_.notify_all();
}

void DecodeHold::hand_to_budget(std::size_t bytes) {
    bytes = std::min(bytes, held_);
    if (bytes == 0) return;
    {
        const std::lock_guard held(budget_.lock_);
        // `used_` stays as it is: the bytes still count, but no longer as this hold's.
        held_ -= bytes;
        if (held_ == 0) --budget_.holders_;
    }
    budget_.changed_.notify_all();
}

}  // namespace velkora::pdf
