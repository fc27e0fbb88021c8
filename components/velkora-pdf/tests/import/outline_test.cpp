// Outlines read into items (also from damaged and hostile outlines) and written anew; written
// files are read back by mutool.

#include "velkora-pdf/outline.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/page_import.hpp"

#include "import/import_support.hpp"
#include "test_pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::TestPdf;
using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// Two pages (3, 4); the catalog's /Outlines is `outlines`; the outline objects from 10 on.
std::unique_ptr<PdfDocument> with_outline(std::string_view outlines, const Objects& objects) {
    // Numbers 1 to 4 are taken, so `objects` must use others. `outlines` is pasted into the
    // catalog as it is and has to bring its own /Outlines key; an empty string gives a catalog
    // without one. Both pages inherit their /MediaBox from node 2.
    TestPdf pdf;
    pdf.object(1, fmt::format("<</Type/Catalog/Pages 2 0 R{}>>", outlines));
    pdf.object(2, "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2/MediaBox[0 0 100 100]>>");
    pdf.object(3, "<</Type/Page/Parent 2 0 R>>");
    pdf.object(4, "<</Type/Page/Parent 2 0 R>>");
    for (const auto& [number, body] : objects) pdf.object(number, body);
    return testing::load_bytes(pdf.with_table("/Root 1 0 R"));
}

// Adds the size of this list to the counts of all lists below it: an item with two childless
// children gives 1 + 2 = 3.
std::size_t count_items(const std::vector<OutlineItem>& items) {
    std::size_t count = items.size();
    for (const OutlineItem& item : items) count += count_items(item.children);
    return count;
}

// Counts lists from 1, with an empty list as 0: childless items give 1, an item with a child gives
// 2.
std::size_t depth(const std::vector<OutlineItem>& items) {
    std::size_t deepest = 0;
    for (const OutlineItem& item : items) deepest = std::max(deepest, 1 + depth(item.children));
    return deepest;
}

// The parameters put the page before the children so that childless items stay short; the struct
// takes them the other way round.
OutlineItem item(std::string title, std::optional<ObjectId> page, std::vector<OutlineItem> children = {}) {
    return OutlineItem{std::move(title), std::move(children), page};
}

TEST(CollectOutline, DestinationsOfTheLinksFixture) {
    // /Dest explicit; a /GoTo to a name whose value is a /D dictionary; an old-style name; and
    // an item whose /Dest leads nowhere while its /GoTo would: /Dest alone counts.
    const auto doc = testing::load_fixture("links.pdf");
    ASSERT_TRUE(doc);
    const std::vector<OutlineItem> expected = {item("One", ObjectId{3, 0}), item("Two", ObjectId{4, 0}),
                                               item("Three", ObjectId{4, 0}), item("Both", std::nullopt)};
    EXPECT_EQ(collect_outline(*doc), expected);
}

TEST(CollectOutline, MissingAndDamagedOutlines) {
    // Each value is pasted into the catalog. Object 10 exists as an empty dictionary, so the array
    // case fails on its own type and not on a dangling reference, while 99 is defined nowhere.
    const std::pair<std::string_view, std::string_view> empty_cases[] = {
        {"no outline", ""},
        {"not a dictionary", "/Outlines[10 0 R]"},
        {"no first item", "/Outlines<</Type/Outlines>>"},
        {"unreadable first item", "/Outlines<</First 99 0 R>>"},
    };
    for (const auto& [name, outlines] : empty_cases)
        EXPECT_TRUE(collect_outline(*with_outline(outlines, {{10, "<<>>"}})).empty()) << name;

    // 10 → 11 → 12 → back to 10; 11's /First points back at 10, 12's child at itself; 12 has a
    // title that is not a string and no destination.
    const auto looping = with_outline("/Outlines<</First 10 0 R>>",
                                      {{10, "<</Title(a)/Next 11 0 R/Dest[3 0 R/Fit]>>"},
                                       {11, "<</Title 13 0 R/Next 12 0 R/First 10 0 R/Dest[1]>>"},
                                       {12, "<</Title/NotAString/Next 10 0 R/First 12 0 R>>"},
                                       {13, "(b)"}});
    // The number in 11's /Dest counts from zero, so [1] is the second page, object 4, and 11's
    // title is read through the reference to 13. An object already turned into an item gives no
    // second one, so the three come out as one flat list without children.
    const std::vector<OutlineItem> expected = {item("a", ObjectId{3, 0}), item("b", ObjectId{4, 0}),
                                               item("", std::nullopt)};
    EXPECT_EQ(collect_outline(*looping), expected);
}

