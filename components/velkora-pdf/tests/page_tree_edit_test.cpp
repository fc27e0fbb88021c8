// Page tree editing on small trees built in memory; written files are checked with qpdf --check
// and pdfinfo.

#include "velkora-pdf/page_tree_edit.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"

#include "external_tool.hpp"
#include "test_pdf_builder.hpp"

// ASSERT_TRUE returns from the enclosing function, so this fits test bodies and other void
// functions only. The text behind << is evaluated only on failure, and the argument is then
// evaluated a second time to get at its error.
#define ASSERT_OK(result) ASSERT_TRUE((result).has_value()) << velkora::pdf::pdf_error_to_string((result).error())

namespace velkora::pdf {
namespace {

using testing::TempFolder;
using testing::TestPdf;

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// Object 1 is supplied here, so the list starts at 2, which has to be the root of the page tree.
std::unique_ptr<PdfDocument> load(const Objects& objects) {
    TestPdf pdf;
    pdf.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    for (const auto& [number, body] : objects) pdf.object(number, body);
    auto doc = load_pdf_document(pdf.with_table("/Root 1 0 R"));
    // error() is reached only when the check fails, because the text behind << is not evaluated
    // otherwise.
    EXPECT_TRUE(doc.has_value()) << pdf_error_to_string(doc.error());
    return doc ? std::move(*doc) : nullptr;
}

// Four pages under two intermediate nodes: 5 and 6 inherit a 200 × 300 MediaBox and a font from
// node 3, 7 and 8 a 400 × 500 box from node 4; page 8 has its own 100 × 100 box.
std::unique_ptr<PdfDocument> two_level_tree() {
    // Page indexes 0 to 3 are objects 5 to 8. The highest number in use is 10, which AddBlankPage
    // relies on for the numbers of new objects.
    return load({
        {2, "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 4>>"},
        {3,
         "<</Type/Pages/Parent 2 0 R/Kids[5 0 R 6 0 R]/Count 2/MediaBox[0 0 200 300]"
         "/Resources<</Font<</F1 9 0 R>>>>>>"},
        {4, "<</Type/Pages/Parent 2 0 R/Kids[7 0 R 8 0 R]/Count 2/MediaBox[0 0 400 500]>>"},
        {5, "<</Type/Page/Parent 3 0 R/Contents 10 0 R>>"},
        {6, "<</Type/Page/Parent 3 0 R/Contents 10 0 R>>"},
        {7, "<</Type/Page/Parent 4 0 R/Contents 10 0 R>>"},
        {8, "<</Type/Page/Parent 4 0 R/Contents 10 0 R/MediaBox[0 0 100 100]>>"},
        {9, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"},
        {10, "<</Length 3>>stream\nq Q\nendstream"},
    });
}

// Reads the page table kept in memory and not the /Kids arrays, so the tests see whether an edit
// keeps the table in step with the objects.
std::vector<std::uint32_t> page_numbers(const PdfDocument& doc) {
    std::vector<std::uint32_t> numbers;
    for (const PageEntry& page : doc.pages) numbers.push_back(page.object_id.number);
    return numbers;
}

// The counterpart to page_numbers: the object itself as the edits have left it.
PdfDictionary stored(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    EXPECT_TRUE(object && object->dictionary());
    return object && object->dictionary() ? *object->dictionary() : PdfDictionary{};
}

// The page sizes pdfinfo reports for a written document, "w x h" each, after qpdf --check.
std::vector<std::string> written_page_sizes(const PdfDocument& doc) {
    auto bytes = write_full_document(doc);
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return {};
    TempFolder folder;
    const std::string path = folder.write("edited.pdf", *bytes);
    const auto check = testing::qpdf_check(path);
    EXPECT_TRUE(testing::qpdf_check_is_clean(check)) << check.output;
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path), "");
    // pdfinfo prints a size line for each page only when given a page range. A last page past the
    // end is cut to the real count, so 99 covers these small files.
    const auto info = testing::run_tool({"pdfinfo", "-f", "1", "-l", "99", path});
    EXPECT_EQ(info.exit_code, 0) << info.output;
    std::vector<std::string> sizes;
    // Captures "200 x 300" from a line such as "Page    1 size:  200 x 300 pts". The rotation
    // lines have "rot" in place of "size" and do not match.
    const std::regex line(R"(Page +\d+ size: +([\d.]+ x [\d.]+) pts)");
    for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), line); it != std::sregex_iterator();
         ++it)
        sizes.push_back((*it)[1]);
    return sizes;
}

