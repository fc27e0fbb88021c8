// ODS workbooks (OpenDocument spreadsheets): the tables of "content.xml". Rows and cells may
// stand for several through their repeat counts; repeated empty ones cost nothing, repeated
// values count against the sheet's cell limit. Dates count from the document's null date.

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "part_reading.hpp"
#include "source_failure.hpp"
#include "workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

constexpr std::string_view kContentPart = "content.xml";
constexpr CivilDate kDefaultNullDate{1899, 12, 30};
// The highest index 32 bits can hold; read_row applies it to columns as well.
constexpr std::uint64_t kRowLimit = 0xFFFFFFFFull;

// The repeat count of an element ("number-rows-repeated" or "number-columns-repeated"); 1 when
// absent.
std::expected<std::uint64_t, SourceReadError> repeat_of(const office::XmlPart& part, const pugi::xml_node& node,
                                                        std::string_view attribute) {
    auto text = part.attribute(node, attribute);
    if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
    if (!*text) return 1;
    // Zero is refused along with unreadable text, so row and column counters move on by at least
    // one with each element.
    const auto count = detail::parse_index(*text);
    if (!count || *count == 0)
        return source_failure(SourceErrorKind::Damaged, fmt::format("неверное число повторов «{}»", **text));
    return *count;
}

// The text of a paragraph's content: spaces of text:s, tabs and line breaks included; notes
// (office:annotation) left out.
std::expected<void, SourceReadError> append_text(const office::XmlPart& part, const pugi::xml_node& node,
                                                 std::string& out) {
    // Formatting spans and links hold their text in child nodes, so the function calls itself on
    // elements without a rule of their own, and the pieces are appended in document order.
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata) {
            auto text = part.text(child.value());
            if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
            out += *text;
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = office::local_name(child.name());
        if (name == "annotation") continue;
        if (name == "tab") out += '\t';
        if (name == "line-break") out += '\n';
        if (name == "s") {
            auto count = repeat_of(part, child, "c");
            if (!count) return std::unexpected<SourceReadError>(std::move(count.error()));
            // The cap keeps one element with a huge count from filling memory: 3 adds three
            // spaces, 5000 adds 1024.
            out.append(static_cast<std::size_t>(std::min<std::uint64_t>(*count, 1024)), ' ');
            continue;
        }
        if (auto nested = append_text(part, child, out); !nested) return nested;
    }
    return {};
}

// The cell's shown text: its paragraphs joined by line feeds.
std::expected<std::string, SourceReadError> shown_text(const office::XmlPart& part, const pugi::xml_node& cell) {
    std::string out;
    bool first = true;
    for (const pugi::xml_node& child : cell.children()) {
        // Looks at direct children alone, so paragraphs inside a note do not reach the cell's
        // text.
        if (child.type() != pugi::node_element || office::local_name(child.name()) != "p") continue;
        if (!first) out += '\n';
        // A flag rather than a test of `out`, because an empty first paragraph still counts: an
        // empty one followed by "x" gives a line feed and then "x".
        first = false;
        if (auto appended = append_text(part, child, out); !appended)
            return std::unexpected<SourceReadError>(std::move(appended.error()));
    }
    return out;
}

std::expected<double, SourceReadError> number_of(std::string_view text) {
    double value = 0.0;
    // from_chars expects a decimal point whatever the locale and takes neither leading spaces nor
    // a plus sign; the end check refuses leftovers, so "12abc" fails as a whole.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return source_failure(SourceErrorKind::Damaged, fmt::format("число «{}» не читается", text));
    return value;
}

// What reading a cell needs besides the cell itself. `part` is a reference, so a CellReading must
// not outlive the XmlPart; sheet_range builds one for a single reading.
struct CellReading {
    const office::XmlPart& part;
    CivilDate null_date;
};

