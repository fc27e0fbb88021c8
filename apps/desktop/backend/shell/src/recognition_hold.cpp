/*
 * A promise set once wakes all waiters, unless their shared deadline passes first.
 */
#include "recognition_hold.hpp"

namespace velkora::shell {

RecognitionHold::RecognitionHold()
    : deadline_(std::chrono::steady_clock::now() + kLongestHold),
      go_(release_.get_future().share()) {}

void RecognitionHold::release() {
    // A second set_value would throw.
    std::call_once(released_, [this] { release_.set_value(); });
}

void RecognitionHold::wait() const {
    // Past the deadline this returns at once.
    go_.wait_until(deadline_);
}

}  // namespace velkora::shell
