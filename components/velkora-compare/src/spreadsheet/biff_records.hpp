#pragma once
// The records of an XLS workbook stream (BIFF8): each record with the CONTINUE records that carry
// the rest of it, and the fields and strings read across them. A string's characters go on in a
// continuation after a byte of flags that says whether they are one or two bytes each; every
// other field goes on as it is.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare::spreadsheet::biff {

// One record with the CONTINUE records that follow it.
struct Record {
    std::uint16_t type = 0;
    std::vector<std::string_view> pieces;  // the body, then each continuation's
};

// The records of a stream from an offset on.
class RecordReader {
public:
    RecordReader(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}

    // The next record; none at the end of the stream. Error: Damaged, a record cut short.
    std::expected<std::optional<Record>, SourceReadError> next();

private:
    std::uint16_t u16_at(std::size_t at) const;
    std::expected<std::string_view, SourceReadError> piece(std::uint16_t& type);

    std::string_view stream_;
    std::size_t at_;
};

// The fields of a record read in turn across its pieces; none once they run out.
class RecordFields {
public:
    explicit RecordFields(const Record& record, std::size_t at = 0);

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<double> f64();
    bool skip(std::size_t count);
    // An XLUnicodeString: a count of characters (one byte or two), flags, the characters.
    std::optional<std::string> string(bool byte_count = false);
    // An XLUnicodeRichExtendedString of the shared string table: a string whose flags may add
    // formatting runs and phonetic data after its characters, which are skipped.
    std::optional<std::string> rich_string();

private:
    std::optional<std::string> characters(std::size_t count, bool wide);
    bool at_piece_end();
    std::optional<std::uint64_t> little_endian(std::size_t bytes);

    const Record& record_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
};

// "книга XLS повреждена: {what}", as a Damaged failure.
std::unexpected<SourceReadError> damaged(std::string_view what);

}  // namespace velkora::compare::spreadsheet::biff