std::expected<SpreadsheetCell, SourceReadError> typed_value(const CellReading& reading, const pugi::xml_node& cell,
                                                            const std::string& type) {
    // Once a cell states its type, the matching value attribute is required: its absence is
    // damage, not an empty cell.
    const auto value_of = [&](std::string_view name) -> std::expected<std::string, SourceReadError> {
        auto value = reading.part.attribute(cell, name);
        if (!value) return std::unexpected<SourceReadError>(std::move(value.error()));
        if (!*value) return source_failure(SourceErrorKind::Damaged, fmt::format("нет значения {}", name));
        return std::move(**value);
    };
    // Percentages and currencies keep the bare number: a stored 0.25 stays 0.25, and the kind of
    // number is not passed on.
    if (type == "float" || type == "percentage" || type == "currency") {
        auto text = value_of("value");
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        auto number = number_of(*text);
        if (!number) return std::unexpected<SourceReadError>(std::move(number.error()));
        return FloatCell{*number};
    }
    if (type == "boolean") {
        auto text = value_of("boolean-value");
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        if (*text == "true" || *text == "false") return BooleanCell{*text == "true"};
        return source_failure(SourceErrorKind::Damaged, fmt::format("логическое значение «{}» не читается", *text));
    }
    if (type == "date" || type == "time") {
        auto text = value_of(type == "date" ? "date-value" : "time-value");
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        // Dates become days since the document's null date, while times are fractions of a day and
        // need no start: "PT6H" gives 0.25.
        const auto serial = type == "date" ? iso_date_serial(*text, reading.null_date) : time_serial(*text);
        // A date or time that cannot be turned into a serial is no error: its text is kept in an
        // ISO cell, so the value still reaches the caller.
        if (serial) return DateTimeCell{*serial};
        if (type == "date") return IsoDateTimeCell{std::move(*text)};
        return IsoDurationCell{std::move(*text)};
    }
    // Reached by "string" and by types not handled above. An empty text stays a StringCell here,
    // whereas cell_value turns an untyped cell without text into EmptyCell.
    auto shown = shown_text(reading.part, cell);
    if (!shown) return std::unexpected<SourceReadError>(std::move(shown.error()));
    return StringCell{std::move(*shown)};
}

// The value of one table:table-cell or table:covered-table-cell.
std::expected<SpreadsheetCell, SourceReadError> cell_value(const CellReading& reading, const pugi::xml_node& cell) {
    auto type = reading.part.attribute(cell, "value-type");
    if (!type) return std::unexpected<SourceReadError>(std::move(type.error()));
    // The calculation extension marks error results, which the office type calls strings.
    for (const pugi::xml_attribute& attribute : cell.attributes()) {
        // Compared with its prefix, because the office attribute has the same local name. This has
        // to come before typed_value, which would give plain text. Error text that error_of_text
        // does not know is kept as a string.
        if (std::string_view(attribute.name()) != "calcext:value-type" ||
            std::string_view(attribute.value()) != "error")
            continue;
        auto shown = shown_text(reading.part, cell);
        if (!shown) return std::unexpected<SourceReadError>(std::move(shown.error()));
        if (const auto kind = error_of_text(*shown)) return ErrorCell{*kind};
        return StringCell{std::move(*shown)};
    }
    if (!*type) {
        auto shown = shown_text(reading.part, cell);
        if (!shown) return std::unexpected<SourceReadError>(std::move(shown.error()));
        // EmptyCell is what lets read_row pass over long repeats without storing anything.
        if (shown->empty()) return EmptyCell{};
        return StringCell{std::move(*shown)};
    }
    return typed_value(reading, cell, **type);
}

// The cells of one row, `repeat` times from `row` on.
std::expected<void, SourceReadError> read_row(const CellReading& reading, const pugi::xml_node& row,
                                              std::uint64_t first, std::uint64_t repeat, RangeBuilder& range) {
    std::uint64_t column = 0;
    for (const pugi::xml_node& cell : row.children()) {
        const std::string_view name = office::local_name(cell.name());
        // Cells covered by a merged neighbour still take up columns; skipping them would shift
        // what follows to the left.
        if (name != "table-cell" && name != "covered-table-cell") continue;
        auto columns = repeat_of(reading.part, cell, "number-columns-repeated");
        if (!columns) return std::unexpected<SourceReadError>(std::move(columns.error()));
        auto value = cell_value(reading, cell);
        if (!value) {
            const CellPosition position{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(first)};
            return std::unexpected<SourceReadError>(
                within(fmt::format("ячейка {}", reference_text(position)), std::move(value.error())));
        }
        if (!std::holds_alternative<EmptyCell>(*value)) {
            // With first 4, repeat 3, column 2 and two columns, rows 4 to 6 get the value at
            // columns 2 and 3, six cells in all. Positions past the limit are left out, which
            // keeps the casts to 32 bits exact; a refusal by range.add ends the loops early.
            for (std::uint64_t r = first; r < first + repeat && r <= kRowLimit; ++r)
                for (std::uint64_t c = column; c < column + *columns && c <= kRowLimit; ++c)
                    if (auto added = range.add(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), *value);
                        !added)
                        return added;
        }
        // Moves on for empty cells too: after five empty columns the next value lands in column 5,
        // counted from 0.
        column += *columns;
    }
    return {};
}

