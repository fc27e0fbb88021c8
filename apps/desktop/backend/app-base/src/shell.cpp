/*
 * Holds one type-erased shared pointer under a mutex, so threads can replace it or take a
 * reference of their own.
 */
#include "velkora-app-base/shell.hpp"

namespace velkora {

void Shell::manage_state(std::shared_ptr<void> state) {
    std::lock_guard guard(state_lock_);
    state_ = std::move(state);
}

std::shared_ptr<void> Shell::managed_state() const {
    std::lock_guard guard(state_lock_);
    return state_;
}

}  // namespace velkora
