#pragma once
// How many processors the process may keep busy at once.

#include <cstdint>

namespace ostrel::ocr {

// The processors of the process's affinity mask, bounded by the CPU quota of its control group
// (a quota of 1.5 processors allows 2); at least 1.
std::uint32_t usable_cores();

}  // namespace ostrel::ocr
