#pragma once
// The workbook reader: opens a workbook held in memory, lists its sheets and reads the used
// range of one sheet. The format is recognised by the content: XLSX and XLSB (Office Open XML,
// in XML and in binary records), ODS (OpenDocument) and XLS (through FreeXL).
//
// A sheet's range is sparse: only the cells the file stores are listed, rows and cells in
// ascending order; every position of the used range that is not listed is empty. The range is
// never built as a dense grid, so a sheet that uses A1 and XFD1048576 costs two cells.
// Errors carry Russian phrases in lower case.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/source_error.hpp"
#include "velkora-compare/spreadsheet.hpp"
#include "velkora-expected/try.hpp"

#include "office/zip_archive.hpp"

namespace velkora::compare::spreadsheet {

// A sheet that stores more cells than this is refused.
inline constexpr std::size_t kMaxSheetCells = 2'000'000;

struct SheetCell {
    std::uint32_t column = 0;  // 0-based
    SpreadsheetCell value;
};

struct SheetRow {
    std::uint32_t row = 0;         // 0-based
    std::vector<SheetCell> cells;  // ascending columns, each once
};

struct SheetRange {
    std::vector<SheetRow> rows;  // ascending rows, each once; rows without cells are left out
};

// What a number format makes of a cell's number, as far as the reader needs it: a date-time, a
// truth value (a format that shows one word for any number but zero and another for zero, as
// spreadsheet programs write their truth values), or the number itself.
enum class NumberShown : std::uint8_t { Number, Date, Truth };

// The number formats of a workbook's cell formats: the custom ones by their id, the rest built in.
using CustomFormats = std::map<std::uint64_t, NumberShown>;

struct CellStyles {
    std::vector<NumberShown> shown;  // by cell format index (the "s" attribute of a cell)

    // The cell formats in workbook order, each by the id of its number format.
    static CellStyles of(const std::vector<std::uint64_t>& formats, const CustomFormats& custom);
    // The cell value of a number in the cell format `index`.
    SpreadsheetCell number(std::uint64_t index, double value) const;
};

// One format's reading of an opened workbook: the stored cells of a sheet by its name.
class WorkbookFormat {
public:
    virtual ~WorkbookFormat() = default;
    virtual std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const = 0;
};

// What opening a workbook of one format gives: its sheet names in workbook order, and the reader
// of its sheets.
struct OpenedWorkbook {
    std::vector<std::string> names;
    std::unique_ptr<WorkbookFormat> format;
};

// A format over a ZIP archive whose read_parts() reads what its sheets need and lists them.
template <typename Format>
std::expected<OpenedWorkbook, SourceReadError> open_listed(office::ZipArchive archive) {
    auto format = std::make_unique<Format>(std::move(archive));
    VELKORA_TRY(auto names, format->read_parts());
    return OpenedWorkbook{std::move(names), std::move(format)};
}

// The formats, each over bytes that outlive the workbook. Errors: a damaged, missing or
// unsupported workbook or part.
std::expected<OpenedWorkbook, SourceReadError> open_xlsx(office::ZipArchive archive);
std::expected<OpenedWorkbook, SourceReadError> open_xlsb(office::ZipArchive archive);
std::expected<OpenedWorkbook, SourceReadError> open_ods(office::ZipArchive archive);
std::expected<OpenedWorkbook, SourceReadError> open_xls(std::string_view bytes);

// The stored cells of the XML worksheet part `member`.
std::expected<SheetRange, SourceReadError> xlsx_sheet_range(const office::ZipArchive& archive,
                                                            const std::string& member,
                                                            const std::vector<std::string>& shared_strings,
                                                            const CellStyles& styles);

class Workbook {
public:
    // The format is told by the content: an OLE compound file is XLS; a ZIP archive with
    // "xl/workbook.xml" is XLSX, with "xl/workbook.bin" XLSB, with the spreadsheet's "mimetype"
    // ODS. Errors: UnknownFormat, "формат книги не распознан"; a damaged or missing workbook part.
    // `bytes` must outlive the workbook: a temporary string is refused.
    static std::expected<Workbook, SourceReadError> open(std::string_view bytes);
    static std::expected<Workbook, SourceReadError> open(std::string&&) = delete;

    // The names of the worksheets, in workbook order (chart and dialog sheets are left out).
    const std::vector<std::string>& sheet_names() const { return book_.names; }

    // The stored cells of the sheet with this name. Errors: the sheet is unknown, its part is
    // missing or damaged, it stores more than kMaxSheetCells cells, a cell cannot be read.
    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const {
        return book_.format->sheet_range(name);
    }

private:
    explicit Workbook(OpenedWorkbook book) : book_(std::move(book)) {}
    OpenedWorkbook book_;
};

// Cells gathered in the order a sheet stores them, possibly out of order or repeated: the range
// they make, rows top to bottom and cells left to right, of a position given twice the last.
class RangeBuilder {
public:
    // Error: TooLarge, "в листе больше {kMaxSheetCells} ячеек". Empty cells are not kept.
    std::expected<void, SourceReadError> add(std::uint32_t row, std::uint32_t column, SpreadsheetCell value);
    SheetRange finish() &&;

private:
    struct Stored {
        std::uint32_t row;
        std::uint32_t column;
        SpreadsheetCell value;
    };
    std::vector<Stored> cells_;
};

// The day serial number of an ISO date or date-time text ("2024-01-31", "2024-01-31T12:00:00",
// "2024-01-31 12:00:00.5") counted from `epoch` (the workbook's day 0); none for another text.
struct CivilDate {
    int year = 1899;
    unsigned month = 12;
    unsigned day = 30;
};
std::optional<double> iso_date_serial(std::string_view text, const CivilDate& epoch);

// The date of a text "2024-01-31" and nothing else; none for another text.
std::optional<CivilDate> civil_date_of(std::string_view text);

// The day fraction of a time of day "12:30:00" or an ISO duration "PT12H30M00S"; none for
// another text.
std::optional<double> time_serial(std::string_view text);

// The error kind of a shown error text such as "#DIV/0!"; none for another text.
std::optional<CellErrorKind> error_of_text(std::string_view text);

// Whether a number format code shows a date or a time: y, m, d, h or s (any case) outside
// quoted text, brackets and escaped characters.
bool is_date_format_code(std::string_view code);

// What a custom number format code shows: a truth value for three sections that are each one
// quoted text, the first two alike and the third another ("TRUE";"TRUE";"FALSE"), a date for a
// date code, else the number.
NumberShown number_shown_by_code(std::string_view code);

// The error kind of an error code of the binary formats (0x07 is a division by zero, ...); none
// for another code.
std::optional<CellErrorKind> binary_error_kind(std::uint8_t code);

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