// The rows of a table, in row groups, header rows and row lists too.
std::expected<void, SourceReadError> read_rows(const CellReading& reading, const pugi::xml_node& parent,
                                               std::uint64_t& row, RangeBuilder& range) {
    for (const pugi::xml_node& child : parent.children()) {
        const std::string_view name = office::local_name(child.name());
        if (name == "table-row-group" || name == "table-header-rows" || name == "table-rows") {
            // `row` goes down by reference, so the numbering runs on through nested groups and
            // continues after them.
            if (auto nested = read_rows(reading, child, row, range); !nested) return nested;
            continue;
        }
        if (name != "table-row") continue;
        auto repeat = repeat_of(reading.part, child, "number-rows-repeated");
        if (!repeat) return std::unexpected<SourceReadError>(std::move(repeat.error()));
        if (auto read = read_row(reading, child, row, *repeat, range); !read) return read;
        // Advances by the full repeat once the row is read: a first row with a count of 3 fills
        // rows 0 to 2, and the next one is row 3.
        row += *repeat;
    }
    return {};
}

// An opened ODS workbook that reads cells on demand. The nodes in tables_ are light handles into
// the document held by content_, so they are valid as long as it lives; moving the unique_ptr
// leaves the document where it is.
class OdsFormat final : public WorkbookFormat {
public:
    OdsFormat(std::unique_ptr<office::XmlPart> content, std::map<std::string, pugi::xml_node, std::less<>> tables,
              CivilDate null_date)
        : content_(std::move(content)), tables_(std::move(tables)), null_date_(null_date) {}

    // Each call walks the table's XML again and stores no result, so damage in a cell shows up
    // here rather than on opening.
    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const override {
        const auto found = tables_.find(name);
        if (found == tables_.end()) return source_failure(SourceErrorKind::MissingPart, "такого листа нет");
        RangeBuilder range;
        std::uint64_t row = 0;
        if (auto read = read_rows({*content_, null_date_}, found->second, row, range); !read)
            return std::unexpected<SourceReadError>(std::move(read.error()));
        // finish() can be called on an rvalue alone, hence the move; `range` is spent after it.
        return std::move(range).finish();
    }

private:
    std::unique_ptr<office::XmlPart> content_;
    std::map<std::string, pugi::xml_node, std::less<>> tables_;
    CivilDate null_date_;
};

// The document's null date (table:null-date), 1899-12-30 when it names none.
std::expected<CivilDate, SourceReadError> null_date_of(const office::XmlPart& part, const pugi::xml_node& spreadsheet) {
    const pugi::xml_node null_date = office::child_named(office::child_named(spreadsheet, "calculation-settings"),
                                                         "null-date");
    if (!null_date) return kDefaultNullDate;
    auto text = part.attribute(null_date, "date-value");
    if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
    if (!*text) return kDefaultNullDate;
    // The whole text must be a date; one followed by a clock time is refused. A broken null date
    // fails the opening, since a wrong start would shift the date serials.
    const auto date = civil_date_of(**text);
    if (!date) return source_failure(SourceErrorKind::Damaged, fmt::format("неверная нулевая дата «{}»", **text));
    return *date;
}

}  // namespace

// Lists the sheets without reading their cells. `names` keeps the document's order, which the
// sorted map loses.
std::expected<OpenedWorkbook, SourceReadError> open_ods(office::ZipArchive archive) {
    auto content = detail::read_xml(archive, kContentPart);
    if (!content) return std::unexpected<SourceReadError>(std::move(content.error()));
    const pugi::xml_node spreadsheet = office::child_named(office::child_named((*content)->root(), "body"),
                                                           "spreadsheet");
    auto null_date = null_date_of(**content, spreadsheet);
    if (!null_date) return std::unexpected<SourceReadError>(std::move(null_date.error()));
    std::vector<std::string> names;
    std::map<std::string, pugi::xml_node, std::less<>> tables;
    for (const pugi::xml_node& table : spreadsheet.children()) {
        if (office::local_name(table.name()) != "table") continue;
        auto name = (*content)->attribute(table, "name");
        if (!name) return std::unexpected<SourceReadError>(std::move(name.error()));
        // A table without a name cannot be asked for; of two with the same name the first stays,
        // so a listed name leads to one table.
        if (!*name || tables.contains(**name)) continue;
        names.push_back(**name);
        tables.emplace(**name, table);
    }
    return OpenedWorkbook{std::move(names),
                          std::make_unique<OdsFormat>(std::move(*content), std::move(tables), *null_date)};
}

}  // namespace velkora::compare::spreadsheet
