// The page conversion over documents made by LibreOffice and reportlab.

#include "velkora-pdfmd/pages.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdfmd {
namespace {

const std::string kFixtures = VELKORA_PDFMD_FIXTURE_DIR;

// Reads the whole file as bytes, unchanged. A file that can't be opened gives an empty string, so
// a missing fixture shows up as a failed parse or conversion in the test that asked for it.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Blank lines stay in the list as empty strings, while the newline that ends the text adds no line
// of its own.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cells of a pipe table row "| a | b |".
std::vector<std::string> row_cells(const std::string& row) {
    std::vector<std::string> cells;
    // Starts past the leading "| " and steps over each " | " between cells. In "| a | b |" the
    // first cell is read at 2 and ends at 3, the next is read at 6 and ends at 7, and 10 is past
    // the 9 characters, which ends the loop. The row has to close with " |" for this to hold.
    std::size_t at = 2;
    while (at < row.size()) {
        const std::size_t end = row.find(" |", at);
        cells.push_back(row.substr(at, end - at));
        at = end + 3;
    }
    return cells;
}

// A PDF of one page whose content stream is object 4, written as given.
std::string one_page_pdf(std::string_view content_object) {
    // The order matters: the entry at index i is written as object i + 1, and the references 2 0
    // R, 3 0 R and 4 0 R inside the dictionaries rely on that numbering.
    const std::string objects[] = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>",
                                   std::string(content_object)};
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended, because the cross-reference table needs the byte
        // position where "N 0 obj" begins.
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    // Object 0 is the head of the free list and has to be there, so four objects make five
    // entries, and /Size below is 5 too. Each entry is exactly 20 bytes, counting the blank before
    // its newline; readers may seek by that width.
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (const std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return pdf;
}

// Converts a single page, given by its zero-based index. Failures are recorded with EXPECT, since
// ASSERT can't be used in a function that returns a value; the caller then gets an empty string
// and its own comparison fails as well.
std::string convert_one(const std::string& file, std::int32_t page) {
    const std::int32_t pages[] = {page};
    auto converted = convert_pages(read(kFixtures + "/" + file), pages);
    EXPECT_TRUE(converted.has_value()) << (converted ? "" : pdfmd_error_to_string(converted.error()));
    if (!converted || converted->size() != 1) return {};
    EXPECT_EQ(converted->front().page_index, page);
    return converted->front().markdown;
}

TEST(ConvertPages, WordProcessorReportKeepsItsHeadingsParagraphsAndTable) {
    // The JSON beside the PDF holds the expected headings, paragraphs and cells, so the test
    // compares against data, not against text repeated here.
    const nlohmann::json facts = nlohmann::json::parse(read(kFixtures + "/report.json"));
    const std::string markdown = convert_one("report.pdf", 0);
    ASSERT_TRUE(markdown.starts_with("\n<!-- Page 1 -->\n\n")) << markdown;
    const std::vector<std::string> lines = lines_of(markdown);

    std::vector<std::string> headings, table;
    for (const std::string& line : lines) {
        if (line.starts_with("#")) headings.push_back(line);
        if (line.starts_with("|")) table.push_back(line);
    }
    std::vector<std::string> expected_headings;
    // The level becomes that many "#" characters: level 2 with the text "Scope" is expected as "##
    // Scope".
    for (const auto& heading : facts["headings"])
        expected_headings.push_back(std::string(heading["level"].get<std::size_t>(), '#') + " " +
                                    heading["text"].get<std::string>());
    EXPECT_EQ(headings, expected_headings) << markdown;

    // Each paragraph must equal one whole output line, which fails if the PDF's line breaks
    // survive inside it.
    for (const auto& paragraph : facts["paragraphs"])
        EXPECT_NE(std::ranges::find(lines, paragraph.get<std::string>()), lines.end()) << paragraph << "\n" << markdown;

    // The separator row is the extra line. It sits at index 1, so the header is table[0] and data
    // row 1 is found at table[2], hence the row + 1 below.
    ASSERT_EQ(table.size(), facts["cells"].size() + 1) << markdown;
    EXPECT_EQ(row_cells(table[0]), facts["cells"][0].get<std::vector<std::string>>());
    EXPECT_EQ(table[1], "| --- | --- | --- |");
    for (std::size_t row = 1; row < facts["cells"].size(); ++row)
        EXPECT_EQ(row_cells(table[row + 1]), facts["cells"][row].get<std::vector<std::string>>());
}

TEST(ConvertPages, TextReadsAlongItsBaselineWhateverThePageRotation) {
    // Upright text on a page turned by /Rotate 90, and text turned by the content's matrix.
    const std::pair<std::int32_t, std::string_view> cases[] = {{0, "Строка {} на повёрнутой странице."},
                                                               {1, "Повёрнутая матрицей строка {}."}};
    for (const auto& [page, pattern] : cases) {
        std::string expected = fmt::format("\n<!-- Page {} -->\n\n", page + 1);
        // The pattern is chosen at run time, so fmt::runtime is needed to pass it where fmt
        // expects a format string it can check while compiling.
        for (int line = 1; line <= 5; ++line) expected += fmt::format(fmt::runtime(pattern), line) + "\n\n";
        EXPECT_EQ(convert_one("rotated.pdf", page), expected);
    }
}

TEST(ConvertPages, AParseTheCallerKeepsGivesWhatTheBytesGive) {
    // An editor's reading of the first page is kept in the parse, with its trace, before the
    // conversion; every page is asked for, the last one twice, and the parse read twice.
    for (const char* name : {"report.pdf", "columns.pdf", "rotated.pdf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = read(kFixtures + "/" + name);
        auto parse = pdf::load_pdf_document(std::make_shared<const std::string>(bytes));
        ASSERT_TRUE(parse);
        ASSERT_TRUE(pdf::shared_page_text(**parse, 0, pdf::PageTextUse::Editing));
        std::vector<std::int32_t> pages;
        // The decrement happens inside the condition, so the unsigned counter stops after 0
        // without wrapping. Three pages give 2, 1, 0, and the push below adds 0 again: results
        // must follow the order of the request, and the repeated page is the one already read for
        // editing.
        for (std::size_t page = (*parse)->pages.size(); page-- > 0;) pages.push_back(static_cast<std::int32_t>(page));
        pages.push_back(0);
        // A failed conversion becomes an empty list. The size check on `own` below is therefore
        // needed: without it, two failures would compare as equal.
        const auto markdown = [](const std::expected<std::vector<PageMarkdown>, PdfmdError>& converted) {
            std::vector<std::string> texts;
            if (converted)
                for (const PageMarkdown& page : *converted) texts.push_back(page.markdown);
            return texts;
        };
        const std::vector<std::string> own = markdown(convert_pages(bytes, pages));
        ASSERT_EQ(own.size(), pages.size());
        EXPECT_EQ(markdown(convert_pages(**parse, pages)), own);
        // The second pass over the same parse shows that the first one left nothing behind that
        // changes the result.
        EXPECT_EQ(markdown(convert_pages(**parse, pages)), own);
    }
}

TEST(ConvertPages, ErrorsNameThePage) {
    // Page 0 exists and 5 does not, and the whole call fails instead of returning the good page.
    // The message counts the page from one (6) but quotes the index as asked (5).
    const std::int32_t missing[] = {0, 5};
    auto converted = convert_pages(read(kFixtures + "/report.pdf"), missing);
    ASSERT_FALSE(converted);
    EXPECT_EQ(pdfmd_error_to_string(converted.error()), "страница 6: страницы с номером 5 нет: в документе 1 стр.");

    // A page whose content cannot be read is a comment, not a failure.
    const std::int32_t first[] = {0};
    converted = convert_pages(one_page_pdf("<</Length 2/Filter/LZWDecode>>stream\nxx\nendstream"), first);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->size(), 1u);
    EXPECT_TRUE((*converted)[0].unread);
    EXPECT_EQ((*converted)[0].markdown,
              "\n<!-- Page 1: не прочитана: фильтр потока не поддерживается: LZWDecode -->\n\n");
    // Two hyphens in a row could end the HTML comment early, so a blank goes between neighbouring
    // hyphens: "a--b--->" becomes "a- -b- - ->". The page number is written as given, already
    // counted from one.
    EXPECT_EQ(unread_page_comment(2, "a--b--->"), "\n<!-- Page 2: не прочитана: a- -b- - -> -->\n\n");

    converted = convert_pages("не PDF", first);
    ASSERT_FALSE(converted);
    // Only the kind and the opening words are compared, which leaves the parser's own wording free
    // to change.
    EXPECT_EQ(converted.error().kind, PdfmdErrorKind::Document);
    EXPECT_TRUE(pdfmd_error_to_string(converted.error()).starts_with("документ не читается: "));
}

}  // namespace
}  // namespace velkora::pdfmd
