// The sequence diff: covers, optimality where Myers alone runs, compaction, the deadline.

#include "velkora-compare/sequence_diff.hpp"

#include <random>

#include <gtest/gtest.h>

#include "diff/sequence_parts.hpp"

using namespace velkora::compare;
using Kind = SequenceOp::Kind;
using Ids = std::vector<std::uint32_t>;

namespace {

// A deadline that is not reached, so the result depends on the input alone and not on the speed of
// the machine.
const DiffClock::time_point kNoLimit = DiffClock::time_point::max();

// Fails the test unless the operations cover both sequences completely and in order, equal
// runs hold equal ids and are not empty, and no two changes touch.
std::size_t expect_cover(const std::vector<SequenceOp>& ops, const Ids& a, const Ids& b) {
    // The positions i and j are where the next operation must start. They advance by the lengths
    // of each operation, so a gap or an overlap shows at the next start, and a missing tail shows
    // in the final size checks. The returned sum of equal runs can be compared with lcs_length.
    std::size_t i = 0, j = 0, equal = 0;
    bool last_changed = false;
    for (const SequenceOp& op : ops) {
        EXPECT_EQ(op.old_start, i);
        EXPECT_EQ(op.new_start, j);
        if (op.kind == Kind::Equal) {
            EXPECT_GT(op.old_length, 0U);
            EXPECT_EQ(op.old_length, op.new_length);
            // The EXPECT checks do not stop the function, so the loop also tests both sizes to
            // keep a wrong length from reading past the ends.
            for (std::size_t k = 0; k < op.old_length && i + k < a.size() && j + k < b.size(); ++k)
                EXPECT_EQ(a[i + k], b[j + k]);
            equal += op.old_length;
        } else {
            // A deletion beside an insertion must have been merged into one replacement, so two
            // changes in a row are an error.
            EXPECT_FALSE(last_changed) << "touching changes at " << i << ", " << j;
            EXPECT_EQ(op.kind, op.old_length == 0 ? Kind::Insert : op.new_length == 0 ? Kind::Delete : Kind::Replace);
        }
        last_changed = op.kind != Kind::Equal;
        i += op.old_length;
        j += op.new_length;
    }
    EXPECT_EQ(i, a.size());
    EXPECT_EQ(j, b.size());
    return equal;
}

// Cell t[i][j] holds the longest common subsequence of the tails starting at i and j. The extra
// row and column stay zero for empty tails, and filling from the end has the needed neighbours
// ready. For 1 2 3 and 1 9 3 the last ids give 1 and the first raise it to 2. Time and memory grow
// with the product of the lengths, so this suits short inputs only.
std::size_t lcs_length(const Ids& a, const Ids& b) {
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

Ids random_ids(std::mt19937& random, std::size_t length, std::uint32_t alphabet) {
    // The alphabet must be at least 1, since zero would wrap around in the unsigned subtraction.
    // Ids run from 0 to alphabet - 1.
    std::uniform_int_distribution<std::uint32_t> pick(0, alphabet - 1);
    Ids ids(length);
    for (auto& id : ids) id = pick(random);
    return ids;
}

}  // namespace

TEST(SequenceDiff, SmallCases) {
    struct Case {
        const char* what;
        Ids a, b;
        std::vector<SequenceOp> expected;
    };
    // Each operation lists its kind, old start, old length, new start and new length. An insertion
    // still carries its old position with length zero. The last case shows that a moved id has no
    // kind of its own: it becomes a deletion at the front and an insertion at the end.
    const std::vector<Case> cases = {
        {"both empty", {}, {}, {}},
        {"identical", {1, 2, 3}, {1, 2, 3}, {{Kind::Equal, 0, 3, 0, 3}}},
        {"all inserted", {}, {4, 5}, {{Kind::Insert, 0, 0, 0, 2}}},
        {"all deleted", {4, 5}, {}, {{Kind::Delete, 0, 2, 0, 0}}},
        {"one replaced",
         {1, 2, 3},
         {1, 9, 3},
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Replace, 1, 1, 1, 1}, {Kind::Equal, 2, 1, 2, 1}}},
        {"inserted inside",
         {1, 3},
         {1, 2, 3},
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Insert, 1, 0, 1, 1}, {Kind::Equal, 1, 1, 2, 1}}},
        {"moved unique id",
         {1, 2, 3, 4},
         {2, 3, 4, 1},
         {{Kind::Delete, 0, 1, 0, 0}, {Kind::Equal, 1, 3, 0, 3}, {Kind::Insert, 4, 0, 3, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(diff_sequences(c.a, c.b, kNoLimit), c.expected) << c.what;
}

TEST(SequenceDiff, RandomPairsAreCoveredAndShortestWhereMyersAloneRuns) {
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        // Alphabets of 2 to 6 ids over lengths of 0 to 39 give many repeats, and empty sequences
        // can occur too.
        const std::uint32_t alphabet = 2 + round % 5;
        const Ids a = random_ids(random, random() % 40, alphabet);
        const Ids b = random_ids(random, random() % 40, alphabet);
        // Only the cover is checked here: an id that occurs once can serve as an anchor, and then
        // the result need not be the shortest.
        expect_cover(diff_sequences(a, b, kNoLimit), a, b);
        // Each half twice: no id occurs once, so no anchor is found and Myers diffs it all.
        Ids a2 = a, b2 = b;
        a2.insert(a2.end(), a.begin(), a.end());
        b2.insert(b2.end(), b.begin(), b.end());
        // In a full cover, the fewest deleted and inserted ids go with the most equal ones, so
        // equality with the longest common subsequence proves the diff shortest.
        EXPECT_EQ(expect_cover(diff_sequences(a2, b2, kNoLimit), a2, b2), lcs_length(a2, b2)) << round;
    }
}

TEST(SequenceDiff, ChangesSlideOverEqualRunsOnlyToJoinAnotherChange) {
    struct Case {
        const char* what;
        std::vector<SequenceOp> raw;
        Ids a, b;
        std::vector<SequenceOp> expected;
    };
    // In the first case the deleted 1 2 is followed by an equal 1 2, so deleting the second pair
    // instead gives the same result. The deletion then touches the replacement of 9 by 7, and both
    // become one replacement of three ids by one. With nothing beyond the equal run to join, the
    // change stays where it was.
    const std::vector<Case> cases = {
        {"deletion slides down into the next change",
         {{Kind::Equal, 0, 1, 0, 1},
          {Kind::Delete, 1, 2, 1, 0},
          {Kind::Equal, 3, 2, 1, 2},
          {Kind::Replace, 5, 1, 3, 1}},
         {5, 1, 2, 1, 2, 9},
         {5, 1, 2, 7},
         {{Kind::Equal, 0, 3, 0, 3}, {Kind::Replace, 3, 3, 3, 1}}},
        {"deletion slides up into the change before",
         {{Kind::Replace, 0, 1, 0, 1}, {Kind::Equal, 1, 2, 1, 2}, {Kind::Delete, 3, 2, 3, 0}},
         {9, 1, 2, 1, 2},
         {7, 1, 2},
         {{Kind::Replace, 0, 3, 0, 1}, {Kind::Equal, 3, 2, 1, 2}}},
        {"insertion slides down",
         {{Kind::Insert, 0, 0, 0, 2}, {Kind::Equal, 0, 2, 2, 2}, {Kind::Delete, 2, 1, 4, 0}},
         {1, 2, 8},
         {1, 2, 1, 2},
         {{Kind::Equal, 0, 2, 0, 2}, {Kind::Replace, 2, 1, 2, 2}}},
        {"different ids do not slide",
         {{Kind::Equal, 0, 1, 0, 1},
          {Kind::Delete, 1, 2, 1, 0},
          {Kind::Equal, 3, 2, 1, 2},
          {Kind::Replace, 5, 1, 3, 1}},
         {5, 1, 2, 3, 4, 9},
         {5, 3, 4, 7},
         {{Kind::Equal, 0, 1, 0, 1},
          {Kind::Delete, 1, 2, 1, 0},
          {Kind::Equal, 3, 2, 1, 2},
          {Kind::Replace, 5, 1, 3, 1}}},
        {"nothing beyond to join",
         {{Kind::Delete, 0, 2, 0, 0}, {Kind::Equal, 2, 2, 0, 2}},
         {1, 2, 1, 2},
         {1, 2},
         {{Kind::Delete, 0, 2, 0, 0}, {Kind::Equal, 2, 2, 0, 2}}},
        {"deletion then insertion is one replace, split runs are joined",
         {{Kind::Equal, 0, 1, 0, 1},
          {Kind::Equal, 1, 0, 1, 0},
          {Kind::Equal, 1, 1, 1, 1},
          {Kind::Delete, 2, 1, 2, 0},
          {Kind::Insert, 3, 0, 2, 1}},
         {1, 2, 3},
         {1, 2, 4},
         {{Kind::Equal, 0, 2, 0, 2}, {Kind::Replace, 2, 1, 2, 1}}},
    };
    for (const Case& c : cases) {
        // The raw operations go straight to the compaction step, so each shape is tested whether
        // or not the full diff would produce it.
        const auto ops = detail::compact_operations(c.raw, c.a, c.b);
        EXPECT_EQ(ops, c.expected) << c.what;
        expect_cover(ops, c.a, c.b);
    }
}

TEST(SequenceDiff, PastTheDeadlineTheUnresolvedStretchIsOneReplace) {
    // The deadline has already passed, yet the common start 1 and the common end 5 6 are still
    // matched. The 3 in the middle is equal on both sides but stays inside the single replacement
    // of three ids by three.
    const Ids a = {1, 2, 3, 4, 5, 6}, b = {1, 9, 3, 8, 5, 6};
    const std::vector<SequenceOp> expected = {
        {Kind::Equal, 0, 1, 0, 1}, {Kind::Replace, 1, 3, 1, 3}, {Kind::Equal, 4, 2, 4, 2}};
    EXPECT_EQ(diff_sequences(a, b, DiffClock::time_point::min()), expected);
    // With one side empty the result is a plain deletion, not a replacement with an empty side.
    EXPECT_EQ(diff_sequences(Ids{1, 2}, Ids{}, DiffClock::time_point::min()),
              (std::vector<SequenceOp>{{Kind::Delete, 0, 2, 0, 0}}));
}

TEST(SequenceDiff, OneMillisecondOn150kRandomTokensGivesACoarseCompleteCover) {
    std::mt19937 random(5);
    const Ids a = random_ids(random, 150000, 40000), b = random_ids(random, 150000, 40000);
    // This deadline uses the real clock, so the exact operations can differ between runs. The test
    // therefore checks only the cover and a rough width.
    const auto ops = diff_sequences(a, b, DiffClock::now() + std::chrono::milliseconds(1));
    expect_cover(ops, a, b);
    // The shorter side of a replacement is measured, so a long insertion or deletion alone does
    // not count. A width above 1000 means a long stretch on both sides was left unresolved when
    // time ran out.
    std::size_t widest = 0;
    for (const SequenceOp& op : ops)
        if (op.kind == Kind::Replace) widest = std::max(widest, std::min(op.old_length, op.new_length));
    EXPECT_GT(widest, 1000U);
}
