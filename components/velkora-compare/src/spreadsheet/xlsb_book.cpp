// XLSB workbooks: the parts of an Office Open XML package written as binary records. The
// workbook part lists the sheets, the shared strings and the styles are read once, and a sheet's
// cell records give its range; a number in a date or time format is a date-time value.

#include <map>

#include <fmt/format.h>

#include "part_reading.hpp"
#include "source_failure.hpp"
#include "workbook.hpp"
#include "xlsb_records.hpp"

namespace velkora::compare::spreadsheet {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.bin";
// By the packaging convention a part's relationships lie in a _rels folder beside it, under the
// part's name with .rels added, so this path must follow kWorkbookPart.
constexpr std::string_view kWorkbookRelations = "xl/_rels/workbook.bin.rels";

// Calls `each` with every record of the part; a record `each` cannot read fails the part.
template <typename Each>
std::expected<void, SourceReadError> for_each_record(std::string_view bytes, std::string_view member, Each&& each) {
    xlsb::RecordStream records(bytes, member);
    for (;;) {
        auto record = records.next();
        if (!record) return std::unexpected<SourceReadError>(std::move(record.error()));
        // An empty record marks the regular end of the part, as opposed to the error above, which
        // means a record cut short.
        if (!*record) return {};
        // False means unreadable, not uninteresting: a callback must return true for records it
        // skips, or the whole part fails.
        if (!each(**record))
            return source_failure(SourceErrorKind::Damaged,
                                  fmt::format("часть {}: запись {} не читается", member, (*record)->type));
    }
}

// Cells refer to these texts by position, so each item record adds exactly one entry, an empty
// text included. Dropping one would give later cells the wrong text.
std::expected<std::vector<std::string>, SourceReadError> read_shared_strings(const office::ZipArchive& archive,
                                                                             const std::string& member) {
    auto bytes = detail::read_member(archive, member);
    if (!bytes) return std::unexpected<SourceReadError>(std::move(bytes.error()));
    std::vector<std::string> strings;
    auto read = for_each_record(*bytes, member, [&](const xlsb::Record& record) {
        if (record.type != xlsb::kSharedStringItem) return true;
        auto text = xlsb::FieldReader(record.body).rich_string();
        if (!text) return false;
        strings.push_back(std::move(*text));
        return true;
    });
    if (!read) return std::unexpected<SourceReadError>(std::move(read.error()));
    return strings;
}

// Gathers two tables in one pass: the custom number formats by id, and for each cell format the id
// it uses. A cell's style number is a position in the second table.
std::expected<CellStyles, SourceReadError> read_styles(const office::ZipArchive& archive, const std::string& member) {
    auto bytes = detail::read_member(archive, member);
    if (!bytes) return std::unexpected<SourceReadError>(std::move(bytes.error()));
    CustomFormats custom;
    std::vector<std::uint64_t> cell_formats;
    // Format records of the same type also occur in the list for named styles. Taking those in
    // would shift the positions that cells refer to, so records count between the begin and end
    // marks alone.
    bool in_cell_formats = false;
    auto read = for_each_record(*bytes, member, [&](const xlsb::Record& record) {
        xlsb::FieldReader fields(record.body);
        if (record.type == xlsb::kBeginCellFormats) in_cell_formats = true;
        if (record.type == xlsb::kEndCellFormats) in_cell_formats = false;
        if (record.type == xlsb::kNumberFormat) {
            const auto id = fields.u16();
            const auto code = fields.wide_string();
            if (!id || !code) return false;
            custom[*id] = number_shown_by_code(*code);
        }
        if (record.type == xlsb::kCellFormat && in_cell_formats) {
            // Not used, but it has to be read to get past its two bytes to the format id.
            const auto parent = fields.u16();
            const auto format = fields.u16();
            if (!parent || !format) return false;
            cell_formats.push_back(*format);
        }
        return true;
    });
    if (!read) return std::unexpected<SourceReadError>(std::move(read.error()));
    // The ids are resolved after the whole part is read, so it does not matter whether a number
    // format comes before or after the cell formats using it.
    return CellStyles::of(cell_formats, custom);
}

// Holds references alone: the strings and styles must outlive it, which they do as members of the
// XlsbFormat that builds it for one call.
struct SheetContext {
    const std::vector<std::string>& shared_strings;
    const CellStyles& styles;
};

SpreadsheetCell error_cell(std::uint8_t code) {
    // An unknown error code still shows as an error cell, of the kind Value, and does not fail the
    // sheet.
    return ErrorCell{binary_error_kind(code).value_or(CellErrorKind::Value)};
}

// The style goes along with the value because a date is stored as a plain number; its format alone
// makes it a date-time.
SpreadsheetCell number_cell(const SheetContext& context, double value, std::uint32_t style) {
    return context.styles.number(style, value);
}

// The value of a cell record after its column and style; none when the record cannot be read.
std::optional<SpreadsheetCell> cell_value(const SheetContext& context, std::uint32_t type, xlsb::FieldReader& fields,
                                          std::uint32_t style) {
    // The full, short and formula forms share a case, since the value starts at the same place
    // once column and style are read. For a formula this is its stored result; what follows it in
    // the record is left unread.
    switch (type) {
        case xlsb::kCellBlank:
        case xlsb::kShortBlank: return EmptyCell{};
        case xlsb::kCellRk:
        case xlsb::kShortRk:
            if (const auto rk = fields.u32()) return number_cell(context, xlsb::rk_number(*rk), style);
            return std::nullopt;
        case xlsb::kCellReal:
        case xlsb::kShortReal:
        case xlsb::kFormulaNumber:
            if (const auto value = fields.f64()) return number_cell(context, *value, style);
            return std::nullopt;
        case xlsb::kCellError:
        case xlsb::kShortError:
        case xlsb::kFormulaError:
            if (const auto code = fields.u8()) return error_cell(*code);
            return std::nullopt;
        case xlsb::kCellBool:
        case xlsb::kShortBool:
        case xlsb::kFormulaBool:
            if (const auto value = fields.u8()) return BooleanCell{*value != 0};
            return std::nullopt;
        case xlsb::kCellString:
        case xlsb::kShortString:
        case xlsb::kFormulaString:
            if (auto text = fields.wide_string()) return StringCell{std::move(*text)};
            return std::nullopt;
        case xlsb::kCellRichString:
            if (auto text = fields.rich_string()) return StringCell{std::move(*text)};
            return std::nullopt;
        case xlsb::kCellSharedString:
        case xlsb::kShortSharedString: {
            const auto index = fields.u32();
            // With three shared strings the indexes 0 to 2 pass and 3 fails; with no strings any
            // index fails, and the cell is reported as unreadable.
            if (!index || *index >= context.shared_strings.size()) return std::nullopt;
            return StringCell{context.shared_strings[*index]};
        }
        // Not reached through sheet_cells, because each type is_cell_record accepts has a case
        // above. A type added there but not here would fail the sheets that hold it.
        default: return std::nullopt;
    }
}

bool is_cell_record(std::uint32_t type) {
    // Relies on the cell types being numbered without a gap from 0x01 to 0x12. The rich string,
    // 0x3E, lies apart and is named separately; 0x13 is an item of the shared strings, not a cell.
    return (type >= xlsb::kCellBlank && type <= xlsb::kShortSharedString) || type == xlsb::kCellRichString;
}

bool is_short_cell_record(std::uint32_t type) { return type >= xlsb::kShortBlank && type <= xlsb::kShortSharedString; }

// Cell records do not name their row, and the short ones not even their column, so both are
// carried from record to record: a row header sets the row, each cell moves the column on.
std::expected<SheetRange, SourceReadError> sheet_cells(const SheetContext& context, std::string_view bytes,
                                                       std::string_view member) {
    RangeBuilder range;
    std::uint32_t row = 0;
    std::uint32_t next_column = 0;           // where a short cell record stands
    std::optional<SourceReadError> failure;  // the cell's own, when a cell fails the part
    auto read = for_each_record(bytes, member, [&](const xlsb::Record& record) {
        xlsb::FieldReader fields(record.body);
        if (record.type == xlsb::kRowHeader) {
            const auto number = fields.u32();
            if (!number) return false;
            row = *number;
            // Without this a row starting with a short record would go on at the column where the
            // row before ended.
            next_column = 0;
            return true;
        }
        if (!is_cell_record(record.type)) return true;
        // A full cell at column 3 followed by two short ones gives columns 3, 4 and 5. For a short
        // record u32() must not be called here: its first four bytes are already the style.
        const std::optional<std::uint32_t> column = is_short_cell_record(record.type) ? std::optional(next_column)
                                                                                      : fields.u32();
        const auto style = fields.u32();
        if (!column || !style) return false;
        next_column = *column + 1;
        // The style number is in the low 24 bits and the top byte holds other flags, so 0x01000005
        // means style 5.
        auto value = cell_value(context, record.type, fields, *style & 0xFFFFFFu);
        if (!value) {
            // The callback can answer just true or false, so the precise error, with the cell's
            // reference, is put aside here and picked up after the loop.
            failure = SourceReadError{SourceErrorKind::Damaged,
                                      fmt::format("ячейка {} не читается", reference_text({*column, row}))};
            return false;
        }
        if (auto added = range.add(row, *column, std::move(*value)); !added) {
            failure = std::move(added.error());
            return false;
        }
        return true;
    });
    // The cell's own error goes first; without one, the error from the record loop names the part.
    if (!read) return std::unexpected<SourceReadError>(failure ? std::move(*failure) : std::move(read.error()));
    return std::move(range).finish();
}

// Keeps the package and what all sheets share. read_parts has to run before sheet_range, as it
// fills the sheet list, strings and styles; a sheet's own part is read at each request.
class XlsbFormat final : public WorkbookFormat {
public:
    explicit XlsbFormat(office::ZipArchive archive) : archive_(std::move(archive)) {}
    std::expected<std::vector<std::string>, SourceReadError> read_parts();

    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const override {
        const auto found = sheet_parts_.find(name);
        if (found == sheet_parts_.end()) return source_failure(SourceErrorKind::MissingPart, "такого листа нет");
        // The sheet is listed in the workbook, but its relationship was not found; read_sheet_list
        // stores an empty member for that.
        if (found->second.empty()) return source_failure(SourceErrorKind::MissingPart, "часть листа не указана");
        auto bytes = detail::read_member(archive_, found->second);
        if (!bytes) return std::unexpected<SourceReadError>(std::move(bytes.error()));
        return sheet_cells({shared_strings_, styles_}, *bytes, found->second);
    }

private:
    std::expected<void, SourceReadError> read_sheet_list(
        const std::map<std::string, detail::Relationship>& relationships, std::vector<std::string>& names);

