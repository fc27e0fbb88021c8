/*
 * Feeds address paths to the parsers for page images and page bands, and checks the width limits
 * applied to a requested picture. Each table pairs an input with the expected fields, or with
 * nullopt where the path must be refused. Parsing and clamping are separate steps: a parsed width
 * comes back as it was written, even 0, and clamp_page_image_width brings it into range.
 */
#include "velkora-documents/page_address.hpp"

#include <array>

#include <gtest/gtest.h>

namespace velkora {
namespace {

TEST(PageAddress, Grammar) {
    struct Case {
        const char* path;
        std::optional<PageImageAddress> expected;
    };
    // Leading slashes may be missing or repeated, and a number may have one plus sign and leading
    // zeros. Everything else has to match exactly: lower-case kind, three decimal numbers, nothing
    // after them. Document and page reach up to 2^64 - 1 and the width up to 2^32 - 1; one more,
    // as in 4294967296, is refused and does not wrap round to 0.
    const Case cases[] = {
        {"/page/3/0/800", PageImageAddress{3, 0, 800}},
        {"/thumb/3/0/800", PageImageAddress{3, 0, 800}},
        {"page/3/0/800", PageImageAddress{3, 0, 800}},
        {"///page/3/0/800", PageImageAddress{3, 0, 800}},
        {"/page/+3/+0/+800", PageImageAddress{3, 0, 800}},
        {"/page/18446744073709551615/18446744073709551615/4294967295",
         PageImageAddress{18446744073709551615u, 18446744073709551615u, 4294967295u}},
        {"/page/007/01/0", PageImageAddress{7, 1, 0}},
        {"/page/3/0", std::nullopt},
        {"/page/3/0/800/", std::nullopt},
        {"/page/3/0/800/x", std::nullopt},
        {"/page//0/800", std::nullopt},
        {"/page/-3/0/800", std::nullopt},
        {"/page/+/0/800", std::nullopt},
        {"/page/++3/0/800", std::nullopt},
        {"/page/3/0/4294967296", std::nullopt},
        {"/page/18446744073709551616/0/800", std::nullopt},
        {"/page/3/0/800?v=2", std::nullopt},
        {"/page/3 /0/800", std::nullopt},
        {"/page/0x3/0/800", std::nullopt},
        {"/Page/3/0/800", std::nullopt},
        {"/pages/3/0/800", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_page_image_path(c.path);
        // ASSERT and not EXPECT: if only one side held a value, the lines below would read an
        // empty optional.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.path;
        if (!parsed) continue;
        EXPECT_EQ(parsed->document_id, c.expected->document_id) << c.path;
        EXPECT_EQ(parsed->page_index, c.expected->page_index) << c.path;
        EXPECT_EQ(parsed->width, c.expected->width) << c.path;
    }
}

TEST(PageAddress, BandGrammar) {
    struct Case {
        const char* path;
        // Every field is widened to 64 bits so that a single comparison covers all five.
        std::optional<std::array<std::uint64_t, 5>> expected;  // document, page, width, row, rows
    };
    // A band adds first row and row count to the page's three numbers, both limited to 32 bits.
    // Two values of 4294967295 pass together, so the parser checks neither their sum nor the
    // page's height; code using the band has to do that. Page and thumbnail paths are refused even
    // with five numbers.
    const Case cases[] = {
        {"/band/3/0/800/120/40", std::array<std::uint64_t, 5>{3, 0, 800, 120, 40}},
        {"band/+3/+1/+800/+0/+1", std::array<std::uint64_t, 5>{3, 1, 800, 0, 1}},
        {"//band/3/0/800/4294967295/4294967295", std::array<std::uint64_t, 5>{3, 0, 800, 4294967295u, 4294967295u}},
        {"/band/3/0/800/120", std::nullopt},
        {"/band/3/0/800/120/40/", std::nullopt},
        {"/band/3/0/800/120/40/1", std::nullopt},
        {"/band/3/0/800/-1/40", std::nullopt},
        {"/band/3/0/800/120/4294967296", std::nullopt},
        {"/band/3/0/800//40", std::nullopt},
        {"/page/3/0/800/120/40", std::nullopt},
        {"/thumb/3/0/800/120/40", std::nullopt},
        {"/band/3/0/800", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_page_band_path(c.path);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.path;
        if (!parsed) continue;
        const std::array<std::uint64_t, 5> found{parsed->page.document_id, parsed->page.page_index, parsed->page.width,
                                                 parsed->first_row, parsed->rows};
        EXPECT_EQ(found, *c.expected) << c.path;
    }
    // The reverse case: a band path cut down to three numbers is not taken for a page image.
    EXPECT_FALSE(parse_page_image_path("/band/3/0/800"));
}

TEST(PageAddress, WidthIsClamped) {
    // Both limits are allowed values: 64 and 4000 stay as they are, while 63 rises to 64 and 4001
    // falls to 4000. The largest 32-bit number checks that nothing overflows on the way.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 64},      {10, 64},       {63, 64},
        {64, 64},     {800, 800},     {4000, 4000},
        {4001, 4000}, {100000, 4000}, {4294967295u, 4000},
    };
    for (const auto& [asked, clamped] : cases) {
        EXPECT_EQ(clamp_page_image_width(asked), clamped) << asked;
    }
}

}  // namespace
}  // namespace velkora
