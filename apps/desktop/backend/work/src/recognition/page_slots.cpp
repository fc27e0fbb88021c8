/*
 * Limits how many pages are recognized at once with a counter of free slots under a lock.
 */
#include "velkora-work/recognition/page_slots.hpp"

#include <chrono>

#include "velkora-ocr/engine.hpp"

namespace velkora {

PageSlots& PageSlots::shared() {
    static PageSlots slots(ocr::recognition_threads().pages_at_once);
    return slots;
}

std::optional<PageSlots::Slot> PageSlots::take(const std::function<bool()>& wanted) {
    std::unique_lock guard(lock_);
    while (free_ == 0) {
        if (!wanted()) return std::nullopt;
        // The timeout lets a waiting caller check wanted again about every 50 ms, even when no
        // slot is freed.
        freed_.wait_for(guard, std::chrono::milliseconds(50));
    }
    if (!wanted()) return std::nullopt;
    --free_;
    return Slot(*this);
}

void PageSlots::give_back() {
    {
        std::lock_guard guard(lock_);
        ++free_;
    }
    freed_.notify_one();
}

}  // namespace velkora
