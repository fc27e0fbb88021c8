// The page table against `pdfinfo -box` on real and qpdf-rewritten files, and the walk's rules
// and the page accessors on small files built in memory.

#include "velkora-pdf/page_tree.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"

#include "test_pdf_builder.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;
using testing::TestPdf;

// What pdfinfo says of one page.
struct PdfinfoPage {
    // No real rotation is -1, so a page without a "rot" line in the pdfinfo output fails the
    // comparison instead of passing as 0.
    int rotate = -1;
    std::optional<PdfRect> media_box;
    std::optional<PdfRect> crop_box;
};

struct Pdfinfo {
    std::uint64_t page_count = 0;
    std::map<std::uint64_t, PdfinfoPage> pages;  // by 1-based page number
};

// Reads numbers separated by spaces and stops at the first thing that is not one, keeping what it
// has: "612 x 792 pts" gives just 612, and a word gives an empty list.
std::vector<double> numbers_in(std::string_view text) {
    std::vector<double> values;
    std::size_t at = 0;
    while (at < text.size()) {
        // from_chars does not skip leading spaces itself.
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        if (ec != std::errc{}) break;
        values.push_back(value);
        // Continues right behind the number just read; the end pointer is turned back into an
        // offset for the next search.
        at = static_cast<std::size_t>(end - text.data());
    }
    return values;
}

// "Pages:  N", "Page    N rot:   R", "Page    N MediaBox:  a b c d", "Page    N CropBox: ...".
Pdfinfo read_pdfinfo(const std::string& name) {
    Pdfinfo info;
    std::istringstream lines(read_file(fixture_path(name + ".pdfinfo.txt")));
    for (std::string line; std::getline(lines, line);) {
        // "Pages:" does not start with "Page " because of its s, so the total and the lines about
        // single pages cannot be confused.
        if (line.starts_with("Pages:")) {
            info.page_count = static_cast<std::uint64_t>(numbers_in(line.substr(6)).at(0));
            continue;
        }
        if (!line.starts_with("Page ")) continue;
        const std::size_t colon = line.find(':');
        // The part between "Page " and the colon, such as "   3 MediaBox". Its last space divides
        // the page number from the label. The view points into line, which lives until the next
        // round of the loop.
        const std::string_view head(line.data() + 5, colon - 5);
        const std::vector<double> number = numbers_in(head.substr(0, head.find_last_of(' ')));
        // Passes over lines without a page number: "Page size:" leaves only "size", in which no
        // number is found.
        if (number.empty()) continue;
        // The first line about a page creates its record, and the later ones fill in the rest,
        // since rotation and boxes stand on separate lines.
        PdfinfoPage& page = info.pages[static_cast<std::uint64_t>(number[0])];
        const std::string_view label = head.substr(head.find_last_of(' ') + 1);
        const std::vector<double> values = numbers_in(std::string_view(line).substr(colon + 1));
        if (label == "rot") page.rotate = static_cast<int>(values.at(0));
        // A box with fewer than four numbers is left unset, which the comparison then reports as
        // missing.
        if (values.size() == 4 && (label == "MediaBox" || label == "CropBox")) {
            const PdfRect box{values[0], values[1], values[2], values[3]};
            (label == "MediaBox" ? page.media_box : page.crop_box) = box;
        }
    }
    return info;
}

// Names come without an extension: the tests add ".pdf" for the file and ".pdfinfo.txt" for what
// pdfinfo said about it.
std::vector<std::string> page_files() {
    std::vector<std::string> names;
    std::istringstream lines(read_file(fixture_path("page-files.txt")));
    for (std::string name; lines >> name;) names.push_back(name);
    return names;
}

void expect_near(const PdfRect& actual, const PdfRect& expected, const std::string& where) {
    // pdfinfo prints two decimals.
    EXPECT_NEAR(actual.x0, expected.x0, 0.006) << where;
    EXPECT_NEAR(actual.y0, expected.y0, 0.006) << where;
    EXPECT_NEAR(actual.x1, expected.x1, 0.006) << where;
    EXPECT_NEAR(actual.y1, expected.y1, 0.006) << where;
}

class PdfinfoFile : public ::testing::TestWithParam<std::string> {};