TEST(SetPageRotation, StoresTheAbsoluteQuarterTurn) {
    // Whole quarter turns are counted and brought into 0..270: 450 is five turns, which leaves 90,
    // and -450 is five turns back, which leaves 270. Less than one turn in either direction, as
    // with 45, -45 and 89, counts as none.
    const std::pair<std::int64_t, std::uint16_t> cases[] = {{-90, 270}, {360, 0}, {45, 0},     {-45, 0},
                                                            {450, 90},  {89, 0},  {-450, 270}, {180, 180}};
    for (const auto& [degrees, expected] : cases) {
        auto doc = two_level_tree();
        // Index 1 is object 6, which has no /Rotate of its own in the file.
        ASSERT_OK(set_page_rotation(*doc, 1, degrees));
        EXPECT_EQ(doc->pages[1].rotate, expected) << degrees;
        const PdfDictionary page = stored(*doc, 6);
        const PdfObject* rotate = page.find("Rotate");
        // The entry has to exist even when the result is 0. Without it the page would take up a
        // rotation inherited from a node above.
        ASSERT_TRUE(rotate && rotate->integer()) << degrees;
        EXPECT_EQ(*rotate->integer(), expected) << degrees;
    }
}

TEST(SetPageRotation, Refusals) {
    auto doc = two_level_tree();
    auto missing = set_page_rotation(*doc, 4, 90);
    ASSERT_FALSE(missing);
    EXPECT_EQ(pdf_error_to_string(missing.error()), "страницы с номером 4 нет: в документе 4 стр.");

    // A page written straight into /Kids has no object number, so there is no object in which a
    // new /Rotate could be stored.
    auto direct = load({{2, "<</Type/Pages/Kids[<</Type/Page/MediaBox[0 0 10 10]>>]/Count 1>>"}});
    auto refused = set_page_rotation(*direct, 0, 90);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PdfErrorKind::EditFailed);
    EXPECT_NE(pdf_error_to_string(refused.error()).find("страница без ссылки на объект"), std::string::npos);
}

TEST(ReorderPageTree, RefusesBadOrdersBeforeChangingAnything) {
    // Indexes count from 0 but the messages count from 1: the repeated 0 is reported as page 1,
    // and index 4, one past the end, as page 5.
    const std::pair<std::vector<std::uint64_t>, std::string> cases[] = {
        {{0, 0, 2, 3}, "страница 1 в порядке дважды или её нет"},
        {{0, 1, 2, 4}, "страница 5 в порядке дважды или её нет"},
        {{0, 1}, "порядок из 2 страниц для документа из 4"},
    };
    for (const auto& [order, text] : cases) {
        auto doc = two_level_tree();
        auto result = reorder_page_tree(*doc, order);
        ASSERT_FALSE(result);
        EXPECT_NE(pdf_error_to_string(result.error()).find(text), std::string::npos)
            << pdf_error_to_string(result.error());
        // The order is checked in full before the first edit, so a refused call leaves nothing to
        // undo.
        EXPECT_FALSE(has_modified_objects(*doc));
    }
}

TEST(ReorderPageTree, FlattensTheTreeAndKeepsEachPageLook) {
    auto doc = two_level_tree();
    // The order lists old indexes in their new sequence, so index 3, object 8, comes first.
    ASSERT_OK(reorder_page_tree(*doc, {3, 2, 1, 0}));
    EXPECT_EQ(page_numbers(*doc), (std::vector<std::uint32_t>{8, 7, 6, 5}));

    const PdfDictionary root = stored(*doc, 2);
    ASSERT_TRUE(root.find("Kids") && root.find("Kids")->array());
    EXPECT_EQ(root.find("Kids")->array()->size(), 4U);
    // Page 5 got its font and MediaBox from node 3. Now that it hangs directly under the root,
    // both have to be in the page itself or they would be lost.
    const PdfDictionary page = stored(*doc, 5);
    EXPECT_EQ(*page.find("Parent"), PdfObject::make_reference({2, 0}));
    ASSERT_TRUE(page.find("Resources") && page.find("Resources")->dictionary());
    EXPECT_TRUE(page.find("Resources")->dictionary()->find("Font"));
    EXPECT_TRUE(page.find("MediaBox"));

    // An outside reader finds the same sizes as before, in reverse: the 100 x 100 box of page 8
    // still wins over the 400 x 500 one of its former node.
    EXPECT_EQ(written_page_sizes(*doc), (std::vector<std::string>{"100 x 100", "400 x 500", "200 x 300", "200 x 300"}));
}

// Root /Rotate 90, an intermediate node with /Rotate 0 over page 4, page 5 directly under the
// root.
std::unique_ptr<PdfDocument> rotated_root_tree() {
    return load({
        {2, "<</Type/Pages/Kids[3 0 R 5 0 R]/Count 2/Rotate 90/MediaBox[0 0 300 200]>>"},
        {3, "<</Type/Pages/Parent 2 0 R/Kids[4 0 R]/Count 1/Rotate 0>>"},
        {4, "<</Type/Page/Parent 3 0 R>>"},
        {5, "<</Type/Page/Parent 2 0 R>>"},
    });
}

