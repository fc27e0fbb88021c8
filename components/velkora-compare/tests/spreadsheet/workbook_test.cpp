/*
 * Builds workbooks in memory, from XML fragments or byte by byte, and checks the sheets, cell
 * values and error texts that come out of them. The first part sends XLSX, ODS and XLSB through
 * read_spreadsheet or Workbook::open, and tests number formats and cell references directly. The
 * second makes BIFF8 streams from nested builders and reads them in two steps, the globals first,
 * because the sheet's cells are read with their help. The last part looks for a stream inside a
 * compound file of mini sectors. The tests share no state, and their helpers return errors as text
 * so that one comparison covers success and failure.
 */
#include "spreadsheet/workbook.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-compare/spreadsheet.hpp"
#include "velkora-compare/text.hpp"

#include "spreadsheet/biff_cells.hpp"
#include "spreadsheet/compound_file.hpp"
#include "workbook_builder.hpp"
#include "zip_builder.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using velkora::compare::testing::f64;
using velkora::compare::testing::make_ods;
using velkora::compare::testing::make_xlsb;
using velkora::compare::testing::make_xlsx;
using velkora::compare::testing::make_zip;
using velkora::compare::testing::record;
using velkora::compare::testing::u32;
using velkora::compare::testing::wide;

// Gives one line of text per block, with "# " before a heading. Only the first line of a block is
// read, and without a bounds check, so a block must have one.
std::string row_texts(const std::string& bytes) {
    auto document = read_spreadsheet("b.xlsx", bytes, false, false);
    // A failed read becomes ordinary text, so a test can expect it like any other result, as the
    // ODS cell limit test does.
    if (!document) return "error: " + document.error().cause;
    std::string out;
    for (const CompareBlock& block : document->blocks) {
        out += block.kind == CompareBlockKind::Heading ? "# " : "";
        for (std::size_t i = 0; i < block.lines[0].tokens.size(); ++i)
            out += (i ? " " : "") + block.lines[0].tokens[i].text;
        out += "\n";
    }
    return out;
}

TEST(CellText, EveryKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers are written without an exponent, so 1.5e300 becomes 15 and 299 zeros. Minus zero
    // loses its sign as a number but keeps it as a date. Texts are trimmed, the no-break space
    // included, and one of nothing but blanks counts as no text.
    const std::vector<std::pair<SpreadsheetCell, std::optional<std::string>>> cases = {
        {EmptyCell{}, std::nullopt},
        {IntegerCell{-7}, "-7"},
        {FloatCell{3.0}, "3"},
        {FloatCell{2.5}, "2.5"},
        {FloatCell{0.1}, "0.1"},
        {FloatCell{-0.0}, "0"},
        {FloatCell{999999999999999.0}, "999999999999999"},
        {FloatCell{1e15}, "1000000000000000"},
        {FloatCell{1.5e300}, "15" + std::string(299, '0')},
        {FloatCell{1e-7}, "0.0000001"},
        {FloatCell{inf}, "inf"},
        {FloatCell{-inf}, "-inf"},
        {FloatCell{nan}, "NaN"},
        {FloatCell{-nan}, "NaN"},
        {DateTimeCell{45000.0}, "45000"},
        {DateTimeCell{45000.5}, "45000.5"},
        {DateTimeCell{-0.0}, "-0"},
        {StringCell{"  слово \u00A0"}, "слово"},
        {StringCell{" \t "}, std::nullopt},
        {BooleanCell{true}, "ИСТИНА"},
        {BooleanCell{false}, "ЛОЖЬ"},
        {IsoDateTimeCell{""}, std::nullopt},
        {IsoDateTimeCell{"2024-01-31T12:00:00"}, "2024-01-31T12:00:00"},
        {IsoDurationCell{"PT1H"}, "PT1H"},
        {ErrorCell{CellErrorKind::Div0}, "#Div0"},
        {ErrorCell{CellErrorKind::Ref}, "#Ref"},
        {ErrorCell{CellErrorKind::GettingData}, "#GettingData"},
    };
    // The index printed on failure is the position of the cell's type in the variant.
    for (const auto& [cell, text] : cases) EXPECT_EQ(cell_to_text(cell), text) << cell.index();
}

