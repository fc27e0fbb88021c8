/*
 * Checks how CMap text turns into a table from character codes to UTF-8 text, and how raw UTF-16BE
 * bytes are decoded. Most cases feed a short block to the parser and compare the complete
 * resulting map, so surplus mappings fail as well as absent ones. Damaged input is expected to
 * keep whatever was mapped before the damage. One test overloads the parser to check its limit on
 * assignments.
 */
#include "velkora-pdf/cmap.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "velkora-pdf/limits.hpp"

namespace velkora::pdf {
namespace {

// Collects the parsed entries by index into an ordered map, so that a whole result can be compared
// at once. Codes with empty text are kept, which lets a test tell them from unmapped codes.
std::map<std::uint32_t, std::string> mappings(const ParsedCMap& cmap) {
    std::map<std::uint32_t, std::string> out;
    for (std::size_t i = 0; i < cmap.size(); ++i) out[cmap.code_at(i)] = std::string(cmap.text_at(i));
    return out;
}

std::map<std::uint32_t, std::string> parse(std::string_view text) { return mappings(parse_cmap(text)); }

using Map = std::map<std::uint32_t, std::string>;

// Only the round-trip test wraps its blocks in this header and kTail; the table cases pass bare
// blocks, so the parser must not depend on the surrounding text.
constexpr std::string_view kHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kTail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

TEST(ParseCMap, ReadsBackTheToUnicodeTextWeWrite) {
    std::string text(kHeader);
    Map expected;
    // The last destination is a surrogate pair: D83D gives 0x3D << 10 = 0xF400, DE00 gives 0x200,
    // and with 0x10000 added the result is U+1F600.
    text += "3 beginbfchar\n<0003> <0020>\n<0024> <0410>\n<01F0> <D83DDE00>\nendbfchar\n";
    expected = {{3, " "}, {0x24, "А"}, {0x1F0, "😀"}};
    // A second block adds to the first. Two units become the two letters "fi", and <> maps its
    // code to empty text instead of leaving it out.
    text += "2 beginbfchar\n<0025> <00660069>\n<0026> <>\nendbfchar\n";
    expected[0x25] = "fi";
    expected[0x26] = "";
    text += kTail;
    EXPECT_EQ(parse(text), expected);
}

TEST(ParseCMap, BfRangeDestinations) {
    struct Case {
        std::string_view name, body;
        Map expected;
    };
    // Only the last 16-bit unit counts up, without a carry: 0041 FFFF is followed by 0041 0000,
    // hence "A" and a NUL, which needs the explicit length 2. A lone byte is the high half of its
    // unit, so <41> is U+4100. The range 0 to 0x10000 has 65,537 codes, one more than the accepted
    // <0000> to <FFFF>. After a reversed range is dropped, its array elements are read as low,
    // high and destination, giving 7 to "C".
    const Case cases[] = {
        {"incrementing string", "1 beginbfrange <0001> <0003> <0041> endbfrange", {{1, "A"}, {2, "B"}, {3, "C"}}},
        {"increment of the last unit only, wrapping",
         "1 beginbfrange <01> <02> <0041FFFF> endbfrange",
         {{1, "A\xEF\xBF\xBF"}, {2, std::string("A\0", 2)}}},
        {"surrogate pair incremented", "beginbfrange <10> <11> <D83DDE00> endbfrange", {{0x10, "😀"}, {0x11, "😁"}}},
        {"array: names use up no code",
         "1 beginbfrange <0001> <0003> [<0041> /space <0042>] endbfrange",
         {{1, "A"}, {2, "B"}}},
        {"array: strings past high are dropped",
         "beginbfrange <01> <02> [<0041> <0042> <0043>] endbfrange",
         {{1, "A"}, {2, "B"}}},
        {"empty destination", "beginbfrange <01> <02> <> endbfrange", {{1, ""}, {2, ""}}},
        {"two units make two characters", "beginbfrange <05> <05> <00660066> endbfrange", {{5, "ff"}}},
        {"one byte makes one unit with a zero low byte",
         "beginbfrange <05> <05> <41> endbfrange",
         {{5, "\xE4\x84\x80"}}},
        {"whole two-byte space accepted", "beginbfrange <0000> <FFFF> <0000> endbfrange", {}},
        {"range of 65,537 codes dropped with its destination",
         "beginbfrange <00000000> <00010000> <0041> <0001> <0001> <0042> endbfrange",
         {{1, "B"}}},
        {"high below low dropped; array elements then read as entries",
         "beginbfrange <0005> <0001> [<0007> <0007> <0043>] endbfrange",
         {{7, "C"}}},
    };
    for (const auto& c : cases) {
        const auto got = parse(c.body);
        // This row's expected map is left empty because 65,536 entries would be too long to list.
        // The size and one sample stand in: counting up from 0000, code 0x41 gets U+0041.
        if (c.name == "whole two-byte space accepted") {
            EXPECT_EQ(got.size(), 65536u) << c.name;
            EXPECT_EQ(got.at(0x41), "A") << c.name;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ParseCMap, OtherBlocksAndDamagedInput) {
    struct Case {
        std::string_view name, body;
        Map expected;
    };
    // Codes are compared by value, not by length: <41> and <0041> are the same key and the later
    // one wins, while <AABB00000041> keeps only 00000041. In the literal string case, \000 is an
    // octal escape, so the destination bytes are 00 42, or "B". CIDs come back as decimal text,
    // and a range starting at the largest signed 64-bit value repeats it instead of overflowing.
    const Case cases[] = {
        {"empty data", "", {}},
        {"name destinations",
         "beginbfchar <01> /A <02> /Omega <03> /nosuchglyph endbfchar",
         {{1, "A"}, {2, "\u2126"}, {3, ""}}},
        {"an unknown name still replaces an earlier mapping",
         "beginbfchar <01> <0041> endbfchar beginbfchar <01> /nosuchglyph endbfchar",
         {{1, ""}}},
        {"lone high surrogate", "beginbfchar <01> <D83D> endbfchar", {{1, "\xEF\xBF\xBD"}}},
        {"high surrogate before a plain unit",
         "beginbfchar <01> <D83D0041> endbfchar",
         {{1,
           "\xEF\xBF\xBD"
           "A"}}},
        {"the last four bytes of a long code count", "beginbfchar <AABB00000041> <0042> endbfchar", {{0x41, "B"}}},
        {"one-byte and two-byte codes share a key", "beginbfchar <41> <0041> <0041> <0042> endbfchar", {{0x41, "B"}}},
        {"literal strings", "beginbfchar (A) (\\000B) endbfchar", {{0x41, "B"}}},
        {"missing end swallows the next begin keyword",
         "beginbfchar <01> <0041> beginbfrange <02> <03> <0042> endbfrange",
         {{1, "A"}}},
        {"a wrong destination ends the block", "beginbfchar <01> 5 <02> <0042> endbfchar", {}},
        {"cidchar gives decimal digits", "begincidchar <01> 17 <02> -3 endcidchar", {{1, "17"}, {2, "-3"}}},
        {"cidrange counts up",
         "begincidrange <0010> <0012> 100 endcidrange",
         {{0x10, "100"}, {0x11, "101"}, {0x12, "102"}}},
        {"cidrange saturates",
         "begincidrange <00> <01> 9223372036854775807 endcidrange",
         {{0, "9223372036854775807"}, {1, "9223372036854775807"}}},
        {"cidrange high below low dropped", "begincidrange <05> <01> 7 <06> <06> 8 endcidrange", {{6, "8"}}},
        {"a real CID ends the block", "begincidchar <01> 1.5 <02> 2 endcidchar", {}},
        {"notdef blocks and usecmap have no effect",
         "/Other usecmap beginnotdefrange <00> <1F> 1 endnotdefrange beginbfchar <20> <0020> endbfchar",
         {{0x20, " "}}},
        {"lexer errors between blocks are skipped", ") ) beginbfchar <01> <0041> endbfchar", {{1, "A"}}},
        {"a lexer error ends the block", "beginbfchar <01> <0041> <0x> <02> <0042> endbfchar", {{1, "A"}}},
        {"a lexer error ends only the range array",
         "beginbfrange <01> <03> [<0041> ) <0042>] <05> <05> <0043> endbfrange",
         {{1, "A"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.body), c.expected) << c.name;
}

TEST(ParseCMap, AssignmentsAreCapped) {
    // Each entry maps 65,536 codes: a few dozen bytes would otherwise ask for unbounded work.
    std::string text = "beginbfrange\n";
    // Together these ask for 40 * 65,536 = 2,621,440 assignments, all to the same 65,536 codes, so
    // the limit has to count assignments and not distinct codes.
    for (int i = 0; i < 40; ++i) text += "<00000000> <0000FFFF> <0041>\n";
    text += "<00> <00> <0042>\nendbfrange\n";
    const ParsedCMap cmap = parse_cmap(text);
    EXPECT_EQ(cmap.size(), 65536u);
    EXPECT_EQ(cmap.text_for(0), "A");  // the last entry came after the budget was spent
    // Guards the test itself: with a limit above this product, budget would remain for the last
    // entry and code 0 would become "B".
    EXPECT_LE(kMaxCMapAssignments, std::size_t{40} * 65536);
}

// Inputs containing zero bytes are given with explicit lengths, since a plain literal would stop
// at the first one. An odd last byte is padded with a zero low byte, so 42 becomes U+4200. A low
// surrogate without a high one becomes U+FFFD, and the unit after it is still read.
TEST(Utf16BeUnits, PairsBytesAndReplacesBadSurrogates) {
    EXPECT_EQ(utf16be_units(""), "");
    EXPECT_EQ(utf16be_units(std::string("\x04\x10", 2)), "А");
    EXPECT_EQ(utf16be_units(std::string("\x00\x41\x42", 3)), "A\xE4\x88\x80");
    EXPECT_EQ(utf16be_units(std::string("\xDC\x00\x00\x41", 4)),
              "\xEF\xBF\xBD"
              "A");
}

}  // namespace
}  // namespace velkora::pdf
