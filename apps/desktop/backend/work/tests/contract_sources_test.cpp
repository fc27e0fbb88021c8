// The comparable text of every kind of source, over one contract in the forms that outside
// tools make of it: python-docx wrote it, LibreOffice printed it to PDF and text, iconv turned
// the text into the Windows Cyrillic code page, pdftoppm and reportlab made a scan with a text
// layer, img2pdf a scan without one. python-docx, openpyxl, pdftotext and pdfinfo are the
// oracles.

#include <regex>

#include <gtest/gtest.h>

#include "velkora-compare/text.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "compare_sides.hpp"
#include "work_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Asks pdfinfo for the page count. When the output has no such line the test is marked as failed
// and 0 is returned, so the caller can go on to its own checks.
std::uint64_t pdfinfo_pages(const std::filesystem::path& path) {
    // The match below holds iterators into this output, so the result has to be a named variable
    // that outlives it.
    const auto info = velkora::testing::run_tool({"pdfinfo", path.string()});
    std::smatch match;
    EXPECT_TRUE(std::regex_search(info.output, match, std::regex(R"(Pages:\s+(\d+))"))) << info.output;
    return match.empty() ? 0 : std::stoull(match[1].str());
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    // The split gives views into the text; they are copied so that the words outlive it.
    for (const std::string_view word : compare::split_at_white_space(text)) words.emplace_back(word);
    return words;
}

// The words of the contract's header and footer on one page.
std::size_t boilerplate_words_per_page() {
    // The fixture holds the words of the header and of the footer as two arrays, so the sizes are
    // word counts.
    const Json words = Json::parse(read_text(compare_fixture("header-footer.json")));
    return words["header"].size() + words["footer"].size();
}

}  // namespace

TEST(ContractSources, DocxTokensAreThoseOfPythonDocx) {
    WorkHarness h;
    // The type is spelled out because version + ".docx" needs a std::string; two character
    // pointers cannot be added.
    for (const std::string version : {"v1", "v2"}) {
        const CompareSide side = open_file(h, compare_fixture(version + ".docx"));
        // A Word file brings its comparable document in the side itself, while a PDF side gives a
        // document id from which the blocks are built.
        ASSERT_TRUE(side.document) << version;
        EXPECT_EQ(side.format, "docx");
        EXPECT_EQ(side.document->kind, compare::CompareSourceKind::Docx);
        EXPECT_EQ(side.document->name, version + ".docx");
        EXPECT_EQ(token_texts(*side.document), fixture_strings(version + ".tokens.json")) << version;
    }
}

TEST(ContractSources, PdfTokensAreTheDocxTokensBesideTheHeaderAndFooterOfEveryPage) {
    WorkHarness h;
    for (const std::string version : {"v1", "v2"}) {
        const std::filesystem::path pdf = compare_fixture(version + ".pdf");
        const CompareSide side = open_file(h, pdf);
        ASSERT_TRUE(side.doc_id) << version;
        EXPECT_EQ(side.format, "pdf");
        // Every page has text of its own, so none is queued for recognition.
        EXPECT_EQ(side.ocr_total, 0U);
        const std::uint64_t pages = pdfinfo_pages(pdf);
        EXPECT_EQ(side.page_count, pages);

        const DocumentBlocks blocks = document_blocks(h, *side.doc_id);
        EXPECT_EQ(blocks.pages_without_recognition, 0U);
        EXPECT_EQ(blocks.document.kind, compare::CompareSourceKind::PdfNative);
        EXPECT_EQ(blocks.document.page_sizes.size(), pages);
        // The body tokens must equal the same list as the Word file's, so page breaks and the
        // repeated header and footer may neither add nor remove a word.
        EXPECT_EQ(token_texts(blocks.document), fixture_strings(version + ".tokens.json")) << version;
        // The header and footer are kept as boilerplate instead of being dropped: with 6 such
        // words a page and 3 pages, 18 tokens are expected.
        EXPECT_EQ(token_texts(blocks.document, true).size(), boilerplate_words_per_page() * pages) << version;
    }
}

TEST(ContractSources, TextCopiesGiveEqualKeys) {
    WorkHarness h;
    // Case and punctuation are ignored here, so the keys are compared in their most reduced form.
    const CompareSide exported = open_file(h, compare_fixture("v1.txt"), true, true);
    ASSERT_TRUE(exported.document);
    EXPECT_EQ(exported.format, "text");
    const std::vector<std::string> keys = token_texts(*exported.document, false, true);
    // Guards the comparisons below, which would also hold if every copy gave an empty list.
    ASSERT_GT(keys.size(), 100U);
    // The copies differ in layout, in byte-order mark and line ends, and in encoding; none of that
    // may reach the keys.
    for (const char* copy : {"v1-plain.txt", "v1-bom-crlf.txt", "v1-cp1251.txt"}) {
        const CompareSide side = open_file(h, compare_fixture(copy), true, true);
        ASSERT_TRUE(side.document) << copy;
        EXPECT_EQ(token_texts(*side.document, false, true), keys) << copy;
    }
    // The byte-order mark stays in the text of the first token, not in its key.
    const CompareSide bom = open_file(h, compare_fixture("v1-bom-crlf.txt"));
    EXPECT_TRUE(token_texts(*bom.document).front().starts_with("\uFEFF"));
    EXPECT_FALSE(token_texts(*bom.document, false, true).front().starts_with("\uFEFF"));
}

