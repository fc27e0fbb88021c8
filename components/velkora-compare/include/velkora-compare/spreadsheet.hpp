#pragma once
// The text of a workbook: a heading "Лист {name}" for every sheet, then one table row for every
// row of the sheet that holds something, its cell texts joined by one space.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velkora-compare/document.hpp"
#include "velkora-compare/source_error.hpp"

namespace velkora::compare {

// The error value of a cell, in this order; its text is "#" and the name.
enum class CellErrorKind : std::uint8_t { Div0, NA, Name, Null, Num, Ref, Value, GettingData };

struct EmptyCell {};
struct IntegerCell {
    std::int64_t value = 0;
};
struct FloatCell {
    double value = 0.0;
};
struct StringCell {
    std::string text;
};
struct BooleanCell {
    bool value = false;
};
// A date or time as the workbook stores it: the day serial number, the time as its fraction.
struct DateTimeCell {
    double serial = 0.0;
};
struct IsoDateTimeCell {
    std::string text;
};
struct IsoDurationCell {
    std::string text;
};
struct ErrorCell {
    CellErrorKind kind = CellErrorKind::Value;
};

// One cell value as the workbook reader delivers it.
using SpreadsheetCell = std::variant<EmptyCell, IntegerCell, FloatCell, StringCell, BooleanCell, DateTimeCell,
                                     IsoDateTimeCell, IsoDurationCell, ErrorCell>;

// "Div0", "NA", "Name", "Null", "Num", "Ref", "Value", "GettingData".
const char* cell_error_name(CellErrorKind kind);

// The text of a number cell: a whole value of magnitude below 10^15 as an integer ("-0" as
// "0"); anything else as the shortest decimal that reads back as the same double, positional,
// never with an exponent ("inf", "-inf", "NaN" for the values that are not finite).
std::string float_cell_text(double value);

// The text a cell contributes to its row; none for an empty cell, a string that is all white
// space, an empty ISO text. Strings lose the white space at their ends; booleans are "ИСТИНА"
// and "ЛОЖЬ"; date-times are their serial numbers in the second form of float_cell_text.
std::optional<std::string> cell_to_text(const SpreadsheetCell& cell);

// The comparable document (kind xlsx) of a workbook's bytes; the format is recognised by the
// content, whatever the file's extension. Errors: the reader's, of its kind, with the cause
// "xlsx: {}" when the workbook cannot be opened (UnknownFormat, "xlsx: формат книги не
// распознан", when no format is recognised), "xlsx, лист «{}»: {}" when a sheet cannot be read.
std::expected<CompareDocument, SourceReadError> read_spreadsheet(std::string name, std::string_view bytes,
                                                                 bool ignore_case, bool ignore_punct);

}  // namespace velkora::compare
