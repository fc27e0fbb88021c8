// The solver of the sequence diff. Work is kept on an explicit stack, so deep nesting of
// stretches never deepens the call stack; tasks are pushed in reverse so that operations come
// out in order.

#include <algorithm>
#include <unordered_map>

#include "myers.hpp"
#include "sequence_parts.hpp"

namespace velkora::compare::detail {

void append_change(std::vector<SequenceOp>& out, const Stretch& stretch) {
    if (stretch.old_size() == 0 && stretch.new_size() == 0) return;
    using Kind = SequenceOp::Kind;
    // An empty side still keeps its position: old [4, 4) with new [2, 5) becomes an Insert at old
    // 4, length 0, and new 2, length 3.
    const Kind kind = stretch.old_size() == 0 ? Kind::Insert : stretch.new_size() == 0 ? Kind::Delete : Kind::Replace;
    out.push_back({kind, stretch.old_begin, stretch.old_size(), stretch.new_begin, stretch.new_size()});
}

// Dropping zero lengths here lets callers pass a prefix or suffix without testing it first.
void append_equal(std::vector<SequenceOp>& out, std::size_t old_start, std::size_t new_start, std::size_t length) {
    if (length > 0) out.push_back({SequenceOp::Kind::Equal, old_start, length, new_start, length});
}

namespace {

// One entry of the work stack. Patience and Myers say how `stretch` is to be split if its trimmed
// middle needs it; Emit carries a finished operation and leaves `stretch` unused.
struct Task {
    enum class Kind : std::uint8_t { Patience, Myers, Emit };
    Kind kind = Kind::Patience;
    Stretch stretch;
    SequenceOp op;  // for Emit
};

// Ids renumbered densely, so that occurrence counts live in plain arrays.
struct DenseIds {
    std::vector<std::uint32_t> old_ids, new_ids;
    std::size_t count = 0;
};

// Both sides share one map, so equal ids stay equal across them. Old {70, 9} and new {9, 500}
// become {0, 1} and {1, 2} with count 3.
DenseIds renumber(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids) {
    DenseIds dense;
    std::unordered_map<std::uint32_t, std::uint32_t> numbers;
    numbers.reserve(old_ids.size() + new_ids.size());
    const auto number = [&](std::uint32_t id) {
        // The size is read before the insertion, so a new id gets the next free number; a known id
        // keeps the one it has.
        return numbers.try_emplace(id, static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    dense.old_ids.reserve(old_ids.size());
    for (const std::uint32_t id : old_ids) dense.old_ids.push_back(number(id));
    dense.new_ids.reserve(new_ids.size());
    for (const std::uint32_t id : new_ids) dense.new_ids.push_back(number(id));
    dense.count = numbers.size();
    return dense;
}

// Works through the stretches from left to right. The top of `stack_` is the leftmost work left,
// so whatever `solve` appends straight to `out_` must come before everything still on the stack.
// Ids must be below `id_count`, since they index the count arrays directly.
class Solver {
public:
    Solver(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids, std::size_t id_count,
           DiffClock::time_point deadline)
        : old_(old_ids),
          new_(new_ids),
          deadline_(deadline),
          old_count_(id_count),
          new_count_(id_count),
          new_position_(id_count) {}

    std::vector<SequenceOp> run() {
        push_stretch(Task::Kind::Patience, {0, old_.size(), 0, new_.size()});
        while (!stack_.empty()) {
            // Copied before the pop, because the element is destroyed there and `solve` pushes
            // onto the same stack.
            const Task task = stack_.back();
            stack_.pop_back();
            if (task.kind == Task::Kind::Emit) out_.push_back(task.op);
            else solve(task.kind, task.stretch);
        }
        // Moves the member out, so a solver is good for one run.
        return std::move(out_);
    }

private:
    // Once true it stays true without another look at the clock, and the stretches still waiting
    // are then only trimmed and written as changes.
    bool expired() {
        if (!expired_ && DiffClock::now() >= deadline_) expired_ = true;
        return expired_;
    }

    void push_stretch(Task::Kind kind, const Stretch& stretch) {
        if (stretch.old_size() == 0 && stretch.new_size() == 0) return;
        stack_.push_back({kind, stretch, {}});
    }
    void push_op(const SequenceOp& op) { stack_.push_back({Task::Kind::Emit, {}, op}); }

    // Equal ends are emitted first (prefix) and pushed last (suffix); what lies between is
    // anchored by unique ids, or handed to Myers, or taken whole when time is up.
    void solve(Task::Kind kind, Stretch s) {
        std::size_t prefix = 0;
        while (s.old_begin + prefix < s.old_end && s.new_begin + prefix < s.new_end &&
               old_[s.old_begin + prefix] == new_[s.new_begin + prefix])
            ++prefix;
        append_equal(out_, s.old_begin, s.new_begin, prefix);
        s.old_begin += prefix;
        s.new_begin += prefix;
        std::size_t suffix = 0;
        // Stops at the start already advanced by the prefix, so no id is matched twice: old {1, 1}
        // against new {1} gives prefix 1, suffix 0 and a deletion at old 1.
        while (s.old_end - suffix > s.old_begin && s.new_end - suffix > s.new_begin &&
               old_[s.old_end - suffix - 1] == new_[s.new_end - suffix - 1])
            ++suffix;
        s.old_end -= suffix;
        s.new_end -= suffix;
        // Pushed before the middle is split, so that it comes off the stack after all of the
        // middle's parts.
        if (suffix > 0) push_op({SequenceOp::Kind::Equal, s.old_end, suffix, s.new_end, suffix});

        // The clock is tested last, so it is read only when both sides still have ids.
        if (s.old_size() == 0 || s.new_size() == 0 || expired()) {
            append_change(out_, s);
        } else if (kind == Task::Kind::Patience) {
            split_at_unique_ids(s);
        } else {
            split_at_middle_snake(s);
        }
    }

    void split_at_unique_ids(const Stretch& s) {
        const std::vector<std::pair<std::size_t, std::size_t>> anchors = unique_anchors(s);
        if (anchors.empty()) {
            // The halves made by Myers keep this kind, so unique ids are not looked for again
            // below this point.
            push_stretch(Task::Kind::Myers, s);
            return;
        }
        std::size_t old_end = s.old_end, new_end = s.new_end;
        // Goes from the last anchor to the first because the stack reverses the order. For old [0,
        // 5), new [0, 4) and anchors (1, 0) and (3, 2), the gaps pushed are old [4, 5) with new
        // [3, 4), old [2, 3) with new [1, 2), and at last old [0, 1) with an empty new side. Gaps
        // are anchored afresh, since an id repeated in the whole stretch may be unique within one.
        for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
            push_stretch(Task::Kind::Patience, {it->first + 1, old_end, it->second + 1, new_end});
            push_op({SequenceOp::Kind::Equal, it->first, 1, it->second, 1});
            old_end = it->first;
            new_end = it->second;
        }
        push_stretch(Task::Kind::Patience, {s.old_begin, old_end, s.new_begin, new_end});
    }

    // The ids found exactly once on each side of the stretch, as (old, new) positions, cut to
    // the longest chain that rises on both sides.
    std::vector<std::pair<std::size_t, std::size_t>> unique_anchors(const Stretch& s) {
        for (std::size_t i = s.old_begin; i < s.old_end; ++i) ++old_count_[old_[i]];
        for (std::size_t j = s.new_begin; j < s.new_end; ++j) {
            ++new_count_[new_[j]];
            // Holds the last occurrence, which is the only one whenever the count is 1; it is read
            // in no other case.
            new_position_[new_[j]] = j;
        }
        std::vector<std::pair<std::size_t, std::size_t>> unique;
        for (std::size_t i = s.old_begin; i < s.old_end; ++i) {
            const std::uint32_t id = old_[i];
            if (old_count_[id] == 1 && new_count_[id] == 1) unique.emplace_back(i, new_position_[id]);
        }
        // Clears just the entries this stretch touched, so the cost follows the stretch and not
        // the number of ids. The next call relies on finding all counts at zero.
        for (std::size_t i = s.old_begin; i < s.old_end; ++i) old_count_[old_[i]] = 0;
        for (std::size_t j = s.new_begin; j < s.new_end; ++j) new_count_[new_[j]] = 0;
        return longest_rising_chain(unique);
    }

    // The pairs must arrive with rising old positions, as the scan in `unique_anchors` yields
    // them, so only the new positions are left to order. `previous` links each pair to the one
    // before it in its chain, with pairs.size() as the end mark.
    static std::vector<std::pair<std::size_t, std::size_t>> longest_rising_chain(
        const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
        // Patience sorting over the new positions: tails[l] ends the best chain of length l + 1.
        std::vector<std::size_t> tails, previous(pairs.size(), pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // New positions 5, 1, 3: 1 replaces 5 as the end of length 1, then 3 extends it to
            // length 2, so the chain is 1, 3.
            const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[i].second,
                                             [&](std::size_t t, std::size_t v) { return pairs[t].second < v; });
            if (at != tails.begin()) previous[i] = *(at - 1);
            if (at == tails.end()) tails.push_back(i);
            else *at = i;
        }
        std::vector<std::pair<std::size_t, std::size_t>> chain;
        for (std::size_t i = tails.empty() ? pairs.size() : tails.back(); i < pairs.size(); i = previous[i])
            chain.push_back(pairs[i]);
        std::reverse(chain.begin(), chain.end());
        return chain;
    }

    void split_at_middle_snake(const Stretch& s) {
        const auto snake = middle_snake(old_, new_, s, deadline_, frontier_);
        if (!snake) {
            // Called to set `expired_` if the deadline ended the search, so that later stretches
            // do not start another one.
            expired();
            append_change(out_, s);
            return;
        }
        const auto [start, end] = *snake;
        const Stretch before{s.old_begin, start.x, s.new_begin, start.y};
        const Stretch after{end.x, s.old_end, end.y, s.new_end};
        if (before == s || after == s) {  // no progress: never expected, but never loop
            append_change(out_, s);
            return;
        }
        // Pushed back to front: `before` is solved first, then the snake's operations come out,
        // then `after`.
        push_stretch(Task::Kind::Myers, after);
        push_snake({start.x, end.x, start.y, end.y});
        push_stretch(Task::Kind::Myers, before);
    }

    // The snake is one step and a run of equal ids: its equal ends and what is left between.
    void push_snake(Stretch snake) {
        // A snake from the forward search has its step first and one from the backward search has
        // it last, so both ends are tried. The prefix stops where the suffix begins. Old {1, 2}
        // against new {2} gives suffix 1, prefix 0 and a deletion of old 0 ahead of the equal run.
        std::size_t suffix = 0;
        while (snake.old_end - suffix > snake.old_begin && snake.new_end - suffix > snake.new_begin &&
               old_[snake.old_end - suffix - 1] == new_[snake.new_end - suffix - 1])
            ++suffix;
        std::size_t prefix = 0;
        while (snake.old_begin + prefix < snake.old_end - suffix && snake.new_begin + prefix < snake.new_end - suffix &&
               old_[snake.old_begin + prefix] == new_[snake.new_begin + prefix])
            ++prefix;
        std::vector<SequenceOp> ops;
        append_equal(ops, snake.old_begin, snake.new_begin, prefix);
        append_change(
            ops, {snake.old_begin + prefix, snake.old_end - suffix, snake.new_begin + prefix, snake.new_end - suffix});
        append_equal(ops, snake.old_end - suffix, snake.new_end - suffix, suffix);
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) push_op(*it);
    }

