// Destinations resolved to pages: explicit, named in both forms, through /D, and the hostile
// structures that must end at once (names that name themselves, /D loops, name trees whose nodes
// list the same kid twice).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/outline.hpp"

#include "import/import_support.hpp"
#include "test_pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::TestPdf;

using testing::parse_value;

// Three pages (3, 4, 5) and a catalog that adds `catalog_extra`; `objects` from number 10 on.
std::unique_ptr<PdfDocument> three_pages(std::string_view catalog_extra,
                                         const std::vector<std::pair<std::uint32_t, std::string>>& objects) {
    TestPdf pdf;
    pdf.object(1, fmt::format("<</Type/Catalog/Pages 2 0 R{}>>", catalog_extra));
    pdf.object(2, "<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3/MediaBox[0 0 100 100]>>");
    for (std::uint32_t page = 3; page <= 5; ++page) pdf.object(page, "<</Type/Page/Parent 2 0 R>>");
    for (const auto& [number, body] : objects) pdf.object(number, body);
    return testing::load_bytes(pdf.with_table("/Root 1 0 R"));
}

std::optional<std::uint32_t> page_number(const PdfDocument& doc, std::string_view dest) {
    const auto page = resolve_destination(doc, parse_value(dest));
    return page ? std::optional(page->number) : std::nullopt;
}

TEST(ResolveDestination, EveryKindOfDestinationInTheLinksFixture) {
    // links.pdf: pages 3, 4, 5; (chapter) names <</D [4 0 R /XYZ 10 20 0]>> in the name tree,
    // (far) [5 0 R /Fit]; the old /Dests names /Old [4 0 R /FitH 700].
    const auto doc = testing::load_fixture("links.pdf");
    ASSERT_TRUE(doc);
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"[2 /Fit]", 5},
        {"[0]", 3},
        {"[-1 /Fit]", std::nullopt},
        {"[3 /Fit]", std::nullopt},
        {"[]", std::nullopt},
        {"[4 0 R /XYZ 0 0 0]", 4},
        {"[99 0 R /Fit]", 99},  // a reference is taken as it is
        {"[/Fit 3 0 R]", std::nullopt},
        {"(chapter)", 4},
        {"(far)", 5},
        {"(chapterX)", std::nullopt},
        {"/Old", 4},
        {"/Missing", std::nullopt},
        {"(Old)", std::nullopt},  // each form has its own table
        {"/chapter", std::nullopt},
        {"<</D [3 0 R /Fit]>>", 3},
        {"<</S /GoTo /D (far)>>", 5},
        {"<</S /GoTo>>", std::nullopt},
        {"23 0 R", 4},  // a reference to the /D dictionary of (chapter)
        {"42", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [dest, expected] : cases) EXPECT_EQ(page_number(*doc, dest), expected) << dest;
}

TEST(ResolveDestination, NamedChainsEndAfterThirtyTwoSteps) {
    // (n0) names (n1), ... the last name gives [3 0 R]. 32 names are 32 steps and resolve.
    auto chain = [](int names) {
        std::string pairs;
        for (int i = 0; i < names; ++i) {
            pairs += i + 1 < names ? fmt::format("(n{:02}) (n{:02}) ", i, i + 1)
                                   : fmt::format("(n{:02}) [3 0 R /Fit] ", i);
        }
        return three_pages("/Names<</Dests 10 0 R>>", {{10, "<</Names[" + pairs + "]>>"}});
    };
    EXPECT_EQ(page_number(*chain(kMaxDestinationSteps), "(n00)"), 3U);
    EXPECT_EQ(page_number(*chain(kMaxDestinationSteps + 1), "(n00)"), std::nullopt);
}

TEST(ResolveDestination, LoopsEndWithoutAPage) {
    const auto doc = three_pages("/Names<</Dests 10 0 R>>/Dests<</Me/Me/You/Them/Them/You>>",
                                 {{10, "<</Names[(self) (self) (a) 11 0 R]>>"},
                                  {11, "<</D 12 0 R>>"},
                                  {12, "<</D 11 0 R>>"},
                                  {13, "<</D 13 0 R>>"}});
    for (const std::string_view dest : {"(self)", "(a)", "/Me", "/You", "13 0 R"})
        EXPECT_EQ(page_number(*doc, dest), std::nullopt) << dest;
}

// A name tree `levels` deep below its root (10): every inner node lists its one kid twice; the
// leaf names (deep).
std::unique_ptr<PdfDocument> doubled_tree(int levels) {
    std::vector<std::pair<std::uint32_t, std::string>> nodes;
    for (int level = 0; level < levels; ++level) {
        const std::uint32_t kid = 11 + static_cast<std::uint32_t>(level);
        nodes.emplace_back(kid - 1, fmt::format("<</Kids[{0} 0 R {0} 0 R]>>", kid));
    }
    nodes.emplace_back(10 + static_cast<std::uint32_t>(levels), "<</Names[(deep) [4 0 R /Fit]]>>");
    return three_pages("/Names<</Dests 10 0 R>>", nodes);
}

TEST(FindInNameTree, SharedKidsAreSearchedOnceAndDepthIsBounded) {
    // Searching every listed kid would visit 2^32 leaves for a missing key.
    const auto doc = doubled_tree(kMaxNameTreeDepth);
    const PdfObject root = PdfObject::make_reference({10, 0});
    EXPECT_EQ(find_in_name_tree(*doc, root, "absent"), std::nullopt);
    const auto found = find_in_name_tree(*doc, root, "deep");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, parse_value("[4 0 R /Fit]"));  // the value as stored
    EXPECT_EQ(page_number(*doc, "(deep)"), 4U);

    const auto deeper = doubled_tree(kMaxNameTreeDepth + 1);
    EXPECT_EQ(find_in_name_tree(*deeper, root, "deep"), std::nullopt);
}

TEST(FindInNameTree, PairsMatchWholeStringKeysOnly) {
    const auto doc = three_pages("", {{10,
                                       "<</Names[/name 1 (ab) 2 (abc) 3 (a) 4 (last)]"
                                       "/Kids[11 0 R 12 0 R]>>"},
                                      {11, "<</Names 13 0 R>>"},
                                      {12, "<</Names[(kid) 6]>>"},
                                      {13, "[(kid) 5]"}});
    const PdfObject root = PdfObject::make_reference({10, 0});
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"ab", 2},  {"abc", 3}, {"a", 4}, {"name", std::nullopt}, {"last", std::nullopt},
        {"kid", 5},  // the first kid in order, its /Names held by reference
    };
    for (const auto& [key, expected] : cases) {
        const auto found = find_in_name_tree(*doc, root, key);
        const std::optional<std::int64_t> value = found && found->integer() ? std::optional(*found->integer())
                                                                            : std::nullopt;
        EXPECT_EQ(value, expected) << key;
    }
}

TEST(CatalogObjectId, TheTrailerRootMustBeAReference) {
    const auto doc = three_pages("", {});
    ASSERT_OK(catalog_object_id(*doc));
    EXPECT_EQ(catalog_object_id(*doc)->number, 1U);

    TestPdf direct;
    direct.object(2, "<</Type/Pages/Kids[]/Count 0>>");
    const auto loaded = load_pdf_document(direct.with_table("/Root<</Type/Catalog/Pages 2 0 R>>"));
    ASSERT_OK(loaded);
    const auto id = catalog_object_id(**loaded);
    ASSERT_FALSE(id);
    EXPECT_EQ(pdf_error_to_string(id.error()), "файл повреждён: каталог не ссылка");
}

}  // namespace
}  // namespace velkora::pdf
