/*
 * Turns a BIFF8 workbook stream into its worksheet list and the cells of a chosen sheet.
 * biff_globals() walks the records from the start of the stream, gathering strings, sheet offsets
 * and cell formats, and joins the formats with the custom codes once the walk is over.
 * biff_sheet_range() then starts at a sheet's offset and feeds the records of that sheet's own
 * level to a SheetReader, which needs the globals to resolve shared strings and number formats.
 * Cell records too short for their fields are mostly passed over, while a broken string table or a
 * missing shared string is an error.
 */
#include "biff_cells.hpp"

#include <fmt/format.h>

#include "biff_records.hpp"
#include "source_failure.hpp"
#include "xlsb_records.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using biff::damaged;
using biff::Record;
using biff::RecordFields;
using biff::RecordReader;

// Unscoped and based on std::uint16_t, so that the values compare directly with Record::type.
// Types not listed fall to the default branches.
enum RecordType : std::uint16_t {
    kFormula = 0x0006,
    kEndOfFile = 0x000A,
    kFilePass = 0x002F,
    kBoundSheet = 0x0085,
    kMultipleRk = 0x00BD,
    kRichString = 0x00D6,
    kCellFormat = 0x00E0,
    kSharedStrings = 0x00FC,
    kSharedString = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormulaString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kNumberFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBeginOfFile = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint8_t kWorksheet = 0;

// The shared string table: its count of unique strings, then the strings.
std::expected<std::vector<std::string>, SourceReadError> shared_strings(const Record& record) {
    RecordFields fields(record);
    const auto total = fields.u32();
    // Just this second count drives the loop; the first must be present but is otherwise unused.
    const auto unique = fields.u32();
    if (!total || !unique) return damaged("таблица строк описана не полностью");
    std::vector<std::string> strings;
    // The count comes from the file and reserves nothing: one that is too large ends in an error
    // at the first string that cannot be read. Each rich_string() also skips its trailing data,
    // which puts the fields at the start of the next string.
    for (std::uint32_t k = 0; k < *unique; ++k) {
        auto text = fields.rich_string();
        if (!text) return damaged(fmt::format("строка {} таблицы строк обрывается", k));
        strings.push_back(std::move(*text));
    }
    return strings;
}

// One global record into the globals and the formats; false at the end of the globals.
std::expected<bool, SourceReadError> read_global(const Record& record, BiffGlobals& globals,
                                                 std::vector<std::uint64_t>& cell_formats, CustomFormats& custom) {
    RecordFields fields(record);
    switch (record.type) {
        case kEndOfFile: return false;
        // Ends the walk as a success: the caller learns of the encryption from the flag, and
        // sheets or strings that come later are left out.
        case kFilePass: globals.encrypted = true; return false;
        case kCellFormat: {
            // Steps over the font index to the number format id. The order of the pushes matters,
            // because a cell names its format by position in this list.
            fields.u16();
            if (const auto format = fields.u16()) cell_formats.push_back(*format);
            return true;
        }
        case kNumberFormat: {
            const auto id = fields.u16();
            const auto code = fields.string();
            // A later record with the same id replaces the earlier one.
            if (id && code) custom[*id] = number_shown_by_code(*code);
            return true;
        }
        case kSharedStrings: {
            auto strings = shared_strings(record);
            if (!strings) return std::unexpected<SourceReadError>(std::move(strings.error()));
            globals.strings = std::move(*strings);
            return true;
        }
        case kBoundSheet: {
            const auto offset = fields.u32();
            fields.u8();
            const auto type = fields.u8();
            // A sheet name has a one-byte character count, unlike the two-byte count of cell
            // texts.
            auto name = fields.string(true);
            if (!offset || !type || !name) return damaged("лист описан не полностью");
            // Sheets of another type must be described in full too, but are left out of the list.
            if (*type == kWorksheet) globals.sheets.push_back({*offset, std::move(*name)});
            return true;
        }
        default: return true;
    }
}

// The start shared by the single-cell records: a zero-based position, then an index into the
// globals' styles.
struct CellHead {
    std::uint16_t row = 0, column = 0, format = 0;
};

// Consumes six bytes, so the caller's next read is the cell's value.
std::optional<CellHead> cell_head(RecordFields& fields) {
    const auto row = fields.u16();
    const auto column = fields.u16();
    const auto format = fields.u16();
    if (!row || !column || !format) return std::nullopt;
    return CellHead{*row, *column, *format};
}

// An unknown error code gives an empty cell and does not fail the sheet.
SpreadsheetCell error_or_empty(std::uint8_t code) {
    if (const auto kind = binary_error_kind(code)) return ErrorCell{*kind};
    return EmptyCell{};
}

// The cached result of a FORMULA record; none for a text, which the next STRING record holds.
std::optional<SpreadsheetCell> formula_result(const Record& record, const CellHead& head, const BiffGlobals& globals) {
    const std::string_view body = record.pieces[0];
    // Six bytes of head and eight of result must lie in the first piece. RecordReader puts the
    // body there even when it is empty, so pieces[0] exists.
    if (body.size() < 14) return EmptyCell{};
    xlsb::FieldReader value(body.substr(6, 8));
    // Two final 0xFF bytes would make the double a NaN, so the format uses them to mark a result
    // that is no number. Then byte 6 is the kind and byte 8 the payload: 01 00 01 00 00 00 FF FF
    // is the truth value true.
    const bool special = static_cast<std::uint8_t>(body[12]) == 0xFF && static_cast<std::uint8_t>(body[13]) == 0xFF;
    // The size check above guarantees the eight bytes, so f64() has a value to dereference.
    if (!special) return globals.styles.number(head.format, *value.f64());
    const auto kind = static_cast<std::uint8_t>(body[6]);
    const auto payload = static_cast<std::uint8_t>(body[8]);
    switch (kind) {
        case 0: return std::nullopt;
        case 1: return BooleanCell{payload != 0};
        case 2: return error_or_empty(payload);
        case 3: return StringCell{};  // the empty text
        default: return EmptyCell{};
    }
}

// Reads the cells of a worksheet's records into a range.
class SheetReader {
public:
    explicit SheetReader(const BiffGlobals& globals) : globals_(globals) {}

