#include "velkora/recognition/page_slots.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velkora {

PageSlots& PageSlots::shared() {
    static PageSlots slots(std::max(1u, std::thread::hardware_concurrency()));
    return slots;
}

std::optional<PageSlots::Slot> PageSlots::take(const std::function<bool()>& wanted) {
    std::unique_lock guard(lock_);
    while (free_ == 0) {
        if (!wanted()) return std::nullopt;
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