TEST(Workbook, SheetsRowsAndCellKinds) {
    // The first text keeps its outer spaces in storage and loses them in the cell's text. The
    // second joins its two runs into one word and leaves out the phonetic part. In the third, the
    // escaped carriage return comes out as a gap between words.
    const std::string strings =
        "<si><t xml:space=\"preserve\"> Товар </t></si>"
        "<si><r><rPr><b/></rPr><t>Бо</t></r><r><t>лд</t></r><rPh sb=\"0\" eb=\"1\"><t>фонетика</t></rPh></si>"
        "<si><t>раз_x000D_два</t></si>";
    // A cell's s attribute is a position in cellXfs, not a format number: s="1" leads to 164,
    // s="3" to the built-in date 22. In format 165 the d is quoted and so is plain text, and the
    // workbook gives the built-in number 14 a code of its own.
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" "
        "formatCode=\"&quot;d&quot;0.00\"/><numFmt numFmtId=\"14\" formatCode=\"0.00\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"22\"/>"
        "<xf numFmtId=\"14\"/></cellXfs>";
    // D3 has an empty value and E3 none, so both vanish from the third line. Row 5 holds a blank
    // text and an empty cell and gives no line at all; the gap at B6 leaves no mark between a and
    // b.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
        "t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>2.5</v></c><c r=\"C2\"><v>0.1</v></c>"
        "<c r=\"D2\"><v>-7</v></c><c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"b\"><v>0</v></c>"
        "<c r=\"G2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"H2\" s=\"3\"><v>45000.5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45000</v></c><c r=\"B3\" s=\"2\"><v>45000</v></c>"
        "<c r=\"C3\" s=\"4\"><v>45000</v></c><c r=\"D3\"><f>1/0</f><v></v></c><c r=\"E3\"><f>A1</f></c>"
        "<c r=\"F3\" t=\"str\"><f>A1</f><v>формула</v></c><c r=\"G3\" t=\"inlineStr\"><is><t>внутри</t></is></c>"
        "<c r=\"H3\" t=\"d\"><v>2024-01-31</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>  </t></is></c><c r=\"B5\"/></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"C6\" "
        "t=\"inlineStr\"><is><t>b</t></is></c></row>";
    // Sheet names go into the markup as they are, hence the escaped ampersand, which reads back as
    // "A & B". The sheet without rows must still give its heading.
    const std::string bytes = make_xlsx(
        {{"Товары", rows}, {"Пустой", ""}, {"A &amp; B", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}, strings,
        styles);
    // Dates are shown as their serial numbers, so the three values of 45000 look alike whichever
    // of them count as dates.
    EXPECT_EQ(row_texts(bytes),
              "# Лист Товары\n"
              "Товар Болд раз два\n"
              "3 2.5 0.1 -7 ИСТИНА ЛОЖЬ #Div0 45000.5\n"
              "45000 45000 45000 формула внутри 2024-01-31\n"
              "a b\n"
              "# Лист Пустой\n"
              "# Лист A & B\n"
              "1\n");
}

TEST(Workbook, RangeIsSparseAndSorted) {
    // A1 and XFD1048576 are used; rows and cells out of order, one cell twice (the last wins),
    // rows and cells without references follow the previous ones.
    const std::string rows =
        "<row r=\"1048576\"><c r=\"XFD1048576\"><v>9</v></c></row>"
        "<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"
        "<row><c><v>4</v></c><c><v>5</v></c></row>";
    const std::string bytes = make_xlsx({{"Лист1", rows}});
    auto workbook = Workbook::open(bytes);
    ASSERT_TRUE(workbook) << workbook.error().cause;
    ASSERT_EQ(workbook->sheet_names(), std::vector<std::string>{"Лист1"});
    auto range = workbook->sheet_range("Лист1");
    ASSERT_TRUE(range) << range.error().cause;
    // Three rows are stored although the last is row 1048576: the rows between take no entry.
    ASSERT_EQ(range->rows.size(), 3U);
    EXPECT_EQ(range->rows[0].row, 0U);
    ASSERT_EQ(range->rows[0].cells.size(), 2U);
    // A1 is given as 1 and then as 2, and the later value stays. Row and column numbers count from
    // 0 here.
    EXPECT_EQ(std::get<FloatCell>(range->rows[0].cells[0].value).value, 2.0);
    EXPECT_EQ(range->rows[0].cells[1].column, 2U);
    // The row without a number follows row 1, the one before it in the file, and not the highest
    // row seen so far. Its two cells take columns A and B in the same way.
    EXPECT_EQ(range->rows[1].row, 1U);
    EXPECT_EQ(range->rows[1].cells[1].column, 1U);
    EXPECT_EQ(range->rows[2].row, 1048575U);
    // XFD is 24 * 676 + 6 * 26 + 4 = 16384 counted from 1, so 16383 from 0.
    EXPECT_EQ(range->rows[2].cells[0].column, 16383U);
}

TEST(Workbook, FormatsAreRecognisedByContent) {
    // The signature, the workbook part or the mimetype member picks the reader, and the start of
    // the cause shows which one ran. Later cases reach into a sheet: a reference with its digits
    // first, a sheet whose relationship id leads nowhere, a shared string index with no table
    // behind it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(504, '\0'), "xlsx: "},
        {make_zip({{"xl/workbook.bin", "x"}}), "xlsx: часть xl/workbook.bin обрывается"},
        {make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", "<x"}}),
         "xlsx: XML content.xml, байт "},
        {make_zip({{"word/document.xml", "<w:document/>"}}), "xlsx: формат книги не распознан"},
        {"Cannot be a workbook", "xlsx: формат книги не распознан"},
        {make_zip({{"xl/workbook.xml", "<workbook><sheets>"}}), "xlsx: XML xl/workbook.xml, байт "},
        {make_xlsx({{"Лист1", "<row><c t=\"s\"><v>5</v></c></row>"}}),
         "xlsx, лист «Лист1»: ячейка A1: общей строки «5» нет"},
        {make_xlsx({{"Лист1", "<row><c><v>x</v></c></row>"}}), "xlsx, лист «Лист1»: ячейка A1: число «x» не читается"},
        {make_xlsx({{"Лист1", "<row><c r=\"1A\"><v>1</v></c></row>"}}),
         "xlsx, лист «Лист1»: неверная ссылка на ячейку «1A»"},
        {make_xlsx({{"Лист1", ""}}, "", "", "<sheet name=\"Сирота\" sheetId=\"9\" r:id=\"rId9\"/>"),
         "xlsx, лист «Сирота»: часть листа не указана"},
        {make_ods("<table:table table:name=\"Т\"><table:table-row><table:table-cell office:value-type=\"float\" "
                  "office:value=\"x\"/></table:table-row></table:table>"),
         "xlsx, лист «Т»: ячейка A1: число «x» не читается"},
        {make_xlsb(record(0x07, u32(0) + u32(0) + u32(3))), "xlsx, лист «Лист1»: ячейка A1 не читается"},
        {make_xlsb(record(0x05, u32(0) + u32(0) + "\x01")), "xlsx, лист «Лист1»: ячейка A1 не читается"},
    };
    for (const auto& [bytes, cause] : cases) {
        // The name stays b.xlsx for the OLE, XLSB and ODS inputs too, so the extension cannot be
        // what decides.
        auto document = read_spreadsheet("b.xlsx", bytes, false, false);
        ASSERT_FALSE(document) << cause;
        EXPECT_TRUE(document.error().cause.starts_with(cause)) << document.error().cause;
    }
}

