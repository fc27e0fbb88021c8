#include "fonts/mapping_guard.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace velkora::pdf::detail {
namespace {

// One guarded mapping. The handler reads slots without a lock, so a slot is published by its
// state: fields are written while it is Claimed and read only while it is Live.
enum SlotState : int { kFree, kClaimed, kLive };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> length{0};
    std::atomic<std::atomic<bool>*> damaged{nullptr};
};

std::array<Slot, kMaxGuardedMappings> slots;
struct sigaction previous_action {};
std::uintptr_t page_size = 4096;

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Hands the signal on to what handled SIGBUS before. With the default action, that action is
// restored: a faulting read, run again, then ends the process as it would have, and a signal
// sent by a process is sent again.
void pass_on(int signal, siginfo_t* info, void* context) {
    if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
        previous_action.sa_sigaction(signal, info, context);
        return;
    }
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0) ::raise(signal);
}

// Replaces the pages from the faulting one to the mapping's end by zero pages.
bool zero_rest_of_mapping(const Slot& slot, std::uintptr_t address) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
    const std::size_t length = slot.length.load(std::memory_order_relaxed);
    if (address < begin || address - begin >= length) return false;
    const std::uintptr_t page = address & ~(page_size - 1);
    const std::uintptr_t end = (begin + length + page_size - 1) & ~(page_size - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                         -1, 0);
    if (zeros == MAP_FAILED) return false;
    slot.damaged.load(std::memory_order_relaxed)->store(true, std::memory_order_relaxed);
    return true;
}

void on_sigbus(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kLive) continue;
        if (zero_rest_of_mapping(slot, address)) return;
    }
    pass_on(signal, info, context);
}

bool install_handler() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        if (const long size = ::sysconf(_SC_PAGESIZE); size > 0) page_size = static_cast<std::uintptr_t>(size);
        struct sigaction action {};
        action.sa_sigaction = on_sigbus;
        action.sa_flags = SA_SIGINFO;
        ::sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGBUS, &action, &previous_action) == 0;
    });
    return installed;
}

}  // namespace

bool guard_mapping(const void* begin, std::size_t length, std::atomic<bool>* damaged) {
    if (!install_handler()) return false;
    for (Slot& slot : slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
        slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_relaxed);
        slot.length.store(length, std::memory_order_relaxed);
        slot.damaged.store(damaged, std::memory_order_relaxed);
        slot.state.store(kLive, std::memory_order_release);
        return true;
    }
    return false;
}

void unguard_mapping(const void* begin) {
    const auto address = reinterpret_cast<std::uintptr_t>(begin);
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kLive ||
            slot.begin.load(std::memory_order_relaxed) != address)
            continue;
        int expected = kLive;
        if (!slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
        slot.begin.store(0, std::memory_order_relaxed);
        slot.length.store(0, std::memory_order_relaxed);
        slot.damaged.store(nullptr, std::memory_order_relaxed);
        slot.state.store(kFree, std::memory_order_release);
        return;
    }
}

}  // namespace velkora::pdf::detail