    // Views only: the id arrays must outlive the solver.
    std::span<const std::uint32_t> old_, new_;
    DiffClock::time_point deadline_;
    bool expired_ = false;
    std::vector<std::uint32_t> old_count_, new_count_;
    std::vector<std::size_t> new_position_;
    // Scratch space for `middle_snake`, which enlarges it when needed, so later and smaller
    // stretches reuse the memory.
    std::vector<std::ptrdiff_t> frontier_;
    std::vector<Task> stack_;
    std::vector<SequenceOp> out_;
};

}  // namespace

std::vector<SequenceOp> solve_sequences(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids,
                                        DiffClock::time_point deadline) {
    // Kept in a local because the solver only views these arrays. The operations hold positions,
    // not ids, so they fit the original sequences as well.
    const DenseIds dense = renumber(old_ids, new_ids);
    return Solver(dense.old_ids, dense.new_ids, dense.count, deadline).run();
}

}  // namespace velkora::compare::detail

namespace velkora::compare {

std::vector<SequenceOp> diff_sequences(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids,
                                       DiffClock::time_point deadline) {
    // Compaction gets the original ids; renumbering kept which ids are equal, so both steps agree
    // on every match.
    return detail::compact_operations(detail::solve_sequences(old_ids, new_ids, deadline), old_ids, new_ids);
}

}  // namespace velkora::compare
