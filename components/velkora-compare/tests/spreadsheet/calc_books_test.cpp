// Workbooks that LibreOffice Calc writes (tests/fixtures/make_calc_books.py): each XLS reads cell
// for cell as Calc's XLSX and ODS of the same book, its empty text cells, its text of 9000
// letters and its formulas' results included. (Calc's ODS gives a formula whose result is the
// empty text no value type, so that cell is nothing there; its XLS and XLSX hold the empty text.)

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-compare/spreadsheet.hpp"

#include "spreadsheet/workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

std::string book_bytes(const std::string& name) {
    std::ifstream in(std::filesystem::path(VELKORA_CALC_BOOKS) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every stored cell of every sheet: "sheet!A1 text", with "(empty)" for a cell without text, or
// without those.
std::vector<std::string> cells_of(const std::string& name, bool with_empty = true) {
    const std::string bytes = book_bytes(name);
    auto book = Workbook::open(bytes);
    if (!book) return {"error: " + book.error().cause};
    std::vector<std::string> out;
    for (const std::string& sheet : book->sheet_names()) {
        auto range = book->sheet_range(sheet);
        if (!range) return {"error: " + sheet + ": " + range.error().cause};
        for (const SheetRow& row : range->rows)
            for (const SheetCell& cell : row.cells)
                if (with_empty || cell_to_text(cell.value))
                    out.push_back(fmt::format("{}!{} {}", sheet, reference_text({cell.column, row.row}),
                                              cell_to_text(cell.value).value_or("(empty)")));
    }
    return out;
}

TEST(CalcBooks, EachXlsReadsCellForCellAsItsXlsxAndOds) {
    for (const std::string book : {"cells", "quoted"}) {
        const std::vector<std::string> xls = cells_of(book + ".xls");
        ASSERT_GT(xls.size(), 8u) << book << ": " << xls.front();
        EXPECT_EQ(xls, cells_of(book + ".xlsx")) << book;
        EXPECT_EQ(cells_of(book + ".xls", false), cells_of(book + ".ods", false)) << book;
    }
}

TEST(CalcBooks, EmptyTextsLongTextsAndFormulaResultsReadAsStored) {
    const std::vector<std::string> cells = cells_of("cells.xls");
    const std::string long_text = book_bytes("long-text.txt");
    ASSERT_EQ(long_text.size(), 9000u * 2 + 999);  // 9000 two-byte letters and 999 spaces
    for (const std::string& expected : std::vector<std::string>{
             "Ячейки!D2 (empty)", "Ячейки!A4 (empty)", "Ячейки!B5 " + long_text, "Ячейки!D5 ИСТИНА", "Ячейки!C6 ЛОЖЬ",
             "Ячейки!D4 45397", "Формулы!B1 12", "Формулы!B2 Стол и Кресло", "Формулы!C2 (empty)", "Формулы!B3 9999",
             "Формулы!C3 #Div0", "Формулы!B4 (empty)", "Формулы!C4 " + long_text})
        EXPECT_NE(std::find(cells.begin(), cells.end(), expected), cells.end()) << expected.substr(0, 60);
}

}  // namespace
}  // namespace velkora::compare::spreadsheet