TEST(Workbook, OdsTablesRepeatsTypesAndTheNullDate) {
    // The first cell holds a repeated space and two paragraphs, which come out as one run of
    // words, while its annotation is left out. The 1048000 empty rows of 16384 cells cost nothing,
    // since repeats without a value do not count towards the limit. Rows inside a group and
    // covered cells are read like the others.
    const std::string tables =
        "<table:table table:name=\"Данные\">"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>два<text:s text:c=\"2\"/>слова"
        "</text:p><text:p>и строка</text:p><office:annotation><text:p>заметка</text:p></office:annotation>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"3\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"2.5\"/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.1\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"string\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/>"
        "</table:table-row>"
        "<table:table-row-group><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-31T12:00:00\" "
        "table:number-columns-repeated=\"2\"/><table:covered-table-cell office:value-type=\"time\" "
        "office:time-value=\"PT06H00M00S\"/></table:table-row></table:table-row-group>"
        "</table:table><table:table table:name=\"Пусто\"/>";
    // 31 January 2024 is day 45322 counted from 30 December 1899, and noon adds 0.5. Six hours are
    // 6 / 24 = 0.25. The row repeated twice is written out twice.
    EXPECT_EQ(row_texts(make_ods(tables)),
              "# Лист Данные\n"
              "два слова и строка 2.5 0.1 ИСТИНА #Div0\n"
              "45322.5 45322.5 0.25\n"
              "45322.5 45322.5 0.25\n"
              "# Лист Пусто\n");
    // Days count from the document's own null date.
    const std::string dated =
        "<table:table table:name=\"Т\"><table:table-row><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"1904-01-03\"/></table:table-row></table:table>";
    // 3 January is two days after the null date of 1 January 1904.
    EXPECT_EQ(row_texts(make_ods(dated, "1904-01-01")), "# Лист Т\n2\n");
    // A value repeated past the cell limit is refused, not expanded.
    const std::string huge =
        "<table:table table:name=\"Т\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
        "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
    EXPECT_EQ(row_texts(make_ods(huge)), "error: xlsx, лист «Т»: в листе больше 2000000 ячеек");
}

