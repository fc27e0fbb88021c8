/*
 * Checks GapVector against a plain std::vector given the same edits. The first test makes random
 * replacements in both and compares size and contents after each, so a failure names the step
 * where they first differ. The second follows a short fixed sequence through indexing, changes in
 * place, visiting from an index and emptying.
 */
#include "velkora-pdf/gap_vector.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkora::pdf {
namespace {

std::vector<std::string> items_of(const GapVector<std::string>& items) {
    return std::vector<std::string>(items.begin(), items.end());
}

std::vector<std::string> numbered(std::size_t count, std::size_t first) {
    std::vector<std::string> out;
    // Longer than a short string's inline room, so that a lost element shows as an empty one.
    for (std::size_t i = 0; i < count; ++i) out.push_back("element number " + std::to_string(first + i));
    return out;
}

// Replacements near one another and far apart, growing, shrinking and emptying the sequence,
// give what the same replacements give on a vector.
TEST(GapVector, ReplacementsGiveWhatAVectorGives) {
    std::mt19937 random(7);
    // n must be above zero, since n - 1 would wrap around; callers add 1 to sizes that may be
    // zero.
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> plain = numbered(below(40), 0);
        GapVector<std::string> gapped(plain);
        // Starting elements are numbered 38 at most and made only grows, so no text occurs twice
        // in a round and a misplaced element can't pass for another.
        std::size_t made = 1000;
        for (int step = 0; step < 300; ++step) {
            const std::size_t from = below(plain.size() + 1);
            // Up to six elements go, cut off at the end: with size 10 and from 8, to is 8, 9 or
            // 10. When from equals the size, this is an append.
            const std::size_t to = from + below(std::min<std::size_t>(plain.size() - from, 6) + 1);
            std::vector<std::string> replacement = numbered(below(step % 50 == 0 ? 120 : 8), made);
            made += replacement.size();
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(from),
                        plain.begin() + static_cast<std::ptrdiff_t>(to));
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(from), replacement.begin(), replacement.end());
            // Moved from only now, because the insert into plain above still copies these strings.
            gapped.replace(from, to, std::move(replacement));
            ASSERT_EQ(gapped.size(), plain.size()) << "round " << round << " step " << step;
            ASSERT_EQ(items_of(gapped), plain) << "round " << round << " step " << step;
        }
    }
}

TEST(GapVector, ElementsAreReachedByIndexVisitedInOrderAndChangedInPlace) {
    GapVector<std::string> items(numbered(5, 0));
    items.replace(1, 2, numbered(3, 10));  // 0 10 11 12 2 3 4
    items[4] += " changed";
    const std::vector<std::string> expected{"element number 0",  "element number 10",        "element number 11",
                                            "element number 12", "element number 2 changed", "element number 3",
                                            "element number 4"};
    EXPECT_EQ(items_of(items), expected);
    EXPECT_EQ(items[1], "element number 10");
    std::vector<std::string> visited;
    items.for_each_from(3, [&](std::string& item) { visited.push_back(item); });
    EXPECT_EQ(visited, std::vector<std::string>(expected.begin() + 3, expected.end()));
    items.replace(0, items.size(), {});
    EXPECT_EQ(items.size(), 0u);
    EXPECT_EQ(items.begin(), items.end());
}

}  // namespace
}  // namespace velkora::pdf
