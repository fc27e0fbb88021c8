/*
 * Works out how many processors the process may use: the size of its affinity mask, lowered to the
 * control group's quota when one can be read. Failures do not surface as errors, and the result is
 * at least 1.
 */
#include "ostrel-ocr-core/utils/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>

namespace ostrel::ocr {
namespace {

// The processors a quota of the control group version 2 allows ("200000 100000" is 2), rounded
// up; none without a quota ("max …") or without such a group.
std::optional<std::uint32_t> quota_cores() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line, group;
    while (std::getline(membership, line))
        if (line.starts_with("0::")) group = line.substr(3);
    if (group.empty()) return std::nullopt;
    std::ifstream limit("/sys/fs/cgroup" + group + "/cpu.max");
    std::string quota_text, period_text;
    if (!(limit >> quota_text >> period_text)) return std::nullopt;
    std::uint64_t quota = 0, period = 0;
    if (std::from_chars(quota_text.data(), quota_text.data() + quota_text.size(), quota).ec != std::errc{} ||
        std::from_chars(period_text.data(), period_text.data() + period_text.size(), period).ec != std::errc{} ||
        period == 0)
        return std::nullopt;
    // Adding period - 1 rounds up: 150000 over 100000 gives 249999 / 100000 = 2. A quota of 0 is
    // raised to 1.
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (quota + period - 1) / period));
}

}  // namespace

std::uint32_t usable_cores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::uint32_t cores = 1;
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0)
        cores = static_cast<std::uint32_t>(std::max(1, CPU_COUNT(&mask)));
    if (const auto quota = quota_cores()) cores = std::min(cores, *quota);
    return cores;
}

}  // namespace ostrel::ocr
