// The parts a split cuts and the names of their files.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-documents/pages/page_files.hpp"

namespace velkora {
namespace {

using Part = std::vector<std::uint64_t>;

// The pages from `first` up to but not including `end`. `end` must not be below `first`, because
// the unsigned difference passed to reserve would wrap to a huge number.
Part page_run(std::uint64_t first, std::uint64_t end) {
    Part part;
    part.reserve(end - first);
    for (std::uint64_t page = first; page < end; ++page) part.push_back(page);
    return part;
}

}  // namespace

// Seven pages cut by 3 give 0-2, 3-5 and 6. The step is capped at the pages left, so a huge size
// can't overflow `first`. Ranges count from 1 and include both ends: 2 to 5 becomes pages 1 to 4.
// A start of 0 counts as 1, an end past the document is cut, and reversed or outlying ranges are
// dropped. Overlapping ranges each give their own part.
std::expected<std::vector<Part>, AppError> split_parts(const SplitRule& rule, std::uint64_t page_count) {
    std::vector<Part> parts;
    if (rule.kind == SplitRule::Kind::Every) {
        if (rule.size == 0) return std::unexpected(AppError::of(ErrorKind::PartTooSmall));
        for (std::uint64_t first = 0; first < page_count; first += std::min(rule.size, page_count - first))
            parts.push_back(page_run(first, first + std::min(rule.size, page_count - first)));
    } else {
        for (const auto& [from, to] : rule.ranges) {
            const std::uint64_t first = from == 0 ? 0 : from - 1;
            const std::uint64_t end = std::min(to, page_count);
            if (first < end) parts.push_back(page_run(first, end));
        }
    }
    if (parts.empty()) return std::unexpected(AppError::of(ErrorKind::NoParts));
    return parts;
}

// Needs a part with at least one page, which split_parts ensures. Only the first and last page are
// read, and 1 is added for display.
std::string part_label(const Part& part) {
    const std::uint64_t first = part.front() + 1;
    const std::uint64_t last = part.back() + 1;
    if (first == last) return fmt::format("стр. {}", first);
    return fmt::format("стр. {}\u2013{}", first, last);
}

// Counters 0 and 1 both give the plain name, so numbering starts at 2, as in "Report (стр. 4)
// 2.pdf".
std::string part_file_name(std::string_view base, std::string_view label, std::uint64_t counter) {
    if (counter < 2) return fmt::format("{} ({}).pdf", base, label);
    return fmt::format("{} ({}) {}.pdf", base, label, counter);
}

// A slash would lead into another folder, and a zero byte would end the path early in system
// calls.
std::expected<void, AppError> check_part_base(std::string_view base) {
    if (base == "." || base == ".." || base.find('/') != std::string_view::npos ||
        base.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::of(ErrorKind::BadPartName, base));
    return {};
}

}  // namespace velkora
