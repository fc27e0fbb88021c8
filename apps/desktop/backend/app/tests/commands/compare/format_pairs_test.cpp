// Comparisons across formats over one contract that LibreOffice hyphenates and whose table cells
// wrap in its PDF (work/tests/fixtures/make_compare_format_fixtures.py): a copy in another format has
// no change, and two versions give exactly the fixture's edits whatever the pair of formats. And
// one workbook in every format the comparison reads, under the extension ".xlsx".

#include <gtest/gtest.h>

#include "velkora-compare/report.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "compare_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

std::filesystem::path format_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_COMPARE_FORMAT_FIXTURES) / name;
}

Json source(const std::string& name) { return {{"kind", "file"}, {"path", format_fixture(name).string()}}; }

Json compared(Harness& h, const std::string& a, const std::string& b) {
    return result_of(h, finished(h, source(a), source(b)));
}

}  // namespace

TEST(CompareFormats, TheFixtureHyphenatesWordsAndWrapsTableCellsInItsPdf) {
    EXPECT_GE(Json::parse(read_text(format_fixture("hyphenated.json"))).size(), 3u);
    const auto text = velkora::testing::run_tool({"pdftotext", "-layout", format_fixture("a.pdf").string(), "-"});
    // The name column holds «Наименование» on two lines, and its rows' names on several.
    EXPECT_NE(text.output.find("Наимено-"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("«Комфорт»"), std::string::npos) << text.output;
}

TEST(CompareFormats, ACopyInAnotherFormatHasNoChange) {
    Harness h;
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"a.docx", "a.pdf"}, {"a.pdf", "a.docx"}, {"a.pdf", "a.txt"}, {"a.docx", "a.txt"}}) {
        const Json result = compared(h, a, b);
        EXPECT_TRUE(result["summary"]["identical"].get<bool>()) << a << " ↔ " << b << "\n"
                                                                << change_texts(result["changes"]);
    }
}

TEST(CompareFormats, EveryPairOfFormatsGivesExactlyTheRecordedEdits) {
    const Json edits = Json::parse(read_text(format_fixture("edits.json")));
    Harness h;
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"a.docx", "b.docx"}, {"a.docx", "b.pdf"}, {"a.pdf", "b.docx"}, {"a.pdf", "b.txt"}, {"a.pdf", "b.pdf"}}) {
        const Json result = compared(h, a, b);
        EXPECT_EQ(sorted_edits(result["changes"]), sorted_edits(edits)) << a << " ↔ " << b << "\n"
                                                                        << change_texts(result["changes"]);
    }
}

TEST(CompareFormats, EveryChangeNamesItsPlaceOnSideBInOneForm) {
    // B's inserted words are A's deletion when the pair is turned round. Every change names where
    // it stands on side B: a page of a PDF, a line of a DOCX, the deletion too.
    Harness h;
    for (const auto& [a, b, place, other] :
         {std::tuple{"b.docx", "a.pdf", "(стр. ", "(строка "}, std::tuple{"b.pdf", "a.docx", "(строка ", "(стр. "}}) {
        const std::uint64_t id = finished(h, source(a), source(b));
        const Json result = result_of(h, id);
        ASSERT_EQ(result["changes"].size(), 3u) << change_texts(result["changes"]);
        const auto path = h.folders.root / "report.md";
        ASSERT_TRUE(h.call("compare_export", {{"id", id}, {"path", path.string()}, {"format", "md"}}));
        const std::string report = read_text(path);
        EXPECT_NE(report.find(std::string(". удаление ") + place), std::string::npos) << report;
        EXPECT_NE(report.find(std::string(". замена ") + place), std::string::npos) << report;
        EXPECT_EQ(report.find(other), std::string::npos) << report;
    }
}

TEST(WorkbookFormats, EveryFormatOfOneWorkbookReadsAsItsXlsx) {
    // LibreOffice reads the XLSB that SheetJS wrote: the fixture is a real workbook.
    EXPECT_NE(read_text(format_fixture("book.xlsb.csv")).find("далеко"), std::string::npos);
    const Json edits = Json::parse(read_text(format_fixture("book-edits.json")));
    Harness h;
    for (const std::string format : {"lo", "xls", "ods", "xlsb"}) {
        const Json same = compared(h, "book.xlsx", "book." + format + ".xlsx");
        EXPECT_TRUE(same["summary"]["identical"].get<bool>()) << format << "\n" << change_texts(same["changes"]);
        EXPECT_GT(same["summary"]["tokensB"].get<int>(), 20) << format;
        const Json edited = compared(h, "book.xlsx", "book-edited." + format + ".xlsx");
        EXPECT_EQ(sorted_edits(edited["changes"]), sorted_edits(edits)) << format << "\n"
                                                                        << change_texts(edited["changes"]);
    }
}

// A parts list whose narrow columns break «Наименование» into «Наименова» / «ние» without a
// hyphen and wrap «Стеллаж металлический» onto two lines of its cell.
TEST(CompareFormats, WordsBrokenInNarrowTableCellsAreTheSameWords) {
    const auto text = velkora::testing::run_tool({"pdftotext", "-layout", format_fixture("parts-a.pdf").string(), "-"});
    EXPECT_NE(text.output.find("Наименова "), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("Наименование"), std::string::npos) << text.output;
    Harness h;
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"parts-a.docx", "parts-a.pdf"}, {"parts-a.pdf", "parts-a.docx"}, {"parts-a.pdf", "parts-a.txt"}}) {
        const Json result = compared(h, a, b);
        EXPECT_TRUE(result["summary"]["identical"].get<bool>()) << a << " ↔ " << b << "\n"
                                                                << change_texts(result["changes"]);
    }
    const Json edits = Json::parse(read_text(format_fixture("parts-edits.json")));
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{{"parts-a.docx", "parts-b.docx"},
                                                                               {"parts-a.pdf", "parts-b.pdf"},
                                                                               {"parts-a.docx", "parts-b.pdf"},
                                                                               {"parts-a.pdf", "parts-b.docx"},
                                                                               {"parts-a.pdf", "parts-b.txt"}}) {
        const Json result = compared(h, a, b);
        EXPECT_EQ(sorted_edits(result["changes"]), sorted_edits(edits)) << a << " ↔ " << b << "\n"
                                                                        << change_texts(result["changes"]);
    }
}

// One book of formulas of every result kind, truth values and errors, as LibreOffice Calc writes
// it in XLSX, XLS and ODS: each reads as the text the fixture expects, and two changed inputs
// change exactly themselves and the totals over them.
TEST(WorkbookFormats, FormulaResultsTruthValuesAndErrorsReadAlikeInEveryFormat) {
    const Json edits = Json::parse(read_text(format_fixture("formulas-edits.json")));
    Harness h;
    for (const std::string format : {"lo", "xls", "ods"}) {
        const Json same = compared(h, "formulas-expected.txt", "formulas." + format + ".xlsx");
        EXPECT_TRUE(same["summary"]["identical"].get<bool>()) << format << "\n" << change_texts(same["changes"]);
        const Json edited = compared(h, "formulas." + format + ".xlsx", "formulas-edited." + format + ".xlsx");
        EXPECT_EQ(sorted_edits(edited["changes"]), sorted_edits(edits)) << format << "\n"
                                                                        << change_texts(edited["changes"]);
    }
    const Json across = compared(h, "formulas.xls.xlsx", "formulas-edited.ods.xlsx");
    EXPECT_EQ(sorted_edits(across["changes"]), sorted_edits(edits)) << change_texts(across["changes"]);
}
