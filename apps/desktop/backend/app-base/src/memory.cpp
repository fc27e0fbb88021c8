#include "velkora-app-base/memory.hpp"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace velkora {
namespace {

constexpr int kMapThreshold = 1 << 20;
constexpr int kTrimThreshold = 64 << 20;

}  // namespace

void set_memory_policy() {
    // A fixed threshold also stops glibc from raising it after each large free.
    ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    // Threads share the heaps beyond one per core instead of each taking one of its own.
    ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

void give_back_memory() { ::malloc_trim(0); }

}  // namespace velkora