    std::expected<void, SourceReadError> add(const Record& record);
    // Moves the range out, so the reader is spent afterwards.
    SheetRange finish() && { return std::move(range_).finish(); }

private:
    // Cells of every record type are stored through here, and a refusal by the range builder goes
    // back to the caller.
    std::expected<void, SourceReadError> put(std::uint32_t row, std::uint32_t column, SpreadsheetCell value) {
        return range_.add(row, column, std::move(value));
    }
    std::expected<void, SourceReadError> add_numbers(const Record& record);
    std::expected<void, SourceReadError> add_shared_string(const CellHead& head, std::uint32_t index);

    // Borrowed: the globals must outlive the reader.
    const BiffGlobals& globals_;
    RangeBuilder range_;
    std::optional<CellHead> awaiting_text_;  // a formula whose text result comes next
};

std::expected<void, SourceReadError> SheetReader::add_shared_string(const CellHead& head, std::uint32_t index) {
    // Valid indexes run from 0 to size - 1. The text is copied, since several cells may share one
    // string.
    if (index >= globals_.strings.size())
        return damaged(fmt::format("ячейка {}: общей строки {} нет", reference_text({head.column, head.row}), index));
    return put(head.row, head.column, StringCell{globals_.strings[index]});
}

// The numbers of a NUMBER, RK or MULRK record, as their cell formats show them.
std::expected<void, SourceReadError> SheetReader::add_numbers(const Record& record) {
    RecordFields fields(record);
    const auto row = fields.u16();
    const auto first = fields.u16();
    if (!row || !first) return {};
    if (record.type != kMultipleRk) {
        const auto format = fields.u16();
        // NUMBER holds an eight-byte double, RK a four-byte packed number; transform passes a
        // missing field on as none.
        const auto value = record.type == kNumber ? fields.f64() : fields.u32().transform(xlsb::rk_number);
        if (!format || !value) return {};
        return put(*row, *first, globals_.styles.number(*format, *value));
    }
    // A MULRK body is row and first column (4 bytes), six bytes for each cell, then the last
    // column (2 bytes). Three cells take 24 bytes, and (24 - 6) / 6 = 3. The size test keeps the
    // unsigned subtraction from wrapping.
    const std::size_t count = record.pieces[0].size() >= 6 ? (record.pieces[0].size() - 6) / 6 : 0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto format = fields.u16();
        const auto rk = fields.u32();
        if (!format || !rk) break;
        if (auto added = put(*row, static_cast<std::uint32_t>(*first + k),
                             globals_.styles.number(*format, xlsb::rk_number(*rk)));
            !added)
            return added;
    }
    return {};
}

