/*
 * Holds waiting callers until release is called or a deadline fixed at construction passes,
 * whichever comes first.
 */
#include "velkora-app/recognition_hold.hpp"

namespace velkora {

RecognitionHold::RecognitionHold(std::chrono::steady_clock::duration longest)
    : deadline_(std::chrono::steady_clock::now() + longest), go_(release_.get_future().share()) {}

void RecognitionHold::release() {
    // A second set_value on a promise throws, so repeated releases are absorbed here.
    std::call_once(released_, [this] { release_.set_value(); });
}

// The deadline is counted from construction, so a late caller waits only for what is left.
void RecognitionHold::wait() const { go_.wait_until(deadline_); }

}  // namespace velkora