TEST(ContractSources, MarkdownHeadingsAndTableLines) {
    WorkHarness h;
    const CompareSide side = open_file(h, compare_fixture("v1.md"));
    ASSERT_TRUE(side.document);
    std::size_t headings = 0, table_lines = 0;
    for (const compare::CompareBlock& block : side.document->blocks) {
        // A true comparison adds 1, so both sums count the matches.
        headings += block.kind == compare::CompareBlockKind::Heading;
        // A table line is known by its first token being the bar. front() needs at least one token
        // in every line.
        for (const compare::CompareLine& line : block.lines) table_lines += line.tokens.front().text == "|";
    }
    EXPECT_EQ(headings, 10U);  // the title and nine sections
    EXPECT_EQ(table_lines, 6U);
}

TEST(ContractSources, WorkbookRowsAreThoseOfOpenpyxl) {
    WorkHarness h;
    const CompareSide side = open_file(h, compare_fixture("book-v1.xlsx"));
    ASSERT_TRUE(side.document);
    EXPECT_EQ(side.format, "xlsx");
    std::vector<std::string> rows;
    for (const compare::CompareBlock& block : side.document->blocks) {
        std::string text;
        // Each sheet row is expected as one line. at() throws for a block without lines, which
        // fails the test instead of reading past the end.
        for (const compare::CompareToken& token : block.lines.at(0).tokens)
            text += (text.empty() ? "" : " ") + token.text;
        rows.push_back(text);
        // Blocks whose text begins with this word are the sheet titles and must be headings; all
        // others are table rows.
        EXPECT_EQ(block.kind,
                  text.starts_with("Лист ") ? compare::CompareBlockKind::Heading : compare::CompareBlockKind::TableRow);
    }
    EXPECT_EQ(rows, fixture_strings("book-v1.rows.json"));
}

TEST(PageLayoutOfFiles, TwoColumnsAreReadAsPdftotextReadsThem) {
    WorkHarness h;
    const std::filesystem::path pdf = compare_fixture("columns.pdf");
    const CompareSide side = open_file(h, pdf);
    ASSERT_TRUE(side.doc_id);
    const DocumentBlocks blocks = document_blocks(h, *side.doc_id);
    std::vector<std::string> first_page;
    // Pages are counted from 0 here and from 1 by pdftotext, so page 0 is compared with "-f 1 -l
    // 1".
    for (const compare::CompareToken* token : tokens_of(blocks.document))
        if (token->place.page == 0U) first_page.push_back(token->text);
    // The final "-" sends the text to standard output, where run_tool collects it.
    const auto oracle = velkora::testing::run_tool({"pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"});
    EXPECT_EQ(first_page, words_of(oracle.output));
}

TEST(PageLayoutOfFiles, TableRowsAndWordsSplitAtLineEnds) {
    WorkHarness h;
    const CompareSide side = open_file(h, compare_fixture("columns.pdf"));
    ASSERT_TRUE(side.doc_id);
    // Case is ignored but punctuation is not, so a key may differ from its text by letter case, as
    // checked for the second joined word.
    const DocumentBlocks blocks = document_blocks(h, *side.doc_id, true, false);
    std::vector<const compare::CompareBlock*> second_page;
    for (const compare::CompareBlock& block : blocks.document.blocks)
        if (block.page == 1U) second_page.push_back(&block);
    // These are ASSERTs because the lines after them index into the blocks and would read out of
    // range.
    ASSERT_GE(second_page.size(), 2U);
    ASSERT_EQ(second_page[0]->kind, compare::CompareBlockKind::TableRow);
    ASSERT_EQ(second_page[0]->lines.size(), 1U);
    EXPECT_EQ(second_page[0]->lines[0].tokens.size(), 3U);

    std::vector<const compare::CompareToken*> joined;
    // A token with two refs was put together from two pieces of a word divided at a line end; a
    // word in one piece has a single ref.
    for (const compare::CompareToken* token : tokens_of(blocks.document))
        if (token->refs.size() == 2) joined.push_back(token);
    ASSERT_EQ(joined.size(), 2U);
    EXPECT_EQ(joined[0]->text, "передаче");
    EXPECT_EQ(joined[1]->text, "Известном");
    EXPECT_EQ(joined[1]->key, "известном");
    // The refs name two different words of the page, so a mark on the joined token can cover both
    // pieces.
    EXPECT_NE(joined[0]->refs[0].word_id, joined[0]->refs[1].word_id);
}

TEST(ScanSides, ScanWithATextLayerNeedsNoRecognition) {
    WorkHarness h;
    const CompareSide side = open_file(h, compare_fixture("scan-layer.pdf"));
    ASSERT_TRUE(side.doc_id);
    EXPECT_EQ(side.ocr_total, 0U);
    const DocumentBlocks blocks = document_blocks(h, *side.doc_id);
    EXPECT_EQ(blocks.pages_without_recognition, 0U);
    // The text layer of the scan must give the very tokens of the Word file, which shows that it
    // is used as it stands.
    EXPECT_EQ(token_texts(blocks.document), fixture_strings("v1.tokens.json"));
}

TEST(ScanSides, ImageOnlyPdfWaitsForRecognitionOfEveryPage) {
    WorkHarness h;
    const std::filesystem::path pdf = compare_fixture("image-only.pdf");
    const CompareSide side = open_file(h, pdf);
    ASSERT_TRUE(side.doc_id);
    const std::uint64_t pages = pdfinfo_pages(pdf);
    // Without a text layer each page counts towards the recognition total, and opening the side
    // does not itself complete any of them.
    EXPECT_EQ(side.ocr_total, pages);
    EXPECT_EQ(side.ocr_done, 0U);
    const DocumentBlocks blocks = document_blocks(h, *side.doc_id);
    EXPECT_EQ(blocks.pages_without_recognition, pages);
    // Pages still waiting give no blocks, so an empty document has to be read together with
    // pages_without_recognition and not as a file without text.
    EXPECT_TRUE(blocks.document.blocks.empty());
    EXPECT_EQ(blocks.document.kind, compare::CompareSourceKind::PdfScan);
}