TEST(CollectOutline, DeepOutlinesStopAtLevelThirtyTwo) {
    // Objects 10 to 49, each the only child of the one before: level 0 is object 10 and points at
    // 11, level 39 is object 49 and has no /First. The chain has to be longer than the limit, or
    // the cut would not show.
    Objects chain;
    const int levels = 40;
    for (int level = 0; level < levels; ++level) {
        const std::string child = level + 1 < levels ? fmt::format("/First {} 0 R", 11 + level) : "";
        chain.emplace_back(10 + level, fmt::format("<</Title(level {}){}>>", level, child));
    }
    const auto items = collect_outline(*with_outline("/Outlines<</First 10 0 R>>", chain));
    // Levels count from 0 while depth() counts from 1, hence the added one: levels 0 to 32 make 33
    // nested lists out of the 40 offered.
    EXPECT_EQ(depth(items), static_cast<std::size_t>(kMaxOutlineLevel + 1));
}

TEST(CollectOutline, HugeOutlinesGiveTheFirstTenThousandItemsDepthFirst) {
    // 100 top-level items with 119 children each: 12,000 items. Depth first, the first 83
    // groups make 9,960 items; the 84th brings its item and 39 children.
    Objects objects;
    const int groups = 100, children = 119;
    // Each group owns a block of 120 numbers with its own item at child 0, so no two objects
    // collide: group 0 is 10 with children 11 to 129, and group 1 starts at 130.
    auto number = [&](int group, int child) { return 10 + group * (children + 1) + child; };
    for (int group = 0; group < groups; ++group) {
        const std::string next = group + 1 < groups ? fmt::format("/Next {} 0 R", number(group + 1, 0)) : "";
        objects.emplace_back(number(group, 0),
                             fmt::format("<</Title(g{}){}/First {} 0 R>>", group, next, number(group, 1)));
        for (int child = 1; child <= children; ++child) {
            const std::string sibling = child < children ? fmt::format("/Next {} 0 R", number(group, child + 1)) : "";
            objects.emplace_back(number(group, child), fmt::format("<</Title(c){}>>", sibling));
        }
    }
    const auto items = collect_outline(*with_outline(fmt::format("/Outlines<</First {} 0 R>>", number(0, 0)), objects));
    EXPECT_EQ(count_items(items), kMaxOutlineItems);
    // Stops the test here on a wrong size, since the next lines index up to 83. The totals are 83
    // * 120 = 9,960, then 1 + 39 more for 10,000.
    ASSERT_EQ(items.size(), 84U);
    EXPECT_EQ(items[82].children.size(), 119U);
    EXPECT_EQ(items[83].children.size(), 39U);
}

TEST(CollectOutline, ReportlabOutlineMatchesMutool) {
    const auto doc = testing::load_fixture("outline.pdf");
    ASSERT_TRUE(doc);
    // Turns a page reference into the page number counted from 1 that the mutool list uses; 0
    // stands for an item without a page, or with one the document does not list.
    auto index_of = [&](const std::optional<ObjectId>& page) {
        for (std::size_t i = 0; i < doc->pages.size(); ++i)
            if (page && doc->pages[i].object_id == *page) return static_cast<int>(i) + 1;
        return 0;
    };
    std::vector<testing::MutoolOutlineItem> ours;
    // A lambda cannot name itself, so it receives itself as `self`. An item is added before its
    // children, which gives the same top-down order as the printed outline.
    const auto flatten = [&](const auto& self, const std::vector<OutlineItem>& items, int level) -> void {
        for (const OutlineItem& entry : items) {
            ours.push_back({level, entry.title, index_of(entry.page)});
            self(self, entry.children, level + 1);
        }
    };
    flatten(flatten, collect_outline(*doc), 0);
    EXPECT_EQ(ours, testing::mutool_outline(testing::fixture_path("outline.pdf")));
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(ours.size(), 5U);
}