TEST(PageTreeEditing, RootAttributesStayOnReorderAndGoOnRemoval) {
    auto reordered = rotated_root_tree();
    ASSERT_OK(reorder_page_tree(*reordered, {1, 0}));
    EXPECT_FALSE(stored(*reordered, 4).contains("Rotate"));  // a rotation of 0 is not pushed in
    EXPECT_TRUE(stored(*reordered, 2).contains("Rotate"));
    // The document is written and parsed again so that the rotations come from the stored entries
    // and not from the table in memory.
    auto reparsed = load_pdf_document(*write_full_document(*reordered));
    ASSERT_OK(reparsed);
    EXPECT_EQ((*reparsed)->pages[0].rotate, 90);  // page 5
    EXPECT_EQ((*reparsed)->pages[1].rotate, 90);  // page 4 inherits the root's again

    auto flattened = rotated_root_tree();
    // An empty list removes no page but still flattens the tree. Unlike reordering, this also
    // takes the attributes off the root, so each page has to carry its own.
    ASSERT_OK(remove_pages(*flattened, {}));
    EXPECT_FALSE(stored(*flattened, 2).contains("Rotate"));
    reparsed = load_pdf_document(*write_full_document(*flattened));
    ASSERT_OK(reparsed);
    EXPECT_EQ((*reparsed)->pages[0].rotate, 0);   // page 4 keeps the 0 of its node
    EXPECT_EQ((*reparsed)->pages[1].rotate, 90);  // page 5 got the root's 90 pushed in
}

TEST(PageTreeEditing, DefaultedMediaBoxIsNotPushedIn) {
    // No node gives a MediaBox, so the loader fills in its default and marks it as such.
    auto doc = load({{2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"}, {3, "<</Type/Page/Parent 2 0 R>>"}});
    ASSERT_TRUE(doc->pages[0].media_box_defaulted);
    ASSERT_OK(remove_pages(*doc, {}));
    // Storing the default would turn the loader's assumption into a statement of the file.
    // /Resources is written even though the tree has none.
    EXPECT_FALSE(stored(*doc, 3).contains("MediaBox"));
    EXPECT_TRUE(stored(*doc, 3).contains("Resources"));
}

TEST(RemovePages, IgnoresRepeatsAndIndexesPastTheEnd) {
    auto doc = two_level_tree();
    // The repeated 1 removes one page, object 6, and 7 is past the end and has no effect.
    ASSERT_OK(remove_pages(*doc, {1, 1, 7}));
    EXPECT_EQ(page_numbers(*doc), (std::vector<std::uint32_t>{5, 7, 8}));
    EXPECT_EQ(written_page_sizes(*doc), (std::vector<std::string>{"200 x 300", "400 x 500", "100 x 100"}));

    auto all = two_level_tree();
    // With the repeated 3 the list is longer than the document, yet it names just the four pages
    // there are. Removing them would leave none, so the call is refused before any change.
    auto refused = remove_pages(*all, {0, 1, 2, 3, 3});
    ASSERT_FALSE(refused);
    EXPECT_NE(pdf_error_to_string(refused.error()).find("нельзя удалить все страницы"), std::string::npos);
    EXPECT_FALSE(has_modified_objects(*all));

    auto flattened = two_level_tree();
    ASSERT_OK(remove_pages(*flattened, {}));
    EXPECT_EQ(page_numbers(*flattened), (std::vector<std::uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(stored(*flattened, 2).find("Kids")->array()->size(), 4U);
    EXPECT_EQ(*stored(*flattened, 7).find("Parent"), PdfObject::make_reference({2, 0}));
}

TEST(AddBlankPage, ClampsThePositionAndTheSize) {
    auto doc = two_level_tree();
    // Position 99 is cut to the end of the document, and a width or height of 0 is raised to 1
    // point.
    auto first = add_blank_page(*doc, 99, 0.0, 0.0);
    ASSERT_OK(first);
    // A height that is not a number also becomes 1, while the valid width of 612 stays.
    auto second = add_blank_page(*doc, 0, 612.0, std::nan(""));
    ASSERT_OK(second);
    // Content stream, page, content stream, page.
    EXPECT_EQ(first->number, 12U);
    // Each call takes two numbers after the highest in use, 10: the content stream gets 11 and the
    // page 12, then 13 and 14.
    EXPECT_EQ(second->number, 14U);
    EXPECT_TRUE(load_object(*doc, 11, 0)->stream());
    EXPECT_TRUE(load_object(*doc, 13, 0)->stream());
    EXPECT_EQ(page_numbers(*doc), (std::vector<std::uint32_t>{14, 5, 6, 7, 8, 12}));
    EXPECT_EQ(written_page_sizes(*doc),
              (std::vector<std::string>{"612 x 1", "200 x 300", "200 x 300", "400 x 500", "100 x 100", "1 x 1"}));
}

}  // namespace
}  // namespace velkora::pdf