    office::ZipArchive archive_;
    // std::less<> allows a lookup by string_view without building a string. The map is sorted by
    // name, so the workbook's order survives in the separate list of names.
    std::map<std::string, std::string, std::less<>> sheet_parts_;  // name -> member
    std::vector<std::string> shared_strings_;
    CellStyles styles_;
};

std::expected<void, SourceReadError> XlsbFormat::read_sheet_list(
    const std::map<std::string, detail::Relationship>& relationships, std::vector<std::string>& names) {
    auto book = detail::read_member(archive_, kWorkbookPart);
    if (!book) return std::unexpected<SourceReadError>(std::move(book.error()));
    return for_each_record(*book, kWorkbookPart, [&](const xlsb::Record& record) {
        if (record.type != xlsb::kSheet) return true;
        xlsb::FieldReader fields(record.body);
        // State and tab are read to reach the fields behind them. Their values are not looked at,
        // so hidden sheets are listed like the others.
        const auto state = fields.u32();
        const auto tab = fields.u32();
        auto relation = fields.wide_string();
        auto name = fields.wide_string();
        if (!state || !tab || !relation || !name) return false;
        std::string member;
        if (const auto found = relationships.find(*relation); found != relationships.end()) {
            // Chart sheets and other kinds without cells are passed over. Comparing the ending
            // accepts the type under either namespace prefix of the standard. An unknown
            // relationship does not come here: its sheet stays listed and fails when read.
            if (!found->second.type.ends_with("/worksheet")) return true;
            member = found->second.member;
        }
        // Sheets are found by name, so an empty name or a repeated one cannot be addressed; of two
        // equal names the first stays.
        if (name->empty() || sheet_parts_.contains(*name)) return true;
        // Copied before the next line moves the name away.
        names.push_back(*name);
        sheet_parts_.emplace(std::move(*name), std::move(member));
        return true;
    });
}

std::expected<std::vector<std::string>, SourceReadError> XlsbFormat::read_parts() {
    // The relationships come first: they lead from the sheet list to the sheet parts, and to the
    // shared strings and styles.
    auto relationships = detail::read_relationships(archive_, kWorkbookRelations);
    if (!relationships) return std::unexpected<SourceReadError>(std::move(relationships.error()));
    std::vector<std::string> names;
    if (auto listed = read_sheet_list(*relationships, names); !listed)
        return std::unexpected<SourceReadError>(std::move(listed.error()));
    if (auto read = detail::read_related_part(archive_, *relationships, "/sharedStrings", "xl/sharedStrings.bin",
                                              read_shared_strings, shared_strings_);
        !read)
        return std::unexpected<SourceReadError>(std::move(read.error()));
    if (auto read = detail::read_related_part(archive_, *relationships, "/styles", "xl/styles.bin", read_styles,
                                              styles_);
        !read)
        return std::unexpected<SourceReadError>(std::move(read.error()));
    return names;
}

}  // namespace

std::expected<OpenedWorkbook, SourceReadError> open_xlsb(office::ZipArchive archive) {
    return open_listed<XlsbFormat>(std::move(archive));
}

}  // namespace velkora::compare::spreadsheet