TEST(Workbook, XlsbCellRecordsSharedStringsAndDateStyles) {
    // The byte before the text holds its flags; zero means no formatting runs and no phonetic
    // part.
    const std::string strings = record(0x13, std::string(1, '\0') + wide("shared"));
    // Format 164 is a date code; the second cell format (index 1) uses it.
    const std::string styles = record(0x2C, std::string("\xA4\0", 2) + wide("dd.mm.yyyy")) + record(0x269, u32(2)) +
                               record(0x2F, std::string(2, '\0') + std::string(2, '\0') + std::string(12, '\0')) +
                               record(0x2F, std::string(2, '\0') + std::string("\xA4\0", 2) + std::string(12, '\0')) +
                               record(0x26A, "");
    // An RK number keeps two flags in its low bits: 2 for an integer in the upper 30 bits, 1 for a
    // division by 100. So 7 is stored as (7 << 2) | 2 = 30, and 0x3FF80000, the upper half of the
    // double 1.5, with flag 1 gives 0.015. The short records carry no column and take the one
    // after the previous cell: 1 after 0, and 8 after 7. Record 0x00 starts a row, here the one
    // with index 2.
    const std::string cells = record(0x02, u32(0) + u32(0) + u32((7u << 2) | 2u)) +    // RK integer 7
                              record(0x0D, u32(0) + u32((-3 * 4) | 2)) +               // short RK -3, column 1
                              record(0x02, u32(2) + u32(0) + u32(0x3FF80000u | 1u)) +  // RK double 1.5 / 100
                              record(0x05, u32(3) + u32(1) + f64(45322.5)) +           // a date by its style
                              record(0x06, u32(4) + u32(0) + wide("inline")) + record(0x07, u32(5) + u32(0) + u32(0)) +
                              record(0x04, u32(6) + u32(0) + "\x01") + record(0x03, u32(7) + u32(0) + "\x07") +
                              record(0x10, u32(0) + f64(0.25)) +  // short real, column 8
                              record(0x00, u32(2) + std::string(21, '\0')) +
                              record(0x0A, u32(1) + u32(0) + std::string(1, '\0')) +
                              record(0x0B, u32(2) + u32(0) + "\x2A") +
                              record(0x08, u32(3) + u32(0) + wide("formula") + "\0\0");
    // The cells before the first row record belong to row 0. Row 1 has no cells and leaves no line
    // between the two.
    EXPECT_EQ(row_texts(make_xlsb(cells, strings, styles)),
              "# Лист Лист1\n"
              "7 -3 0.015 45322.5 inline shared ИСТИНА #Div0 0.25\n"
              "ЛОЖЬ #NA formula\n");
}

TEST(Workbook, ChartSheetsAreNotListed) {
    // Its entry stands in the workbook's sheet list like any other, so leaving it out depends on
    // what kind of sheet it leads to. Opening still succeeds.
    const std::string chart = "<sheet name=\"Диаграмма\" sheetId=\"7\" r:id=\"rIdChart\"/>";
    const std::string bytes = make_xlsx({{"Данные", ""}}, "", "", chart);
    auto workbook = Workbook::open(bytes);
    ASSERT_TRUE(workbook) << workbook.error().cause;
    EXPECT_EQ(workbook->sheet_names(), std::vector<std::string>{"Данные"});
}

TEST(NumberFormats, DatesFromFormatCodes) {
    // A date letter counts only outside quotes, and brackets such as a locale are passed over. The
    // exception is elapsed time like [h], while [ss] alone is expected not to count.
    for (const char* date : {"dd/mm/yyyy", "h:mm", "[h]:mm:ss", "YYYY", "[$-419]d mmm", "0.0\"x\"s"})
        EXPECT_TRUE(is_date_format_code(date)) << date;
    // The d in [Red] stands in brackets, the d after a backslash is a literal character, and the m
    // after an underscore only sets the width of a space.
    for (const char* other : {"General", "0.00", "#,##0 \"руб.\"", "[Red]0.0", "0\\d", "0_m", "[ss]", "@"})
        EXPECT_FALSE(is_date_format_code(other)) << other;
    // The built-in dates are 14 to 22 and 45 to 47. The numbers tested are the ends of these
    // ranges and one inside, and the next line takes their neighbours.
    for (const std::uint64_t id : {14, 18, 22, 45, 47}) EXPECT_TRUE(is_builtin_date_format(id)) << id;
    for (const std::uint64_t id : {0, 13, 23, 44, 48}) EXPECT_FALSE(is_builtin_date_format(id)) << id;
}

TEST(NumberFormats, TruthValuesFromFormatCodes) {
    // One word for any number but zero, another for zero: how spreadsheet programs write the
    // format of their truth values.
    for (const char* truth : {"\"TRUE\";\"TRUE\";\"FALSE\"", "\"ИСТИНА\";\"ИСТИНА\";\"ЛОЖЬ\""})
        EXPECT_EQ(number_shown_by_code(truth), NumberShown::Truth) << truth;
    // A truth format needs exactly three sections, each a single quoted word that is not empty,
    // with the first two equal and the third different. Each code here breaks one of these
    // conditions, down to a fourth section or a digit placeholder after the word.
    for (const char* other : {"\"TRUE\";\"FALSE\"", "\"да\";\"нет\";\"нет\"", "\"да\";\"да\";\"да\"", "\"\";\"\";\"x\"",
                              "\"TRUE\";\"TRUE\";\"FALSE\";@", "\"TRUE\" 0;\"TRUE\";\"FALSE\"", "0.00"})
        EXPECT_EQ(number_shown_by_code(other), NumberShown::Number) << other;
    EXPECT_EQ(number_shown_by_code("dd.mm.yyyy"), NumberShown::Date);
    // The first list gives the number format of each cell format by position: 0 to 3 mean 0, 14,
    // 165 and 166. Number 14 is not in the second list and is known as a date by its built-in
    // number.
    const CellStyles styles = CellStyles::of({0, 14, 165, 166},
                                             {{165, NumberShown::Truth}, {166, NumberShown::Number}});
    EXPECT_EQ(cell_to_text(styles.number(2, 1.0)), "ИСТИНА");
    EXPECT_EQ(cell_to_text(styles.number(2, 0.0)), "ЛОЖЬ");
    EXPECT_TRUE(std::holds_alternative<DateTimeCell>(styles.number(1, 45397.0)));
    EXPECT_EQ(cell_to_text(styles.number(3, 2.5)), "2.5");
    EXPECT_EQ(cell_to_text(styles.number(9, 7.0)), "7");  // a format index the workbook lacks
}

