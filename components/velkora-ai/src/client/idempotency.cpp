/*
 * Makes a key in the form of a version 4 UUID from a hash of the time, a counter, a stack address
 * and the process id.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "velkora-ai/client.hpp"

#include "records/sha256.hpp"

namespace velkora::ai {
namespace {

std::atomic<std::uint64_t> key_counter{0};

std::uint64_t nanoseconds_since_1970() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

}  // namespace

std::string new_idempotency_key() {
    const int local = 0;
    // Keeps two calls within the same clock tick apart, also from different threads.
    const std::uint64_t count = key_counter.fetch_add(1);
    const std::string seed = fmt::format("{}:{}:{}:{}", nanoseconds_since_1970(), count,
                                         static_cast<const void*>(&local), static_cast<long>(getpid()));
    const std::string h = sha256_hex16(seed);
    // Digits 12 and 16 of the hash are skipped, as the fixed "4" and "a" stand in their places.
    return fmt::format("{}-{}-4{}-a{}-{}", h.substr(0, 8), h.substr(8, 4), h.substr(13, 3), h.substr(17, 3),
                       h.substr(20, 12));
}

}  // namespace velkora::ai