TEST_P(PdfinfoFile, PagesAndBoxesMatchPdfinfo) {
    const std::string& name = GetParam();
    auto doc = load_pdf_document(read_file(fixture_path(name + ".pdf")));
    ASSERT_OK(doc);
    const Pdfinfo info = read_pdfinfo(name);
    // An expected output without pages would leave the loop below with nothing to compare.
    ASSERT_GT(info.page_count, 0u) << name;
    ASSERT_EQ((*doc)->pages.size(), info.page_count) << name;
    // pdfinfo counts pages from 1 and the page table from 0, hence number - 1 in the calls.
    for (const auto& [number, expected] : info.pages) {
        const std::string where = name + " page " + std::to_string(number);
        auto entry = page_entry(**doc, number - 1);
        ASSERT_OK(entry);
        EXPECT_EQ(entry->rotate, expected.rotate) << where;
        // Both boxes are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(expected.media_box && expected.crop_box) << where;
        expect_near(entry->media_box, *expected.media_box, where + " MediaBox");
        // pdfinfo's CropBox is clipped to the MediaBox and defaults to it.
        expect_near(page_visible_box(*entry), *expected.crop_box, where + " CropBox");
        // The table may be right while the page object itself does not load, so that is checked
        // for each page as well.
        auto page = page_dictionary(**doc, number - 1);
        ASSERT_OK(page);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so "pages-tree" becomes
// "pagestree". Names must stay distinct without their hyphens, because duplicates are refused.
INSTANTIATE_TEST_SUITE_P(Files, PdfinfoFile, ::testing::ValuesIn(page_files()), [](const auto& param_info) {
    std::string name = param_info.param;
    std::erase(name, '-');
    return name;
});

TEST(PdfinfoFiles, DebianDocumentsWereFound) {
    const auto names = page_files();
    // Skipping makes the smaller coverage visible in the test report, where a silent pass would
    // look like a full comparison.
    if (std::ranges::none_of(names, [](const std::string& n) { return n.starts_with("debian-"); }))
        GTEST_SKIP() << "no PDFs under /usr/share/doc on this machine: only the built files were compared";
}

// The expected values belong to the objects of pages-tree.pdf, so a change to that fixture has to
// be matched here.
TEST(PageTree, FixtureTreeInDetail) {
    auto doc = load_pdf_document(read_file(fixture_path("pages-tree.pdf")));
    ASSERT_OK(doc);
    const auto& pages = (*doc)->pages;
    ASSERT_EQ(pages.size(), 6u);
    // Page 1 takes the MediaBox of its parent, the CropBox and Rotate of the root.
    EXPECT_EQ(pages[0].object_id, (ObjectId{5, 0}));
    EXPECT_EQ(pages[0].media_box, (PdfRect{0, 0, 400, 500}));
    EXPECT_EQ(pages[0].crop_box, (PdfRect{10, 10, 390, 490}));
    EXPECT_EQ(pages[0].rotate, 90);
    EXPECT_EQ(pages[1].rotate, 270);                           // -90
    EXPECT_EQ(pages[2].media_box, (PdfRect{0, 0, 612, 792}));  // written reversed
    EXPECT_FALSE(pages[2].media_box_defaulted);
    EXPECT_EQ(pages[3].rotate, 90);                               // 450
    EXPECT_EQ(pages[4].object_id, (ObjectId{14, 0}));             // no /Type
    EXPECT_EQ(pages[4].crop_box, (PdfRect{-20, -20, 100, 100}));  // as read, not clipped
    EXPECT_EQ(pages[5].rotate, 0);

    auto first = page_content_streams(**doc, 0);
    ASSERT_OK(first);
    // The ids are those of the stream objects themselves, in the order of the /Contents array,
    // which is also the order in which they are drawn.
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].id, (ObjectId{7, 0}));
    EXPECT_EQ((*first)[1].content.data, "BT /F1 12 Tf 60 200 Td (second stream) Tj ET\n");
    // /Contents as a reference to an array of two streams.
    auto second = page_content_streams(**doc, 1);
    ASSERT_OK(second);
    ASSERT_EQ(second->size(), 2u);
    EXPECT_EQ((*second)[0].id, (ObjectId{10, 0}));
    EXPECT_EQ((*second)[1].id, (ObjectId{11, 0}));
    EXPECT_EQ((*second)[0].content.data, "BT /F1 12 Tf 60 300 Td (first of two) Tj ET\n");

    // Resources are inherited from the root.
    auto resources = page_resources(**doc, 3);
    ASSERT_OK(resources);
    EXPECT_TRUE(resources->find("Font"));
}