TEST(CellReferences, ParseAndWrite) {
    // Columns and rows come back counted from 0, so AA10 has row 9.
    EXPECT_EQ(parse_cell_reference("A1")->column, 0U);
    EXPECT_EQ(parse_cell_reference("XFD1048576")->column, 16383U);
    EXPECT_EQ(parse_cell_reference("AA10")->row, 9U);
    // A reference is capital letters and then a row number from 1, with nothing after it. Lower
    // case, row 0 and the absolute form with dollar signs are refused.
    for (const char* bad : {"", "A", "1", "A0", "a1", "A1B", "$A$1"}) EXPECT_FALSE(parse_cell_reference(bad)) << bad;
    EXPECT_EQ(reference_text({16383, 1048575}), "XFD1048576");
    // Column 25 is Z, so 26 is the first with two letters.
    EXPECT_EQ(reference_text({26, 0}), "AA1");
    // _x005F_ stands for an underscore. It shields the x000D_ behind it, since what has been
    // decoded is not decoded again. ZZZZ is not hexadecimal and stays as written.
    EXPECT_EQ(decode_ooxml_escapes("a_x000D_b_x005F_x000D_c_xZZZZ_"), "a\rb_x000D_c_xZZZZ_");
}

}  // namespace
}  // namespace velkora::compare::spreadsheet