std::expected<void, SourceReadError> SheetReader::add(const Record& record) {
    const std::uint16_t type = record.type;
    // These may stand between a FORMULA and the STRING with its text, so they must return before
    // the wait is cleared below.
    if (type == kSharedFormula || type == kArray || type == kTable) return {};
    const bool awaited = awaiting_text_.has_value();
    const std::optional<CellHead> formula = awaiting_text_;
    // Any other record ends the wait, so a STRING cannot attach itself to an older formula. The
    // copy above keeps the position for the STRING branch.
    awaiting_text_.reset();
    RecordFields fields(record);
    switch (type) {
        case kFormula: {
            const auto head = cell_head(fields);
            if (!head) return {};
            if (auto result = formula_result(record, *head, globals_)) return put(head->row, head->column, *result);
            // No cell is stored yet; if the STRING does not come, the formula leaves none.
            awaiting_text_ = head;
            return {};
        }
        case kFormulaString: {
            auto text = fields.string();
            // `formula` has a value exactly when `awaited` is true, so the dereference below
            // depends on this test.
            if (!awaited || !text) return {};
            return put(formula->row, formula->column, StringCell{std::move(*text)});
        }
        case kSharedString: {
            const auto head = cell_head(fields);
            const auto index = fields.u32();
            if (!head || !index) return {};
            return add_shared_string(*head, *index);
        }
        case kLabel:
        case kRichString: {
            const auto head = cell_head(fields);
            // Both records hold their text inline; formatting runs after it in a rich string are
            // left unread.
            auto text = fields.string();
            if (!head || !text) return {};
            return put(head->row, head->column, StringCell{std::move(*text)});
        }
        case kBoolErr: {
            const auto head = cell_head(fields);
            const auto value = fields.u8();
            const auto is_error = fields.u8();
            if (!head || !value || !is_error) return {};
            // The value byte precedes the flag that explains it: 1 with flag 0 is true, 7 with
            // flag 1 is a division by zero.
            return put(head->row, head->column, *is_error != 0 ? error_or_empty(*value) : BooleanCell{*value != 0});
        }
        case kNumber:
        case kRk:
        case kMultipleRk: return add_numbers(record);
        default: return {};
    }
}

}  // namespace

std::expected<std::optional<BiffGlobals>, SourceReadError> biff_globals(std::string_view stream) {
    BiffGlobals globals;
    std::vector<std::uint64_t> cell_formats;
    CustomFormats custom;
    RecordReader reader(stream, 0);
    for (bool first = true;; first = false) {
        auto record = reader.next();
        if (!record) return std::unexpected<SourceReadError>(std::move(record.error()));
        // A stream that ends without an end-of-file record still gives the globals gathered so
        // far.
        if (!*record) break;
        if (first) {
            const auto version = RecordFields(**record).u16();
            // An older version is reported as none and not as an error, so that the caller can
            // turn to another reader.
            if ((*record)->type != kBeginOfFile || !version || *version != kBiff8) return std::nullopt;
            continue;
        }
        auto more = read_global(**record, globals, cell_formats, custom);
        if (!more) return std::unexpected<SourceReadError>(std::move(more.error()));
        if (!*more) break;
    }
    // Done after the walk, so the result does not depend on whether number formats come before or
    // after the cell formats that name them.
    globals.styles = CellStyles::of(cell_formats, custom);
    return globals;
}

std::expected<SheetRange, SourceReadError> biff_sheet_range(std::string_view stream, const BiffGlobals& globals,
                                                            const BiffSheet& sheet) {
    SheetReader cells(globals);
    RecordReader reader(stream, sheet.offset);
    // Depth counts open substreams, since an embedded chart has its own begin and end records
    // inside the sheet. Begin, cell, begin, end, cell, end gives depths 1, 1, 2, 1, 1, 0: both
    // cells are read, the chart's records are skipped, and the last end finishes the sheet.
    for (int depth = 0;;) {
        auto record = reader.next();
        if (!record) return std::unexpected<SourceReadError>(std::move(record.error()));
        // Unlike the globals, a sheet must be closed by its end record.
        if (!*record) return damaged(fmt::format("лист «{}» обрывается", sheet.name));
        const std::uint16_t type = (*record)->type;
        if (depth == 0 && type != kBeginOfFile) return damaged(fmt::format("лист «{}» не найден", sheet.name));
        if (type == kBeginOfFile) ++depth;
        if (type == kEndOfFile && --depth == 0) return std::move(cells).finish();
        if (depth != 1) continue;
        if (auto added = cells.add(**record); !added) return std::unexpected<SourceReadError>(std::move(added.error()));
    }
}

}  // namespace velkora::compare::spreadsheet
