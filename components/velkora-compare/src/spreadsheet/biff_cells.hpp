#pragma once
// The cell values of an XLS workbook stream (BIFF8 records) that FreeXL leaves empty or reads as
// plain numbers: the cached result of every formula (a number, a date-time or a truth value by
// the cell's format, a text from the STRING record after it, a truth value or an error), the
// truth values and errors of BOOLERR records, and the numbers whose format shows a truth value.
// A workbook of an older BIFF gives none.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/source_error.hpp"
#include "velkora-compare/spreadsheet.hpp"

namespace velkora::compare::spreadsheet {

struct ValueCell {
    std::uint32_t row = 0;     // 0-based
    std::uint32_t column = 0;  // 0-based
    SpreadsheetCell value;
};

// The cells of each worksheet, by its name, in the order the sheet stores them.
using SheetValueCells = std::map<std::string, std::vector<ValueCell>, std::less<>>;

// Error: Damaged, "книга XLS повреждена: {}", when a record runs past the stream or a sheet's
// records do not start where the workbook says.
std::expected<SheetValueCells, SourceReadError> biff_value_cells(std::string_view stream);

}  // namespace velkora::compare::spreadsheet
