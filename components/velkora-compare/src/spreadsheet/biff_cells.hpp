#pragma once
// An XLS workbook stream of BIFF8 records read whole: the worksheets it lists and every cell they
// store. Texts come from the shared string table and from LABEL records, whatever their length
// (spread over CONTINUE records) and even empty; numbers as their cell formats show them (a
// date-time, a truth value or the number); every formula's cached result (a number, a text from
// the STRING record after it, a truth value or an error); the truth values and errors of BOOLERR
// records. A workbook of an older BIFF is none of this (FreeXL reads it).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/source_error.hpp"

#include "workbook.hpp"

namespace velkora::compare::spreadsheet {

struct BiffSheet {
    std::uint32_t offset = 0;  // where its records start in the stream
    std::string name;
};

// What the workbook's global records say.
struct BiffGlobals {
    CellStyles styles;                 // what each cell format makes of a number
    std::vector<BiffSheet> sheets;     // the worksheets, in workbook order
    std::vector<std::string> strings;  // the shared string table
    bool encrypted = false;            // a FILEPASS record: the rest is encrypted, and not read
};

// The globals of a BIFF8 stream; none for an older BIFF. Error: Damaged, "книга XLS повреждена:
// {}", when a record runs past the stream or a sheet or a shared string is described in part.
std::expected<std::optional<BiffGlobals>, SourceReadError> biff_globals(std::string_view stream);

// The stored cells of a worksheet. Errors: Damaged, "книга XLS повреждена: {}", when its records
// do not start where the workbook says, run past the stream or name a shared string that is not
// there; TooLarge past kMaxSheetCells.
std::expected<SheetRange, SourceReadError> biff_sheet_range(std::string_view stream, const BiffGlobals& globals,
                                                            const BiffSheet& sheet);

}  // namespace velkora::compare::spreadsheet
