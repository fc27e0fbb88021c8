/*
 * Cuts a stretch of two id sequences in two by growing one search from its start and one from its
 * end in alternating rounds. Round d gives each search d insertions or deletions, and runs of
 * equal ids cost nothing. Both searches live in the caller's `frontier`, and their first overlap
 * yields the returned points. The result is empty when the deadline passes first or no overlap is
 * found.
 */
#include "myers.hpp"

namespace velkora::compare::detail {

// The forward search keeps, per diagonal k = (x - old_begin) - (y - new_begin), the furthest x
// reached; the backward search keeps, per diagonal c = k - delta, the smallest y reached. The
// two meet on a shortest path; the snake where they meet is returned.
std::optional<std::pair<GridPoint, GridPoint>> middle_snake(std::span<const std::uint32_t> old_ids,
                                                            std::span<const std::uint32_t> new_ids,
                                                            const Stretch& stretch, DiffClock::time_point deadline,
                                                            std::vector<std::ptrdiff_t>& frontier) {
    using Index = std::ptrdiff_t;
    const Index left = static_cast<Index>(stretch.old_begin), right = static_cast<Index>(stretch.old_end);
    const Index top = static_cast<Index>(stretch.new_begin), bottom = static_cast<Index>(stretch.new_end);
    const Index delta = (right - left) - (bottom - top);
    const bool odd = (delta & 1) != 0;
    const Index max = ((right - left) + (bottom - top) + 1) / 2;
    // Shifts the base so that diagonals -(max + 1) to max + 1 are valid indexes: sizes 3 and 2
    // give max 3, offset 4 and width 9. Values left by an earlier call need no clearing, because a
    // round reads only the seeds at index 1 or entries already written in this call.
    const Index offset = max + 1;
    const std::size_t width = static_cast<std::size_t>(2 * max + 3);
    if (frontier.size() < 2 * width) frontier.resize(2 * width);
    Index* forward = frontier.data() + offset;
    Index* backward = frontier.data() + width + offset;
    forward[1] = left;
    backward[1] = bottom;
    const auto same = [&](Index x, Index y) {
        return old_ids[static_cast<std::size_t>(x)] == new_ids[static_cast<std::size_t>(y)];
    };
    const auto point = [](Index x, Index y) {
        return GridPoint{static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
    };

    for (Index d = 0; d <= max; ++d) {
        if (DiffClock::now() >= deadline) return std::nullopt;
        for (Index k = d; k >= -d; k -= 2) {
            Index x = 0, px = 0;
            // Coming from k + 1 is an insertion (y grows), from k - 1 a deletion (x grows); a tie
            // takes the deletion.
            if (k == -d || (k != d && forward[k - 1] < forward[k + 1])) {
                px = x = forward[k + 1];
            } else {
                px = forward[k - 1];
                x = px + 1;
            }
            Index y = top + (x - left) - k;
            const Index py = (d == 0 || x != px) ? y : y - 1;
            while (x < right && y < bottom && same(x, y)) ++x, ++y;
            forward[k] = x;
            const Index c = k - delta;
            // For an odd delta the backward entries compared are those of round d - 1. Old {1, 2}
            // against new {2}: in round 1, k = 1 steps to (1, 0), runs on to (2, 1) and passes
            // backward[0] = 0, so (0, 0) to (2, 1) is returned.
            if (odd && c >= -(d - 1) && c <= d - 1 && y >= backward[c]) return std::pair{point(px, py), point(x, y)};
        }
        for (Index c = d; c >= -d; c -= 2) {
            Index y = 0, py = 0;
            if (c == -d || (c != d && backward[c - 1] > backward[c + 1])) {
                py = y = backward[c + 1];
            } else {
                py = backward[c - 1];
                y = py - 1;
            }
            const Index k = c + delta;
            Index x = left + (y - top) + k;
            const Index px = (d == 0 || y != py) ? x : x + 1;
            while (x > left && y > top && same(x - 1, y - 1)) --x, --y;
            backward[c] = y;
            // This search walks towards the start, so the point it reached is the snake's start
            // and the point before its step is the end.
            if (!odd && k >= -d && k <= d && x <= forward[k]) return std::pair{point(x, y), point(px, py)};
        }
    }
    return std::nullopt;
}

}  // namespace velkora::compare::detail
