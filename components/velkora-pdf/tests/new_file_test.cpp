/*
 * Checks the bytes of newly written PDF files, both the empty one and those with blank pages, and
 * the number format used in them. Fixed sizes and offsets pin the layout, and
 * expect_table_matches_objects follows the cross-reference table back to the objects it points at.
 * The same output then goes through the project's own loader and through qpdf and pdfinfo, so a
 * mistake shared by writer and loader can still show up.
 */
#include "velkora-pdf/new_file.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/xref.hpp"

#include "external_tool.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::run_tool;
using testing::TempFolder;

// Every in-use entry of the classic table: 20 bytes, and its offset names "N 0 obj".
void expect_table_matches_objects(const std::string& file, std::size_t objects) {
    // The leading line break keeps the search from matching the end of "startxref". If nothing is
    // found, npos + 1 wraps to 0, which the next line catches.
    const std::size_t xref = file.rfind("\nxref\n") + 1;
    ASSERT_NE(xref, 0u);
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list.
    const std::string header = "xref\n0 " + std::to_string(objects + 1) + "\n";
    ASSERT_EQ(file.substr(xref, header.size()), header);
    std::size_t line = xref + header.size();
    EXPECT_EQ(file.substr(line, 20), "0000000000 65535 f \n");
    for (std::size_t number = 1; number <= objects; ++number) {
        line += 20;
        const std::string entry = file.substr(line, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
        // stoul reads base 10 by default, so the leading zeros do not make the offset octal:
        // 0000000019 is 19.
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        // The 6 is the length of " 0 obj", so the comparison covers the object number whatever its
        // count of digits.
        EXPECT_EQ(file.substr(offset, std::to_string(number).size() + 6), std::to_string(number) + " 0 obj");
    }
    // After the loop, line still points at the last entry, so the trailer must begin 20 bytes
    // further on.
    EXPECT_EQ(file.substr(line + 20, 8), "trailer\n");
    EXPECT_NE(file.find("startxref\n" + std::to_string(xref) + "\n%%EOF\n"), std::string::npos);
}

TEST(WriteEmptyPdf, IsTheFixedFileOf243Bytes) {
    const std::string expected =
        "%PDF-1.7\n%\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        "xref\n0 3\n0000000000 65535 f \n0000000019 00000 n \n0000000068 00000 n \n"
        "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n120\n%%EOF\n";
    // Checks the hand-written text itself first, so that a slip in it is not taken for a fault in
    // the writer.
    ASSERT_EQ(expected.size(), 243u);
    EXPECT_EQ(write_empty_pdf(), expected);
    // Two calls must agree byte for byte, which rules out a time stamp or random identifier in the
    // output.
    EXPECT_EQ(write_empty_pdf(), write_empty_pdf());
    // The header takes 9 bytes for the version line and 10 for the binary comment, so object 1
    // starts at 19.
    EXPECT_EQ(expected.find("1 0 obj"), 19u);
    EXPECT_EQ(expected.find("2 0 obj"), 68u);
    EXPECT_EQ(expected.find("xref\n"), 120u);
    EXPECT_EQ(expected.find("trailer"), 189u);
}

TEST(WriteBlankPagesPdf, DefaultIsOneA4PageOf448BytesAtTheGivenOffsets) {
    // An empty list of sizes still gives one page; the last line of the test shows it equals
    // asking for A4 explicitly.
    const std::string file = write_blank_pages_pdf({});
    EXPECT_EQ(file.size(), 448u);
    EXPECT_EQ(file.find("1 0 obj"), 19u);
    EXPECT_EQ(file.find("2 0 obj"), 68u);
    // Object 2 is 5 bytes longer than in the empty file, for "3 0 R" in /Kids: 68 + 52 + 5 = 125.
    EXPECT_EQ(file.find("3 0 obj"), 125u);
    EXPECT_EQ(file.find("4 0 obj"), 236u);
    EXPECT_EQ(file.find("xref\n"), 285u);
    EXPECT_NE(file.find("/MediaBox [0 0 595.276 841.89] /Resources << >> /Contents 4 0 R"), std::string::npos);
    EXPECT_NE(file.find("4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"), std::string::npos);
    expect_table_matches_objects(file, 4);
    EXPECT_EQ(write_blank_pages_pdf({kA4PageSize}), file);
}

TEST(WriteBlankPagesPdf, SidesAreRaisedToOnePointAndWrittenShort) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity becomes 1 like NaN, so raising small sides with a plain maximum would not be
    // enough. Each side is handled separately: the valid one next to a bad one is kept.
    const std::pair<PageSize, std::string> cases[] = {
        {{0, 0}, "[0 0 1 1]"},
        {{-5, 300}, "[0 0 1 300]"},
        {{nan, 612}, "[0 0 1 612]"},
        {{inf, 792}, "[0 0 1 792]"},
        {{210.0000001, 297.5}, "[0 0 210 297.5]"},
    };
    for (const auto& [size, box] : cases) {
        const std::string file = write_blank_pages_pdf({size});
        EXPECT_NE(file.find("/MediaBox " + box), std::string::npos) << box;
    }
}