// Builds a file whose page tree root (object 2) is `root`; further objects from `objects`.
std::unique_ptr<PdfDocument> tree(std::string_view root,
                                  const std::vector<std::pair<std::uint32_t, std::string>>& objects = {}) {
    // Object numbers are up to the caller except 1, the catalog, and 2, the root. A failed load is
    // reported and gives null, so tests that expect a failure build their file with TestPdf
    // directly.
    TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>").object(2, root);
    for (const auto& [number, body] : objects) pdf.object(number, body);
    auto doc = load_pdf_document(pdf.with_table("/Root 1 0 R"));
    EXPECT_TRUE(doc.has_value()) << pdf_error_to_string(doc.error());
    return doc ? std::move(*doc) : nullptr;
}

// A page written directly into /Kids has no object number and shows up as 0.
std::vector<std::uint32_t> page_numbers(const PdfDocument& doc) {
    std::vector<std::uint32_t> numbers;
    for (const PageEntry& page : doc.pages) numbers.push_back(page.object_id.number);
    return numbers;
}

TEST(BuildPageTable, WhichNodesArePages) {
    const std::vector<std::pair<std::uint32_t, std::string>> nodes = {
        {3, "<</Type/Page/Parent 2 0 R>>"},
        {4, "<</Type/Pages/Kids[5 0 R 2 0 R 3 0 R 6 0 R 7 0 R 8 0 R 9 0 R]>>"},  // back to the root
        {5, "<</Parent 4 0 R>>"},                                                // no /Type: a page
        {6, "<</Type/Template>>"},                                               // another type: not a page
        {7, "<</Type/Pages>>"},                                                  // /Pages without /Kids: not a page
        {8, "<</Type(Page)>>"},                                                  // /Type not a name: a page
        {9, "<</Type/Page/Kids 3>>"},                                            // /Kids not an array: dropped
        {10, "[1 2]"},
    };
    // The walk goes depth first, so the pages under node 4 come before the rest of the root's
    // list. Object 3 is seen first under the root, which is why its mentions in node 4 and later
    // in the root add nothing, and the link from 4 back to 2 does not start an endless loop.
    auto doc = tree("<</Type/Pages/Kids[3 0 R 4 0 R 3 0 R 10 0 R 11 0 R <</Type/Page>>]>>", nodes);
    ASSERT_TRUE(doc);
    // 3 once, 5, 8, then the direct page (0, 0); the second 3, 10 and the missing 11 pass.
    EXPECT_EQ(page_numbers(*doc), (std::vector<std::uint32_t>{3, 5, 8, 0}));

    // An empty /Kids array is a valid tree: the document loads with no pages.
    doc = tree("<</Type/Pages/Kids[]/Count 0>>");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->pages.empty());
}

TEST(BuildPageTable, RotationValues) {
    // The parent's 180 shows which values are rejected: 90.5 and the string (90) fall back to it,
    // while 90.0 counts as a whole number. Integers are cut to whole quarter turns: 45 holds none
    // and gives 0, and 719 holds seven, of which three remain after a full circle, so 270. The
    // reference leads to object 5, whose -90 is 270.
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        {"-90", 270},  {"450", 90}, {"45", 0},     {"90.0", 90}, {"90.5", 180},
        {"(90)", 180}, {"-360", 0}, {"-450", 270}, {"719", 270}, {"5 0 R", 270}};
    for (const auto& [value, rotate] : cases) {
        auto doc = tree("<</Type/Pages/Kids[3 0 R]/Rotate 180>>",
                        {{3, "<</Type/Page/Rotate " + value + ">>"}, {5, "-90"}});
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pages.size(), 1u);
        EXPECT_EQ(doc->pages[0].rotate, rotate) << value;
    }
}