namespace velkora::compare::spreadsheet {
namespace {

// BIFF stores its numbers with the low byte first.
std::string u16le(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The record's length is taken from the body, so a builder cannot get it wrong, but it has 16
// bits: a body over 65535 bytes would wrap.
std::string biff(std::uint16_t type, const std::string& body) {
    return u16le(type) + u16le(static_cast<std::uint16_t>(body.size())) + body;
}

// A BIFF8 text of 8-bit characters: its count, the flags, the characters.
std::string latin(const std::string& text, bool byte_count = false) {
    const auto count = static_cast<std::uint16_t>(text.size());
    // Sheet names have a count of one byte, other texts one of two. The zero flags say that each
    // character takes one byte.
    return (byte_count ? std::string(1, static_cast<char>(count)) : u16le(count)) + std::string(1, '\0') + text;
}

// The six bytes that open the cell records built here. The format is a position among the
// workbook's cell formats, not a number format.
std::string cell(std::uint16_t row, std::uint16_t column, std::uint16_t format) {
    return u16le(row) + u16le(column) + u16le(format);
}

// A FORMULA record whose result is the special value of this kind and payload.
std::string special_formula(std::uint16_t row, std::uint16_t column, std::uint8_t kind, std::uint8_t payload) {
    // The two bytes 0xFF at the end tell this value from an ordinary double. The first byte is the
    // kind: 0 a text that follows in a STRING record, 1 a truth value, 2 an error, 3 the empty
    // text. The third byte holds the truth value or the error code.
    std::string value = {static_cast<char>(kind), '\0', static_cast<char>(payload), '\0', '\0', '\0', '\xFF', '\xFF'};
    return biff(0x0006, cell(row, column, 0) + value + std::string(6, '\0'));
}

// A workbook stream: `more` global records, cell formats 0 (General), 1 (a date) and 2 (a truth
// value), one worksheet "Sheet" of `cells` (and one chart sheet, which has no cells).
std::string workbook_stream(const std::string& cells, std::uint16_t version = 0x0600, const std::string& more = "") {
    const std::string bof = biff(0x0809, u16le(version) + u16le(0x0005) + std::string(12, '\0'));
    // A cell format gets its index from the order of the 0x00E0 records, so these must stay in the
    // order 0, 1, 2. Their second field names the number format: 0, 164 and 165.
    std::string globals = bof + more + biff(0x041E, u16le(164) + latin("dd.mm.yyyy")) +
                          biff(0x00E0, u16le(0) + u16le(0) + std::string(16, '\0')) +
                          biff(0x00E0, u16le(0) + u16le(164) + std::string(16, '\0')) +
                          biff(0x041E, u16le(165) + latin("\"TRUE\";\"TRUE\";\"FALSE\"")) +
                          biff(0x00E0, u16le(0) + u16le(165) + std::string(16, '\0'));
    const std::string sheet = biff(0x0809, u16le(version) + u16le(0x0010) + std::string(12, '\0')) + cells +
                              biff(0x000A, "");
    // The byte 2 marks a chart sheet. Its offset is zero because the stream holds no part for it.
    const std::string chart_entry = biff(0x0085, u32(0) + std::string("\x00\x02", 2) + latin("Chart", true));
    // The sheet's offset stands inside the globals, so their final size is needed before they are
    // complete. To come are a record header of 4 bytes, 6 of offset, state and type, 7 for the
    // name "Sheet" with its count and flags, and 4 for the closing record. With `more` empty this
    // is 141 + 17 + 21 = 179. A longer sheet name would change the 7.
    const std::size_t offset = globals.size() + chart_entry.size() + 4 + 6 + 7 + 4;
    globals += chart_entry +
               biff(0x0085, u32(static_cast<std::uint32_t>(offset)) + std::string(2, '\0') + latin("Sheet", true)) +
               biff(0x000A, "");
    return globals + sheet;
}

// Each stored cell of the stream's worksheet as "row:column text" ("-" for no text), or the error.
std::vector<std::string> sheet_texts(const std::string& stream) {
    auto globals = biff_globals(stream);
    if (!globals) return {"error: " + globals.error().cause};
    // A stream of an older version is no error but an absent value, and must be told apart before
    // the globals are used.
    if (!*globals) return {"older"};
    if ((*globals)->encrypted) return {"encrypted"};
    // The stream lists a worksheet and a chart sheet, and only the worksheet may be counted.
    if ((*globals)->sheets.size() != 1) return {"sheets: " + std::to_string((*globals)->sheets.size())};
    auto range = biff_sheet_range(stream, **globals, (*globals)->sheets.front());
    if (!range) return {"error: " + range.error().cause};
    std::vector<std::string> texts;
    for (const SheetRow& row : range->rows)
        for (const SheetCell& cell : row.cells)
            texts.push_back(fmt::format("{}:{} {}", row.row, cell.column, cell_to_text(cell.value).value_or("-")));
    return texts;
}

TEST(BiffCells, FormulaResultsNumbersTruthValuesAndErrors) {
    std::string cells;
    cells += biff(0x0006, cell(0, 0, 0) + f64(860000) + std::string(6, '\0'));
    // Cell format 1 makes this result a date, which is still shown as its serial number.
    cells += biff(0x0006, cell(0, 1, 1) + f64(45398.5) + std::string(6, '\0'));
    // A text result: its STRING record comes after a shared formula, and its characters go on
    // in a CONTINUE record in two bytes each.
    cells += special_formula(1, 0, 0, 0) + biff(0x04BC, std::string(10, '\0'));
    // The text has four characters: two in this record in one byte each, and the rest in the
    // CONTINUE record, whose own flags byte 1 switches to two bytes. Together they read "abий".
    cells += biff(0x0207, u16le(4) + std::string(1, '\0') + "ab") +
             biff(0x003C, std::string(1, '\x01') + u16le(0x0438) + u16le(0x0439));
    cells += special_formula(1, 1, 1, 1) + special_formula(1, 2, 2, 0x07) + special_formula(1, 3, 3, 0);
    // The cell is left out of the result, so 1:4 does not appear below.
    cells += special_formula(1, 4, 2, 0x55);                            // no known error
    // The second byte tells the two uses of this record apart: 0 for a truth value, 1 for an error
    // code.
    cells += biff(0x0205, cell(2, 0, 0) + std::string("\x00\x00", 2));  // false
    cells += biff(0x0205, cell(2, 1, 0) + std::string("\x2A\x01", 2));  // #N/A
    cells += biff(0x0207, latin("lost"));                               // no formula before
    // The NUMBER record ends the formula's wait for its text. The STRING after it comes too late
    // and belongs to nothing, so 3:0 is not stored and 3:1 keeps its number.
    cells += special_formula(3, 0, 0, 0) + biff(0x0203, cell(3, 1, 0) + f64(1)) + biff(0x0207, latin("late"));
    // Numbers in the truth format: a formula's, a NUMBER, an RK and a MULRK of two, the second in
    // the general format.
    cells += biff(0x0006, cell(4, 0, 2) + f64(0) + std::string(6, '\0')) + biff(0x0203, cell(4, 1, 2) + f64(1));
    // The RK value is 2 | 4 = 6, the integer 1, which the truth format shows as true.
    cells += biff(0x027E, cell(4, 2, 2) + u32(0x02 | (1u << 2)));
    // The body is the row, the first column, a format and a value for each cell, and the last
    // column. Columns 3 and 4 get 0 in the truth format and 5 in the general one, so each value
    // must be read with its own format.
    cells += biff(0x00BD, u16le(4) + u16le(3) + u16le(2) + u32(0x02) + u16le(0) + u32(0x02 | (5u << 2)) + u16le(4));
    // A date in an RK, and a LABEL text.
    cells += biff(0x027E, cell(5, 0, 1) + u32(0x02 | (45397u << 2))) + biff(0x0204, cell(5, 1, 0) + latin("label"));
    EXPECT_EQ(sheet_texts(workbook_stream(cells)),
              (std::vector<std::string>{"0:0 860000", "0:1 45398.5", "1:0 abий", "1:1 ИСТИНА", "1:2 #Div0", "1:3 -",
                                        "2:0 ЛОЖЬ", "2:1 #NA", "3:1 1", "4:0 ЛОЖЬ", "4:1 ИСТИНА", "4:2 ИСТИНА",
                                        "4:3 ЛОЖЬ", "4:4 5", "5:0 45397", "5:1 label"}));
}

// A shared string table of `strings` (each an XLUnicodeRichExtendedString), cut into a record and
// CONTINUE records at the offsets given.
std::string shared_strings(const std::vector<std::string>& strings, const std::vector<std::size_t>& cuts) {
    // The total and the unique count, here the same. They take 8 bytes of the body, and the cuts
    // count from before them.
    std::string body = u32(static_cast<std::uint32_t>(strings.size())) +
                       u32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& string : strings) body += string;
    std::string out;
    std::size_t from = 0;
    // There is one piece more than there are cuts, and the last runs to the end of the body. The
    // cuts must rise, or the length to - from would wrap.
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : body.size();
        out += biff(k == 0 ? 0x00FC : 0x003C, body.substr(from, to - from));
        from = to;
    }
    return out;
}

std::string sst_cell(std::uint16_t row, std::uint16_t column, std::uint32_t index) {
    return biff(0x00FD, cell(row, column, 0) + u32(index));
}

TEST(BiffCells, SharedStringsOfEveryLengthAcrossContinuations) {
    // A text of 9000 Cyrillic letters is 18000 bytes: past a record, it goes on in two
    // continuations, each starting with its flags. The texts around it: an empty one, one with
    // formatting runs and phonetic data, one whose characters go on in one byte each.
    std::u16string long_text;
    // The 32 letters from 0x0430 on repeat in turn, so a lost or doubled byte at a cut would show
    // in the comparison.
    for (int k = 0; k < 9000; ++k) long_text += static_cast<char16_t>(0x0430 + k % 32);
    std::string units;
    for (const char16_t c : long_text) units += u16le(c);
    const std::string empty = u16le(0) + std::string(1, '\0');
    // Flags 0x0C announce formatting runs and phonetic data. The count of runs and the size of the
    // phonetic part stand before the characters; the one run of 4 bytes and "abc" stand after
    // them. A reader must step over both to find the next text.
    const std::string rich = u16le(2) + std::string(1, '\x0C') + u16le(1) + u32(3) + "ok" + u32(0x00010000) + "abc";
    // Two letters of two bytes, then a flags byte 0 and two dots of one byte. That flags byte is
    // right only if a continuation starts there, which the last cut below sees to.
    const std::string narrow = u16le(4) + std::string(1, '\x01') + u16le(0x0448) + u16le(0x0442) +
                               std::string("\x00..", 3);
    const std::string wide_header = u16le(9000) + std::string(1, '\x01');
    // The long text's characters part after 8000 and 16000 bytes, each continuation starting with
    // its flags; the last text after its two first characters, going on in one byte each.
    const std::string broken_long = units.substr(0, 8000) + "\x01" + units.substr(8000, 8000) + "\x01" +
                                    units.substr(16000);
    // The place of the long text's first letter: 8 + 3 + 18 + 3 = 32.
    const std::size_t start = 8 + empty.size() + rich.size() + wide_header.size();
    // The cuts fall just before the flags bytes. The first is after 8000 bytes of letters, the
    // second 8001 further on, as it counts the first flags byte. The long text ends at start +
    // 18002, and the next one has 7 bytes before its break: count, flags and two letters.
    const std::string table = shared_strings({empty, rich, wide_header + broken_long, narrow},
                                             {start + 8000, start + 16001, start + 18002 + 7});
    std::string cells = sst_cell(0, 0, 0) + sst_cell(0, 1, 1) + sst_cell(0, 2, 2) + sst_cell(0, 3, 3);
    const std::string stream = workbook_stream(cells, 0x0600, table);
    std::string expected_long;
    for (const char16_t c : long_text) append_utf8(expected_long, c);
    EXPECT_EQ(sheet_texts(stream), (std::vector<std::string>{"0:0 -", "0:1 ok", "0:2 " + expected_long, "0:3 шт.."}));
    // The table has the indexes 0 to 3, so 4 is the first one outside. Row 2 and column 1 counted
    // from 0 are B3 in the message.
    EXPECT_EQ(sheet_texts(workbook_stream(sst_cell(2, 1, 4), 0x0600, table)),
              std::vector<std::string>{"error: книга XLS повреждена: ячейка B3: общей строки 4 нет"});
    // The second text promises 9000 letters and has 100 bytes, which is 50. The error comes
    // although no cell uses the text.
    EXPECT_EQ(sheet_texts(workbook_stream("", 0x0600, shared_strings({empty, wide_header + units.substr(0, 100)}, {}))),
              std::vector<std::string>{"error: книга XLS повреждена: строка 1 таблицы строк обрывается"});
}

TEST(BiffCells, OlderBiffEncryptionAndBrokenRecords) {
    EXPECT_EQ(sheet_texts(workbook_stream(special_formula(0, 0, 1, 1), 0x0500)), std::vector<std::string>{"older"});
    // Record 0x002F marks the workbook as encrypted. The globals report this in a field and not as
    // an error, so it has to be checked before the cells are read.
    EXPECT_EQ(sheet_texts(workbook_stream(special_formula(0, 0, 1, 1), 0x0600, biff(0x002F, std::string(54, '\x11')))),
              std::vector<std::string>{"encrypted"});
    const std::string whole = workbook_stream(special_formula(0, 0, 1, 1));
    // The sheet is 48 bytes: 20 for its BOF record, 24 for the formula and 4 for the closing
    // record. The cuts leave one byte of the closing record, none of it, and 8 bytes of the BOF
    // record. Even the second, which ends neatly after the formula, is refused.
    for (const std::string& broken :
         {whole.substr(0, whole.size() - 3), whole.substr(0, whole.size() - 4), whole.substr(0, whole.size() - 40)}) {
        const std::vector<std::string> texts = sheet_texts(broken);
        // A single entry means that the cell read before the break is not handed out beside the
        // error.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].starts_with("error: книга XLS повреждена: ")) << texts[0];
    }
}

}  // namespace
}  // namespace velkora::compare::spreadsheet

