#pragma once
// The sequence diff with a time limit, over two sequences of 32-bit ids (the old one and the new
// one). Patience first: ids that occur exactly once in each stretch anchor it, and the stretches
// between anchors are diffed again the same way; a stretch without such ids is diffed with
// Myers' linear-space algorithm, which looks at the deadline in its loop. Once the deadline has
// passed nothing is refined any more: every stretch not yet resolved comes back as one replace
// (a plain deletion or insertion when one side of it is empty).
//
// The operations cover both sequences completely and in order. They are compacted: a deletion,
// then an insertion, slides over identical neighbouring ids when that joins it to the next (or
// the previous) change, and changes that touch come back as one operation, so a deletion
// directly followed by an insertion is one replace. Equal runs are never empty.
// Pure; touches only its inputs and locals.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velkora::compare {

struct SequenceOp {
    enum class Kind : std::uint8_t { Equal, Delete, Insert, Replace };
    Kind kind = Kind::Equal;
    // The stretch of each side; an empty range (a deletion's new side, an insertion's old side)
    // stands at the position where the change lies. Equal runs have ranges of equal length.
    std::size_t old_start = 0, old_length = 0;
    std::size_t new_start = 0, new_length = 0;

    friend bool operator==(const SequenceOp&, const SequenceOp&) = default;
};

using DiffClock = std::chrono::steady_clock;

std::vector<SequenceOp> diff_sequences(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids,
                                       DiffClock::time_point deadline);

}  // namespace velkora::compare