TEST(WriteOutline, WritesClosedItemsLevelByLevel) {
    // The catalog already refers to an outline without items, so the write has to put a new one in
    // its place.
    const auto doc = with_outline("/Outlines 99 0 R", {{99, "<</Type/Outlines>>"}});
    const ObjectId page1{3, 0}, page2{4, 0};
    const std::vector<OutlineItem> items = {
        item("First", page1, {item("a", page2), item("b", std::nullopt, {item("b1", page1)}), item("c", page1)}),
        item("", page2),
    };
    ASSERT_OK(write_outline(*doc, items));
    // Reads the outline back from the changed document in memory, before any file is written.
    EXPECT_EQ(collect_outline(*doc), items);

    // The root, then both top-level items, then First's three children, then b's child.
    using testing::entry;
    const PdfObject outlines = entry(*catalog_dictionary(*doc), "Outlines");
    ASSERT_TRUE(outlines.reference());
    // The root's number is read from the catalog and not assumed; the items are expected to follow
    // it without gaps, so the checks below name objects by their distance from it.
    const std::uint32_t root_number = outlines.reference()->number;
    auto stored = [&](std::uint32_t offset) { return testing::stored_dictionary(*doc, {root_number + offset, 0}); };
    auto ref = [&](std::uint32_t offset) { return PdfObject::make_reference({root_number + offset, 0}); };
    // Only the two top-level items count, because the items below them are closed.
    EXPECT_EQ(entry(stored(0), "Count"), PdfObject::make_integer(2));
    EXPECT_EQ(entry(stored(0), "First"), ref(1));
    EXPECT_EQ(entry(stored(0), "Last"), ref(2));
    struct Expected {
        std::uint32_t offset;
        std::string title;
        PdfObject parent, count, first, dest;
    };
    // A null object is the expected value wherever an item must lack the key.
    const PdfObject none;
    // A negative /Count marks a closed item. First has -3 for a, b and c; b1 is left out because b
    // is closed itself. Numbers run level by level, so b at offset 4 finds its child at 6, after
    // its sibling c at 5.
    const Expected expected[] = {
        {1, "First", ref(0), PdfObject::make_integer(-3), ref(3), testing::parse_value("[3 0 R /Fit]")},
        {2, "", ref(0), none, none, testing::parse_value("[4 0 R /Fit]")},
        {3, "a", ref(1), none, none, testing::parse_value("[4 0 R /Fit]")},
        {4, "b", ref(1), PdfObject::make_integer(-1), ref(6), none},
        {5, "c", ref(1), none, none, testing::parse_value("[3 0 R /Fit]")},
        {6, "b1", ref(4), none, none, testing::parse_value("[3 0 R /Fit]")},
    };
    for (const Expected& e : expected) {
        const PdfDictionary dict = stored(e.offset);
        EXPECT_EQ(entry(dict, "Title"), PdfObject::make_string(e.title)) << e.title;
        EXPECT_EQ(entry(dict, "Parent"), e.parent) << e.title;
        EXPECT_EQ(entry(dict, "Count"), e.count) << e.title;
        EXPECT_EQ(entry(dict, "First"), e.first) << e.title;
        EXPECT_EQ(entry(dict, "Dest"), e.dest) << e.title;
    }
    // b is the middle sibling, so it shows both links, and c ends the list without a /Next.
    EXPECT_EQ(entry(stored(4), "Prev"), ref(3));
    EXPECT_EQ(entry(stored(4), "Next"), ref(5));
    EXPECT_EQ(entry(stored(5), "Next"), none);

    testing::TempFolder folder;
    const auto shown = testing::mutool_outline(testing::write_checked(*doc, folder));
    // Each row is level, title and page number; b has no destination and so shows page 0.
    const std::vector<testing::MutoolOutlineItem> expected_shown = {{0, "First", 1}, {1, "a", 2}, {1, "b", 0},
                                                                    {2, "b1", 1},    {1, "c", 1}, {0, "", 2}};
    EXPECT_EQ(shown, expected_shown);
    // The line feed put in front lets the first printed line match a search that begins with one.
    const std::string text = "\n" + testing::run_tool({"mutool", "show", folder.path() / "out.pdf", "outline"}).output;
    // Items with children are closed.
    EXPECT_NE(text.find("\n+\t\"First\"\t"), std::string::npos) << text;
    // mutool prints a plus sign before a closed item, and one more tab for each level down.
    EXPECT_NE(text.find("\n+\t\t\"b\"\t"), std::string::npos) << text;
}

TEST(WriteOutline, AnEmptyListRemovesTheOutline) {
    const auto doc = testing::load_fixture("links.pdf");
    ASSERT_TRUE(doc);
    ASSERT_OK(write_outline(*doc, {}));
    // The fixture starts with four outline items, so the missing key is the work of the call. The
    // key goes altogether; no empty outline dictionary is left behind.
    EXPECT_FALSE(catalog_dictionary(*doc)->contains("Outlines"));
    EXPECT_TRUE(collect_outline(*doc).empty());
}

TEST(WriteOutline, ACatalogThatIsNoReferenceIsRefusedBeforeAnythingIsStored) {
    TestPdf pdf;
    pdf.object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>");
    // The trailer holds the catalog itself, so there is no object number under which a changed
    // catalog could be stored.
    const auto doc = testing::load_bytes(pdf.with_table("/Root<</Type/Catalog/Pages 2 0 R>>"));
    const auto written = write_outline(*doc, {item("a", ObjectId{3, 0})});
    ASSERT_FALSE(written);
    EXPECT_EQ(pdf_error_to_string(written.error()), "файл повреждён: каталог не ссылка");
    // The refusal has to come before the outline objects are made, or the document would keep
    // items that no catalog refers to.
    EXPECT_TRUE(modified_objects(*doc).empty());
}

}  // namespace
}  // namespace velkora::pdf
