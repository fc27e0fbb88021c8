#pragma once
// A guard for read-only file mappings against the file shrinking under them. Reading a page of a
// mapping past the file's end raises SIGBUS; for a guarded mapping a process-wide handler puts
// zero pages in place of the faulting page and the rest of the mapping, marks the mapping
// damaged, and lets the read go on. Faults anywhere else go to the handler that was installed
// before (or end the process as they would have).

#include <atomic>
#include <cstddef>

namespace velkora::pdf::detail {

// Whether up to this many mappings may be guarded at once.
inline constexpr std::size_t kMaxGuardedMappings = 1024;

// Guards the mapping [begin, begin + length); `damaged` is set when it loses pages and must
// outlive the guard. False when it cannot be guarded (the handler could not be installed, or
// kMaxGuardedMappings are guarded): the caller must not keep such a mapping.
bool guard_mapping(const void* begin, std::size_t length, std::atomic<bool>* damaged);
// Ends the guard of the mapping starting at `begin`; before the mapping is unmapped.
void unguard_mapping(const void* begin);

}  // namespace velkora::pdf::detail
