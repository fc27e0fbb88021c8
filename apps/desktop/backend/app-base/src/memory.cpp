#include "velkora/memory.hpp"

#include <malloc.h>

namespace velkora {
namespace {

constexpr int kMapThreshold = 1 << 20;
constexpr int kTrimThreshold = 64 << 20;

}  // namespace

void set_memory_policy() {
    // A fixed threshold also stops glibc from raising it after each large free.
    ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void give_back_memory() { ::malloc_trim(0); }

}  // namespace velkora