TEST(BuildPageTable, MediaBoxValues) {
    struct Case {
        std::string value;
        PdfRect box;
        bool defaulted;
    };
    // A malformed box, with three numbers or a string among them, is passed over in favour of the
    // parent's 300 x 400. A box of four numbers but no width is taken as the page's own and then
    // replaced by the default, not by the parent's. Corners given in reverse are put in order.
    const std::vector<Case> cases = {
        {"[612 792 0 0]", {0, 0, 612, 792}, false},
        {"[0 0 0 792]", kDefaultMediaBox, true},
        {"[0 0 100]", {0, 0, 300, 400}, false},  // three numbers: the parent's applies
        {"[0 0 100 (x)]", {0, 0, 300, 400}, false},
        {"[0 0 5 0 R 50.5]", {0, 0, 200, 50.5}, false},  // elements resolved
        {"6 0 R", {1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        auto doc = tree("<</Type/Pages/Kids[3 0 R]/MediaBox[0 0 300 400]>>",
                        {{3, "<</Type/Page/MediaBox " + c.value + ">>"}, {5, "200"}, {6, "[1 2 3 4]"}});
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pages[0].media_box, c.box) << c.value;
        EXPECT_EQ(doc->pages[0].media_box_defaulted, c.defaulted) << c.value;
    }
    // With no box anywhere the default applies too, and the missing CropBox stays empty instead of
    // being filled in from the MediaBox.
    auto doc = tree("<</Type/Pages/Kids[3 0 R]>>", {{3, "<</Type/Page>>"}});
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->pages[0].media_box_defaulted);
    EXPECT_EQ(doc->pages[0].crop_box, std::nullopt);
}

// None of these objects has a /Parent entry, so the values can only come down along the /Kids
// links. Page 5 gets its CropBox from node 4, which hides the root's, and its own /Rotate 0 counts
// as a value and stops the root's 90.
TEST(BuildPageTable, InheritanceFollowsThePathOfTheWalk) {
    // Node 4 is reached first under the root's CropBox; every page keeps the nearest value.
    auto doc = tree(
        "<</Type/Pages/Kids[3 0 R 4 0 R]/CropBox[0 0 50 50]/Rotate 90>>",
        {{3, "<</Type/Page>>"}, {4, "<</Type/Pages/Kids[5 0 R]/CropBox[1 1 40 40]>>"}, {5, "<</Type/Page/Rotate 0>>"}});
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages.size(), 2u);
    EXPECT_EQ(doc->pages[0].crop_box, (PdfRect{0, 0, 50, 50}));
    EXPECT_EQ(doc->pages[0].rotate, 90);
    EXPECT_EQ(doc->pages[1].crop_box, (PdfRect{1, 1, 40, 40}));
    EXPECT_EQ(doc->pages[1].rotate, 0);
}

TEST(BuildPageTable, AWideTreeKeepsTheWalksOrderRepeatsAndFailures) {
    // Wide enough for the tree to be read ahead side by side: 120 pages under two inner nodes,
    // with a page listed twice, a node listed again under itself and a reference to the root.
    std::string first, second;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    // Objects 10 to 69 go under node 3 and 70 to 129 under node 4. The rotation runs through 0,
    // 90, 180 and 270, so neighbouring pages differ: i = 7 gives 270.
    for (std::uint32_t i = 0; i < 120; ++i) {
        (i < 60 ? first : second) += std::to_string(10 + i) + " 0 R ";
        objects.emplace_back(10 + i, "<</Type/Page/Rotate " + std::to_string(i % 4 * 90) + ">>");
    }
    // The three extra kids are the page 10 again, node 3 itself and the root. All were visited
    // before, so the count stays at 120.
    objects.emplace_back(3, "<</Type/Pages/Kids[" + first + "10 0 R 3 0 R 2 0 R]>>");
    objects.emplace_back(4, "<</Type/Pages/Kids[" + second + "]>>");
    auto doc = tree("<</Type/Pages/Kids[3 0 R 4 0 R]>>", objects);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages.size(), 120u);
    // Number and rotation are checked together, so a result that ends up in the place of another
    // kid is noticed even if the count is right.
    for (std::uint32_t i = 0; i < 120; ++i) {
        EXPECT_EQ(doc->pages[i].object_id.number, 10 + i);
        EXPECT_EQ(doc->pages[i].rotate, i % 4 * 90);
    }

    // One kid among them that cannot be read fails the table as it does in a narrow tree.
    for (auto& [number, body] : objects)
        if (number == 77) body = "<</Broken";
    // Object 77 sits under node 4, behind all pages of node 3. The file is built without tree(),
    // which would record the expected load failure as an error.
    TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>").object(2, "<</Type/Pages/Kids[3 0 R 4 0 R]>>");
    for (const auto& [number, body] : objects) pdf.object(number, body);
    auto broken = load_pdf_document(pdf.with_table("/Root 1 0 R"));
    ASSERT_FALSE(broken.has_value());
    // The message names the object that is broken, not merely the first failure of some reader.
    // What follows the bracket is the parser's own detail and is left open.
    EXPECT_TRUE(pdf_error_to_string(broken.error()).starts_with("файл повреждён: объект 77 0 не читается ("))
        << pdf_error_to_string(broken.error());
}