namespace velkora::compare::spreadsheet {
namespace {

// These markers serve the sector table and the mini table alike, and the first also stands for an
// absent sibling or child.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kChainEnd = 0xFFFFFFFE;

std::string directory_entry(const std::u16string& name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                            std::uint32_t start, std::uint32_t size) {
    std::string entry(128, '\0');
    for (std::size_t i = 0; i < name.size(); ++i) entry.replace(i * 2, 2, u16le(name[i]));
    entry.replace(64, 2, u16le(static_cast<std::uint16_t>((name.size() + 1) * 2)));
    entry[66] = static_cast<char>(type);
    // The left sibling is always absent here; a second stream is reached through the right sibling
    // of the first.
    entry.replace(68, 12, u32(kFreeSector) + u32(right) + u32(child));
    entry.replace(116, 8, u32(start) + u32(size));
    return entry;
}

// A compound file of 512-byte sectors (the allocation table, the directory, the mini table, the
// mini stream) whose stream "Workbook" of 100 bytes lies in two mini sectors, beside a stream
// "Other"; `second_mini` is where the Workbook's chain goes after its first mini sector.
std::string small_compound_file(const std::string& content, std::uint32_t second_mini = kChainEnd) {
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    header += std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10) + std::string(6, '\0');
    // The mini table is sector 2 and takes one sector. Streams below 4096 bytes, which both
    // streams here are, lie in mini sectors.
    header += u32(0) + u32(1) + u32(1) + u32(0) + u32(4096) + u32(2) + u32(1) + u32(kChainEnd) + u32(0) + u32(0);
    while (header.size() < 512) header += u32(kFreeSector);
    // The table itself, the directory, the mini table and the mini stream take one sector each, so
    // the last three are chains that end at once. The fill of 0xFF bytes below marks the other
    // entries as free.
    std::string table = u32(0xFFFFFFFD) + u32(kChainEnd) + u32(kChainEnd) + u32(kChainEnd);
    table.resize(512, '\xFF');
    // The root's start and size describe the mini stream: sector 3, 512 bytes. The start of the
    // two streams counts mini sectors of 64 bytes inside it, Workbook from 0 and Other from 2.
    std::string directory = directory_entry(u"Root Entry", 5, kFreeSector, 1, 3, 512) +
                            directory_entry(u"Workbook", 2, 2, kFreeSector, 0, 100) +
                            directory_entry(u"Other", 2, kFreeSector, kFreeSector, 2, 10);
    directory.resize(512, '\0');
    // Workbook's 100 bytes need 64 + 36, so its chain goes from mini sector 0 to 1 and should end
    // there; `second_mini` can make it go on.
    std::string mini_table = u32(1) + u32(second_mini) + u32(kChainEnd);
    mini_table.resize(512, '\xFF');
    std::string mini_stream = content;
    mini_stream.resize(512, '\0');
    return header + table + directory + mini_table + mini_stream;
}

TEST(CompoundFile, ReadsAStreamOfMiniSectorsAndRefusesBrokenChains) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>('a' + i % 26);
    const std::string file = small_compound_file(content);
    // The names are alternatives: the first is not in the file, and the second matches "Workbook"
    // although its case differs.
    auto stream = compound_stream(file, {u"Book", u"workbook"});
    ASSERT_TRUE(stream) << stream.error().cause;
    EXPECT_EQ(*stream, content);
    auto missing = compound_stream(file, {u"Book"});
    ASSERT_FALSE(missing);
    // A sound file without the stream has its own kind of error, apart from damage.
    EXPECT_EQ(missing.error().kind, SourceErrorKind::MissingPart);
    // The chains are broken by a loop back to mini sector 0 and by a jump to 900, past the 128
    // entries of the mini table. The file has 2560 bytes: 1800 ends inside the mini table, which
    // starts at 1536, and 300 ends inside the header.
    for (const std::string& broken : {small_compound_file(content, 0), small_compound_file(content, 900),
                                      file.substr(0, 1800), file.substr(0, 300)}) {
        auto read = compound_stream(broken, {u"Workbook"});
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, SourceErrorKind::Damaged) << read.error().cause;
    }
}

}  // namespace
}  // namespace velkora::compare::spreadsheet
