#pragma once
// The binary records of XLSB parts: a record type and a size, each written in 7-bit groups, then
// the record's bytes. Readers of the fields check every length against what the record holds.
// Errors carry Russian phrases naming the part.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare::spreadsheet::xlsb {

// The record types this reader looks at.
enum RecordType : std::uint32_t {
    kRowHeader = 0x0000,
    kCellBlank = 0x0001,
    kCellRk = 0x0002,
    kCellError = 0x0003,
    kCellBool = 0x0004,
    kCellReal = 0x0005,
    kCellString = 0x0006,
    kCellSharedString = 0x0007,
    kFormulaString = 0x0008,
    kFormulaNumber = 0x0009,
    kFormulaBool = 0x000A,
    kFormulaError = 0x000B,
    // The short forms carry no column: each stands in the column after the cell before it.
    kShortBlank = 0x000C,
    kShortRk = 0x000D,
    kShortError = 0x000E,
    kShortBool = 0x000F,
    kShortReal = 0x0010,
    kShortString = 0x0011,
    kShortSharedString = 0x0012,
    kSharedStringItem = 0x0013,
    kNumberFormat = 0x002C,
    kCellFormat = 0x002F,
    kCellRichString = 0x003E,
    kSheet = 0x009C,
    kBeginCellFormats = 0x0269,
    kEndCellFormats = 0x026A,
};

struct Record {
    std::uint32_t type = 0;
    std::string_view body;
};

// The records of a part, one after another.
class RecordStream {
public:
    RecordStream(std::string_view bytes, std::string_view part) : bytes_(bytes), part_(part) {}

    // The next record; none at the end of the part. Error: Damaged, a record cut short.
    std::expected<std::optional<Record>, SourceReadError> next();

private:
    std::string_view bytes_;
    std::string_view part_;
    std::size_t at_ = 0;
};

// The fields of one record, read from its start on.
class FieldReader {
public:
    explicit FieldReader(std::string_view body) : body_(body) {}

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<double> f64();
    // An XLWideString: a count of UTF-16 code units and the units, as UTF-8 (a lone surrogate
    // becomes U+FFFD). A count of 0xFFFFFFFF (the nullable form's none) gives the empty text.
    std::optional<std::string> wide_string();
    // A RichStr: flags, then its text; the formatting runs after it are not read.
    std::optional<std::string> rich_string();

private:
    std::optional<std::string_view> take(std::size_t count);
    std::string_view body_;
    std::size_t at_ = 0;
};

// The number that up to eight bytes hold, low byte first.
std::uint64_t little_endian(std::string_view bytes);

// UTF-16 code units in little-endian order as UTF-8 (a lone surrogate becomes U+FFFD).
std::string utf8_of_utf16le(std::string_view units);

// The number of an RK value: an integer or the high half of a double, divided by 100 when its
// flag says so.
double rk_number(std::uint32_t rk);

}  // namespace velkora::compare::spreadsheet::xlsb
