#pragma once
// The middle snake of Myers' linear-space diff.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sequence_parts.hpp"

namespace velkora::compare::detail {

struct GridPoint {
    std::size_t x = 0;  // old position
    std::size_t y = 0;  // new position
};

// The middle snake of a stretch whose two sides are not empty: the path from `start` to `end`
// is at most one insertion or deletion plus a run of equal ids, and it lies on a shortest edit
// path through the stretch. Nothing once the deadline has passed (looked at once per edit
// distance). `frontier` is scratch space reused between calls.
std::optional<std::pair<GridPoint, GridPoint>> middle_snake(std::span<const std::uint32_t> old_ids,
                                                            std::span<const std::uint32_t> new_ids,
                                                            const Stretch& stretch, DiffClock::time_point deadline,
                                                            std::vector<std::ptrdiff_t>& frontier);

}  // namespace velkora::compare::detail