TEST(BuildPageTable, Failures) {
    struct Case {
        std::string catalog;
        std::string root;
        std::string text;
    };
    // The first two fail at the catalog, before the tree is reached. In the other two the broken
    // object 3 is once a kid and once only the MediaBox of a direct page: an unreadable attribute
    // fails the load and does not fall back to the default box.
    const std::vector<Case> cases = {
        {"<</Type/Catalog>>", "<<>>", "файл повреждён: в каталоге нет /Pages"},
        {"[1]", "<<>>", "файл повреждён: каталог документа имеет тип массив, а не словарь"},
        {"<</Pages 2 0 R>>", "<</Kids[3 0 R]>>", "файл повреждён: объект 3 0 не читается ("},
        {"<</Pages 2 0 R>>", "<</Kids[<</MediaBox 3 0 R>>]>>", "файл повреждён: объект 3 0 не читается ("},
    };
    for (const Case& c : cases) {
        TestPdf pdf;
        pdf.object(1, c.catalog).object(2, c.root).object(3, "<</Broken");
        auto doc = load_pdf_document(pdf.with_table("/Root 1 0 R"));
        ASSERT_FALSE(doc.has_value()) << c.text;
        EXPECT_TRUE(pdf_error_to_string(doc.error()).starts_with(c.text)) << pdf_error_to_string(doc.error());
    }
}

TEST(BuildPageTable, AtMostAMillionPages) {
    // Direct nodes are not tracked by the visited set, so each of the 1,001 direct nodes under
    // the root gives the 1,000 direct pages of the array they all refer to as their /Kids.
    std::string leaves, nodes;
    // A dictionary with neither /Type nor /Kids counts as a page, and one with /Kids as an inner
    // node. The total is 1,001 × 1,000 = 1,001,000 pages, just over the limit.
    for (int i = 0; i < 1000; ++i) leaves += "<<>> ";
    for (int i = 0; i < 1001; ++i) nodes += "<</Kids 3 0 R>> ";
    TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>").object(2, "<</Kids[" + nodes + "]>>");
    // Because all the nodes share this one array, some 21 kilobytes of objects are enough to
    // describe more than a million pages.
    pdf.object(3, "[" + leaves + "]");
    auto doc = load_pdf_document(pdf.with_table("/Root 1 0 R"));
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(pdf_error_to_string(doc.error()), "файл повреждён: слишком много страниц");
}

TEST(PageAccess, IndexesAndKinds) {
    auto doc = tree("<</Type/Pages/Kids[3 0 R 4 0 R <</Type/Page>>]>>", {{3, "<</Type/Page>>"}, {4, "<</Type/Page>>"}});
    ASSERT_TRUE(doc);
    // The document has three pages, so 3 is the first index past the end.
    auto missing = page_entry(*doc, 3);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), PdfErrorKind::NoSuchPage);
    EXPECT_EQ(pdf_error_to_string(missing.error()), "страницы с номером 3 нет: в документе 3 стр.");
    EXPECT_EQ(page_dictionary(*doc, 7).error().kind(), PdfErrorKind::NoSuchPage);
    // The direct page has no object of its own to load.
    auto direct = page_dictionary(*doc, 2);
    // The page does have an entry in the table, at index 2, but its id is 0 0. Loading that gives
    // null, which is reported as damage and not as a missing page.
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(pdf_error_to_string(direct.error()), "файл повреждён: объект страницы имеет тип null");

    // The table was built at load time and still lists object 4 as a page. The accessor therefore
    // checks the kind of object again on each call and does not rely on the table.
    set_object(*doc, 4, 0, PdfObject::make_integer(4));
    EXPECT_EQ(pdf_error_to_string(page_dictionary(*doc, 1).error()), "файл повреждён: объект страницы имеет тип целое");
}

