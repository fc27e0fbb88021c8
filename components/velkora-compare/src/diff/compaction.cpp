// Compaction of the raw operations of the sequence diff.

#include "sequence_parts.hpp"

namespace velkora::compare::detail {
namespace {

using Kind = SequenceOp::Kind;

// An operation on its way through compaction. Until compact_operations derives the final kind,
// every changed run carries Replace, whatever its lengths.
struct Run {
    SequenceOp op;
    int slid = 0;  // +1 once it slid down, -1 once it slid up: it never slides back

    bool changed() const { return op.kind != Kind::Equal; }
};

// The run of two touching changes.
Run merged(const Run& first, const Run& second, int slid) {
    // The two must touch on both sides, the second starting where the first ends; only then do the
    // summed lengths describe one stretch.
    SequenceOp op{Kind::Replace, first.op.old_start, first.op.old_length + second.op.old_length, first.op.new_start,
                  first.op.new_length + second.op.new_length};
    return {op, slid};
}

// Drops empty operations and folds neighbours of like nature, so changed and equal runs strictly
// alternate. slide relies on this: the neighbours of a change are equal runs, and the run two
// places away is a change.
std::vector<Run> joined_runs(const std::vector<SequenceOp>& raw) {
    std::vector<Run> runs;
    for (const SequenceOp& op : raw) {
        if (op.old_length == 0 && op.new_length == 0) continue;
        const bool changed = op.kind != Kind::Equal;
        if (!runs.empty() && runs.back().changed() == changed) {
            runs.back().op.old_length += op.old_length;
            runs.back().op.new_length += op.new_length;
            continue;
        }
        runs.push_back({op, 0});
        if (changed) runs.back().op.kind = Kind::Replace;
    }
    return runs;
}

// One side of the runs: the old side (deletions) or the new side (insertions).
struct Side {
    bool old_side;
    std::span<const std::uint32_t> ids;

    std::size_t start(const SequenceOp& op) const { return old_side ? op.old_start : op.new_start; }
    std::size_t length(const SequenceOp& op) const { return old_side ? op.old_length : op.new_length; }
    std::size_t other_length(const SequenceOp& op) const { return old_side ? op.new_length : op.old_length; }

    bool pure(const Run& run) const { return run.changed() && other_length(run.op) == 0; }

    // Whether the change's ids equal those `distance` further down (or up): it can slide there.
    bool can_slide(const SequenceOp& op, std::size_t distance, bool down) const {
        // The change may overlap its own target: with ids 7 7 7, a change at [0, 1) and distance
        // 2, two comparisons of 7 with 7 let it move to [2, 3).
        const std::size_t s = start(op), e = s + length(op);
        for (std::size_t k = 0; k < distance; ++k) {
            if (down ? ids[s + k] != ids[e + k] : ids[s - 1 - k] != ids[e - 1 - k]) return false;
        }
        return true;
    }
};

void shift(SequenceOp& op, std::size_t distance, bool down) {
    if (down) {
        op.old_start += distance;
        op.new_start += distance;
    } else {
        op.old_start -= distance;
        op.new_start -= distance;
    }
}

// Slides every pure change of one side over the whole equal run after it (or else before it)
// when the ids allow, so that it joins the change beyond.
void slide(std::vector<Run>& runs, const Side& side) {
    std::size_t i = 0;
    while (i < runs.size()) {
        Run& run = runs[i];
        if (!side.pure(run)) {
            ++i;
            continue;
        }
        // Example: old 1 7 7 8, new 1 7 9, the first 7 deleted. The equal 7 after it matches, so
        // the equal run before grows to 1 7, the deletion moves to [2, 3) and merges with the
        // change of 8 to 9: 7 8 is replaced by 9.
        if (run.slid >= 0 && i + 2 < runs.size() && runs[i + 2].changed() &&
            side.can_slide(run.op, runs[i + 1].op.old_length, true)) {
            const std::size_t distance = runs[i + 1].op.old_length;
            if (i > 0) {
                runs[i - 1].op.old_length += distance;
                runs[i - 1].op.new_length += distance;
            } else {
                // A change at the very start has no equal run before it to take the ids it slides
                // over, so one is made.
                runs.insert(runs.begin(), Run{{Kind::Equal, run.op.old_start, distance, run.op.new_start, distance}});
                ++i;
            }
            // Fetched again: the insertion above may have moved the runs and left the earlier
            // reference dangling.
            Run& moved = runs[i];
            shift(moved.op, distance, true);
            moved = merged(moved, runs[i + 2], +1);
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       runs.begin() + static_cast<std::ptrdiff_t>(i) + 3);
            // The index stays on the merged run, which may still be pure and slide further. Each
            // slide leaves fewer runs, so the loop ends.
            continue;
        }
        if (run.slid <= 0 && i >= 2 && runs[i - 2].changed() &&
            side.can_slide(run.op, runs[i - 1].op.old_length, false)) {
            const std::size_t distance = runs[i - 1].op.old_length;
            shift(run.op, distance, false);
            const std::size_t old_after = run.op.old_start + run.op.old_length;
            const std::size_t new_after = run.op.new_start + run.op.new_length;
            if (i + 1 < runs.size()) {
                SequenceOp& equal = runs[i + 1].op;
                // The ids passed on the way up now follow the change, so the equal run after it
                // begins at the change's new end.
                equal.old_start = old_after;
                equal.new_start = new_after;
                equal.old_length += distance;
                equal.new_length += distance;
            } else {
                runs.push_back(Run{{Kind::Equal, old_after, distance, new_after, distance}});
            }
            runs[i - 2] = merged(runs[i - 2], runs[i], -1);
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i) - 1,
                       runs.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // The merged run stands two places earlier and is tried again from there.
            i -= 2;
            continue;
        }
        ++i;
    }
}

}  // namespace

std::vector<SequenceOp> compact_operations(std::vector<SequenceOp> raw, std::span<const std::uint32_t> old_ids,
                                           std::span<const std::uint32_t> new_ids) {
    std::vector<Run> runs = joined_runs(raw);
    slide(runs, Side{true, old_ids});
    // The directions that deletions took must not bind the insertions of the second pass.
    for (Run& run : runs) run.slid = 0;
    slide(runs, Side{false, new_ids});
    std::vector<SequenceOp> ops;
    ops.reserve(runs.size());
    for (Run& run : runs) {
        SequenceOp& op = run.op;
        // The lengths alone decide the kind now: a pure change that merged with one of the other
        // side has become a replace.
        if (run.changed())
            op.kind = op.new_length == 0 ? Kind::Delete : op.old_length == 0 ? Kind::Insert : Kind::Replace;
        ops.push_back(op);
    }
    return ops;
}

}  // namespace velkora::compare::detail
