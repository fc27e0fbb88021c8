/*
 * Checks the functions that put detected regions into reading order, using small boxes whose
 * corners are compared exactly. One table goes through the entry point that picks a sort from the
 * text type, and the second test calls the two underlying sorts directly.
 */
#include <gtest/gtest.h>

#include "ostrel-ocr/records.hpp"

namespace ostrel::ocr {
namespace {

// A box whose top-left corner is (left, top).
Polygon at(float left, float top) { return {{left, top}, {left + 20, top}, {left + 20, top + 8}, {left, top + 8}}; }

TEST(ReadingOrder, LinesAreReadLeftToRight) {
    const Polygon a = at(300, 100), b = at(50, 105), c = at(10, 200);
    struct Case {
        const char* name;
        std::optional<std::string> text_type;
        std::vector<Polygon> in;
        std::vector<Polygon> out;
    };
    // The first case has a at top 100 and b at top 105: they share a line, so b comes first with
    // left 50 against 300, and c at top 200 follows. In the seal cases the same kind of pair keeps
    // its top order.
    const std::vector<Case> cases = {
        {"tops 5 apart on one line", std::nullopt, {a, b, c}, {b, a, c}},
        {"tops 9.9 apart are one line", "general", {at(30, 0), at(10, 9.9f)}, {at(10, 9.9f), at(30, 0)}},
        {"tops exactly 10 apart are two lines", "general", {at(30, 0), at(10, 10)}, {at(30, 0), at(10, 10)}},
        {"equal lefts stay", std::nullopt, {at(10, 0), at(10, 5)}, {at(10, 0), at(10, 5)}},
        {"seal text by top only", "seal", {at(30, 0), at(10, 0)}, {at(30, 0), at(10, 0)}},
        {"seal in capitals", "SEAL", {at(30, 0), at(10, 5)}, {at(30, 0), at(10, 5)}},
        {"seal with a capital initial", "Seal", {at(30, 0), at(10, 5)}, {at(30, 0), at(10, 5)}},
        {"seal with a trailing blank is other text", "seal ", {at(30, 0), at(10, 5)}, {at(10, 5), at(30, 0)}},
        {"a region without points sorts as (0, 0)", std::nullopt, {at(5, 5), {}}, {{}, at(5, 5)}},
        {"a single region", std::nullopt, {a}, {a}},
        {"nothing", std::nullopt, {}, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(sort_regions_reading_order(k.text_type, k.in), k.out) << k.name;
}

TEST(ReadingOrder, EqualTopsSortByLeftThenKeepDetectionOrder) {
    // Both boxes start at (40, 0) and differ only in their other corners, so a sort that swapped
    // equal keys would show in the result.
    const Polygon first{{40, 0}, {60, 0}, {60, 8}, {40, 8}};
    const Polygon second{{40, 0}, {50, 0}, {50, 9}, {40, 9}};
    EXPECT_EQ(sort_regions_by_lines({at(30, 0), at(10, 0)}), (std::vector<Polygon>{at(10, 0), at(30, 0)}));
    EXPECT_EQ(sort_regions_by_lines({first, second}), (std::vector<Polygon>{first, second}));
    EXPECT_EQ(sort_regions_by_top({at(5, 3), at(0, 1)}), (std::vector<Polygon>{at(0, 1), at(5, 3)}));
}

}  // namespace
}  // namespace ostrel::ocr