TEST(PageAccess, ResourcesThroughParents) {
    auto doc = tree("<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Resources<</Font<</F1 9 0 R>>>>>>",
                    {{3, "<</Type/Page/Parent 2 0 R>>"},
                     {4, "<</Type/Page/Parent 2 0 R/Resources 6 0 R>>"},
                     {5, "<</Type/Page/Resources 7 0 R>>"},  // no dictionary, no parent
                     {6, "<</XObject<<>>>>"},
                     {7, "[1]"}});
    ASSERT_TRUE(doc);
    // The page has no /Resources of its own, so the lookup climbs through /Parent to the root.
    EXPECT_TRUE(page_resources(*doc, 0)->find("Font"));
    EXPECT_TRUE(page_resources(*doc, 1)->find("XObject"));
    // The root lists this page and has resources, yet the result is empty: this lookup follows
    // /Parent, which the page lacks, whereas the page table inherits along /Kids. Resources of the
    // wrong type are passed over and are no error.
    EXPECT_TRUE(page_resources(*doc, 2)->empty());
}

TEST(PageAccess, ContentStreamsAndSharing) {
    auto doc = tree("<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R 6 0 R]>>",
                    {{3, "<</Type/Page/Contents 10 0 R/Resources<</XObject<</X1 20 0 R>>>>>>"},
                     {4, "<</Type/Page/Contents[10 0 R 11 0 R (x)]/Resources<</XObject 21 0 R>>>>"},
                     {5, "<</Type/Page/Contents 12 0 R/Resources<</XObject<</X2 20 1 R>>>>>>"},
                     {6, "<</Type/Page/Contents 13 0 R>>"},
                     {10, "<</Length 3>>stream\nq Q\nendstream"},
                     {11, "<</Filter/FlateDecode/Length 3>>stream\nbad\nendstream"},
                     {12, "[11 0 R 10 0 R]"},
                     {13, "(not a stream)"},
                     {21, "<</Y 20 0 R>>"}});
    ASSERT_TRUE(doc);
    auto one = page_content_streams(*doc, 0);
    ASSERT_OK(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].content.data, "q Q");
    // The second stream of this page claims to be Flate data but is not. One stream that cannot be
    // decoded fails the whole call, although the first one is fine.
    EXPECT_EQ(page_content_streams(*doc, 1).error().kind(), PdfErrorKind::StreamDecode);
    // /Contents is a string here, which gives an empty list and not an error.
    EXPECT_TRUE(page_content_streams(*doc, 3)->empty());

    // Stream 10 is used directly by the first page, in the array of the second and through the
    // array object 12 by the third. Stream 11 counts for the last two of these even though it
    // cannot be decoded, since only references are compared.
    EXPECT_EQ(count_pages_using_content(*doc, {10, 0}), 3u);
    EXPECT_EQ(count_pages_using_content(*doc, {11, 0}), 2u);
    // The generation is part of the id, so 10 1 is a different object from 10 0 and is used
    // nowhere.
    EXPECT_EQ(count_pages_using_content(*doc, {10, 1}), 0u);
    // X1 on the first page and Y on the second, whose /XObject is itself a reference, both name 20
    // 0; the third page names 20 1. No object 20 exists in the file, so the count does not depend
    // on loading it.
    EXPECT_EQ(count_pages_using_xobject(*doc, {20, 0}), 2u);
    EXPECT_EQ(count_pages_using_xobject(*doc, {20, 1}), 1u);
}

}  // namespace
}  // namespace velkora::pdf
