#pragma once
// The workbook reader: opens a workbook held in memory, lists its sheets and reads the used
// range of one sheet. The format is recognised by the content: Office Open XML workbooks are
// read; XLS, XLSB and ODS workbooks are recognised and refused with their own texts.
//
// A sheet's range is sparse: only the cells the file stores are listed, rows and cells in
// ascending order; every position of the used range that is not listed is empty. The range is
// never built as a dense grid, so a sheet that uses A1 and XFD1048576 costs two cells.
// Descriptions are Russian phrases in lower case.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/zip_archive.hpp"
#include "velkora-compare/spreadsheet.hpp"

namespace velkora::compare::spreadsheet {

// A sheet that stores more cells than this is refused.
inline constexpr std::size_t kMaxSheetCells = 2'000'000;

struct SheetCell {
    std::uint32_t column = 0;  // 0-based
    SpreadsheetCell value;
};

struct SheetRow {
    std::uint32_t row = 0;  // 0-based
    std::vector<SheetCell> cells;  // ascending columns, each once
};

struct SheetRange {
    std::vector<SheetRow> rows;  // ascending rows, each once; rows without cells are left out
};

// How a cell's number is shown, as far as the reader needs it: a date or time format turns a
// number into a date-time value.
struct CellStyles {
    std::vector<bool> is_date;  // by cell format index (the "s" attribute of a cell)

    bool date(std::uint64_t index) const { return index < is_date.size() && is_date[index]; }
};

class Workbook {
public:
    // Errors: "книги формата XLS не читаются", "книги формата XLSB не читаются", "книги формата
    // ODS не читаются", "формат книги не распознан", or a description of a damaged workbook part.
    // `bytes` must outlive the workbook: a temporary string is refused.
    static std::expected<Workbook, std::string> open(std::string_view bytes);
    static std::expected<Workbook, std::string> open(std::string&&) = delete;

    // The names of the worksheets, in workbook order (chart and dialog sheets are left out).
    const std::vector<std::string>& sheet_names() const { return names_; }

    // The stored cells of the sheet with this name. Errors: the sheet is unknown, its part is
    // missing or damaged, it stores more than kMaxSheetCells cells, a cell cannot be read.
    std::expected<SheetRange, std::string> sheet_range(std::string_view name) const;

private:
    explicit Workbook(office::ZipArchive archive) : archive_(std::move(archive)) {}
    std::expected<void, std::string> read_parts();

    office::ZipArchive archive_;
    std::vector<std::string> names_;
    std::map<std::string, std::string, std::less<>> sheet_parts_;  // name -> member
    std::vector<std::string> shared_strings_;
    CellStyles styles_;
};

// Whether a number format code shows a date or a time: y, m, d, h or s (any case) outside
// quoted text, brackets and escaped characters.
bool is_date_format_code(std::string_view code);

// Whether a built-in number format is a date or time format: 14 to 22 and 45 to 47.
bool is_builtin_date_format(std::uint64_t id);

// The 0-based column and row of a reference such as "B12"; none when it is not one.
struct CellPosition {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
};
std::optional<CellPosition> parse_cell_reference(std::string_view reference);

// The reference of a position: "B12".
std::string reference_text(const CellPosition& position);

// The text of the "_xHHHH_" escapes of OOXML strings decoded ("_x000D_" is a CR); other text
// unchanged.
std::string decode_ooxml_escapes(std::string_view text);

}  // namespace velkora::compare::spreadsheet