TEST(WriteBlankPagesPdf, ThreePagesNumberPagesOddAndContentsEven) {
    // Counting from 0, page i is object 3 + 2i and its contents 4 + 2i, so the third page is 7
    // with contents 8. /Size is 9: eight objects plus entry 0.
    const std::string file = write_blank_pages_pdf({{100, 200}, {300, 400}, {612, 792}});
    EXPECT_NE(file.find("2 0 obj\n<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"), std::string::npos);
    EXPECT_NE(file.find("7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                        "/Resources << >> /Contents 8 0 R >>"),
              std::string::npos);
    EXPECT_NE(file.find("trailer\n<< /Size 9 /Root 1 0 R >>\n"), std::string::npos);
    expect_table_matches_objects(file, 8);

    auto table = load_xref(file);
    ASSERT_OK(table);
    // The loader's table counts the free entry 0 as well, hence nine entries for eight objects.
    EXPECT_EQ(table->entries.size(), 9u);
}

TEST(NewFiles, OutsideToolsAcceptThemWithTheirPages) {
    TempFolder folder;
    const std::string empty = folder.write("empty.pdf", write_empty_pdf());
    const std::string blank = folder.write("blank.pdf", write_blank_pages_pdf({{100, 200}, {300, 400.5}}));
    for (const std::string& path : {empty, blank}) {
        const auto check = qpdf_check(path);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << path << "\n" << check.output;
    }
    EXPECT_EQ(run_tool({"qpdf", "--show-npages", empty}).output, "0\n");
    EXPECT_EQ(run_tool({"qpdf", "--show-npages", blank}).output, "2\n");
    // Limits pdfinfo to page 2, so the size it prints belongs to the second page and shows that
    // sizes keep their order.
    const auto info = run_tool({"pdfinfo", "-f", "2", "-l", "2", blank});
    EXPECT_NE(info.output.find("300 x 400.5 pts"), std::string::npos) << info.output;

    auto empty_doc = load_pdf_document(write_empty_pdf());
    ASSERT_OK(empty_doc);
    // A document without pages loads successfully; having no pages is not an error.
    EXPECT_TRUE((*empty_doc)->pages.empty());
    auto blank_doc = load_pdf_document(write_blank_pages_pdf({{100, 200}, {300, 400.5}}));
    ASSERT_OK(blank_doc);
    ASSERT_EQ((*blank_doc)->pages.size(), 2u);
    EXPECT_EQ((*blank_doc)->pages[1].media_box, (PdfRect{0, 0, 300, 400.5}));
}

TEST(FormatPdfNumber, ShortestTextWithAtMostThreeDecimals) {
    // Trailing zeros and a bare point are dropped, so 100.0004 rounds to 100.000 and is written as
    // 100. NaN has no PDF notation and becomes 0.
    const std::pair<double, const char*> cases[] = {
        {595.276, "595.276"},
        {841.89, "841.89"},
        {612, "612"},
        {100.0004, "100"},
        // 2.0625 is an exact tie (to even); 2.0035 lies just below its decimal text.
        {0.0004, "0"},
        {2.0625, "2.062"},
        {2.0035, "2.003"},
        {-3.5, "-3.5"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_pdf_number(value), text) << value;
}

}  // namespace
}  // namespace velkora::pdf
