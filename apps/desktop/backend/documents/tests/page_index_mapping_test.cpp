/*
 * Checks how page indices are renumbered after pages are deleted or inserted. A mapping object is
 * built once from the change and then called with an old index; after a deletion it gives nullopt
 * for a page that is gone. map_page_list applies either mapping to a whole list and leaves out the
 * pages without a new index.
 */
#include "velkora-documents/page_index_mapping.hpp"

#include <gtest/gtest.h>

using velkora::map_page_list;
using velkora::PageIndexAfterDeletion;
using velkora::PageIndexAfterInsertion;

TEST(PageIndexAfterDeletion, DropsDeletedPagesAndClosesTheGaps) {
    // Pages 1 and 3 of five, given out of order.
    const PageIndexAfterDeletion after({3, 1});
    const std::optional<std::uint64_t> expected[] = {0, std::nullopt, 1, std::nullopt, 2};
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(after(i), expected[i]) << i;
    // Page 1 is dropped, page 2 has one deleted page before it and becomes 1, page 4 has two and
    // becomes 2.
    EXPECT_EQ(map_page_list({1, 2, 4}, after), (std::vector<std::uint64_t>{1, 2}));
}

TEST(PageIndexAfterDeletion, FirstAndLastPages) {
    const PageIndexAfterDeletion first({0});
    EXPECT_EQ(first(0), std::nullopt);
    EXPECT_EQ(first(1), 0u);
    const PageIndexAfterDeletion last({4});
    EXPECT_EQ(last(3), 3u);
    EXPECT_EQ(last(4), std::nullopt);
}

TEST(PageIndexAfterInsertion, MovesPagesAtAndAfterThePlace) {
    // Two pages inserted at index 2 of a five-page document.
    const PageIndexAfterInsertion after(2, 2);
    // The arguments are the place and the number of new pages: indices below 2 stay, the others
    // move up by 2, so old page 2 becomes 4.
    const std::uint64_t expected[] = {0, 1, 4, 5, 6};
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(after(i), expected[i]) << i;
    EXPECT_EQ(map_page_list({0, 2, 4}, after), (std::vector<std::uint64_t>{0, 4, 6}));
    // Appending after the last page changes nothing.
    const PageIndexAfterInsertion at_end(5, 3);
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(at_end(i), i);
}
