#pragma once
// The pieces of the sequence diff: the solver (patience anchors, Myers between them, the
// deadline) and the compaction of its raw operations.

#include <vector>

#include "velkora-compare/sequence_diff.hpp"

namespace velkora::compare::detail {

// A stretch of both sequences: old [old_begin, old_end), new [new_begin, new_end).
struct Stretch {
    std::size_t old_begin = 0, old_end = 0;
    std::size_t new_begin = 0, new_end = 0;

    std::size_t old_size() const { return old_end - old_begin; }
    std::size_t new_size() const { return new_end - new_begin; }
    friend bool operator==(const Stretch&, const Stretch&) = default;
};

// The one change that covers a whole stretch: a replace, or a deletion or insertion when one
// side is empty. Nothing for an empty stretch.
void append_change(std::vector<SequenceOp>& out, const Stretch& stretch);
void append_equal(std::vector<SequenceOp>& out, std::size_t old_start, std::size_t new_start, std::size_t length);

// The operations before compaction: they cover both sequences in order, but runs may be split,
// changes may touch and equal runs may be empty.
std::vector<SequenceOp> solve_sequences(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids,
                                        DiffClock::time_point deadline);

// Merges touching runs, slides deletions, then insertions, and gives every run its kind.
std::vector<SequenceOp> compact_operations(std::vector<SequenceOp> raw, std::span<const std::uint32_t> old_ids,
                                           std::span<const std::uint32_t> new_ids);

}  // namespace velkora::compare::detail
