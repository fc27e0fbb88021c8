/*
 * Reads one XML worksheet part into a sparse SheetRange. xlsx_sheet_range parses the part and
 * bundles it with the workbook's shared strings and styles, which must be loaded beforehand.
 * stored_cells then walks the rows, works out the position of each cell and has cell_value turn
 * the element into a typed value by its "t" attribute. The values go into a RangeBuilder, which
 * orders them at the end. The first unreadable row number, reference or value ends the whole sheet
 * with an error.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "velkora-compare/text.hpp"

#include "part_reading.hpp"
#include "source_failure.hpp"
#include "workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

// What a workbook knows that a cell's value needs.
struct CellContext {
    // These are references, so the context must not outlive the call of xlsx_sheet_range that
    // makes it.
    const office::XmlPart& part;
    const std::vector<std::string>& shared_strings;
    const CellStyles& styles;
};

std::expected<std::optional<std::string>, SourceReadError> value_text(const CellContext& context,
                                                                      const pugi::xml_node& cell) {
    const pugi::xml_node value = office::child_named(cell, "v");
    // No <v> element gives none, an empty <v> gives an empty text; cell_value needs the difference
    // for formula strings.
    if (!value) return std::optional<std::string>();
    auto text = detail::element_text(context.part, value);
    if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<SpreadsheetCell, SourceReadError> number_cell(const CellContext& context, std::string_view text,
                                                            std::uint64_t style) {
    // from_chars takes no leading white space, hence the trimming. It ignores the locale and
    // expects a point: "1.5" is read whole, while "1,5" stops at the comma and is refused, as is
    // "1e999", which no double can hold.
    const std::string_view digits = trim_white_space(text);
    double number = 0.0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return source_failure(SourceErrorKind::Damaged, fmt::format("число «{}» не читается", digits));
    return context.styles.number(style, number);
}

SpreadsheetCell error_cell(const std::string& text) {
    if (const auto kind = error_of_text(text)) return ErrorCell{*kind};
    return StringCell{text};  // an error code this reader does not know is kept as written
}

// The value of one <c> element.
std::expected<SpreadsheetCell, SourceReadError> cell_value(const CellContext& context, const pugi::xml_node& cell) {
    auto type = context.part.attribute(cell, "t");
    auto style = context.part.attribute(cell, "s");
    if (!type) return std::unexpected<SourceReadError>(std::move(type.error()));
    if (!style) return std::unexpected<SourceReadError>(std::move(style.error()));
    // A cell without a "t" attribute is a number.
    const std::string kind = type->value_or("n");
    // Inline text sits in <is>, not in <v>, so this case must come before the value is read, or
    // such a cell would count as empty. Without an <is> the node is null and the text comes out
    // empty.
    if (kind == "inlineStr") {
        auto text = detail::rich_text(context.part, office::child_named(cell, "is"));
        if (!text) return std::unexpected<SourceReadError>(std::move(text.error()));
        return StringCell{std::move(*text)};
    }
    auto value = value_text(context, cell);
    if (!value) return std::unexpected<SourceReadError>(std::move(value.error()));
    // A formula written without its result has an empty value.
    if (!*value || ((*value)->empty() && kind != "str")) return EmptyCell{};
    const std::string& text = **value;
    if (kind == "s") {
        // The index counts from 0: with three shared strings "0" to "2" are valid and "3" is
        // refused here, before the vector is indexed. The text is trimmed because parse_index
        // accepts digits alone.
        const auto index = detail::parse_index(std::string(trim_white_space(text)));
        if (!index || *index >= context.shared_strings.size())
            return source_failure(SourceErrorKind::Damaged, fmt::format("общей строки «{}» нет", text));
        return StringCell{context.shared_strings[*index]};
    }
    // A formula's string result is stored in the cell itself, so its escapes are decoded here;
    // shared and inline strings have already been through rich_text.
    if (kind == "str") return StringCell{decode_ooxml_escapes(text)};
    if (kind == "b") {
        // The comparison is exact: "TRUE" or " 1" is refused as damaged.
        if (text == "1" || text == "true") return BooleanCell{true};
        if (text == "0" || text == "false") return BooleanCell{false};
        return source_failure(SourceErrorKind::Damaged, fmt::format("логическое значение «{}» не читается", text));
    }
    if (kind == "e") return error_cell(text);
    // The date stays as the text the file holds; it is not turned into a serial number here.
    if (kind == "d") return IsoDateTimeCell{text};
    // A missing or unreadable style index counts as 0, the first cell format.
    if (kind == "n") return number_cell(context, text, detail::parse_index(*style).value_or(0));
    return source_failure(SourceErrorKind::Damaged, fmt::format("неизвестный тип ячейки «{}»", kind));
}

std::expected<std::optional<CellPosition>, SourceReadError> reference_of(const office::XmlPart& part,
                                                                         const pugi::xml_node& cell) {
    auto reference = part.attribute(cell, "r");
    if (!reference) return std::unexpected<SourceReadError>(std::move(reference.error()));
    // A cell may leave out its reference; none tells stored_cells to use its own count, whereas a
    // malformed reference is an error.
    if (!*reference) return std::optional<CellPosition>();
    const auto position = parse_cell_reference(**reference);
    if (!position)
        return source_failure(SourceErrorKind::Damaged, fmt::format("неверная ссылка на ячейку «{}»", **reference));
    return std::optional<CellPosition>(*position);
}

// The cells as the part lists them, gathered into the sheet's range.
std::expected<SheetRange, SourceReadError> stored_cells(const CellContext& context) {
    RangeBuilder range;
    const pugi::xml_node data = office::child_named(context.part.root(), "sheetData");
    // The 0-based row for the next <row> without a number. After a row numbered 5 the counter is
    // 5, so an unnumbered row that follows is row 6.
    std::uint32_t next_row = 0;
    for (const pugi::xml_node& row : data.children()) {
        if (office::local_name(row.name()) != "row") continue;
        auto row_number = context.part.attribute(row, "r");
        if (!row_number) return std::unexpected<SourceReadError>(std::move(row_number.error()));
        if (*row_number) {
            const auto number = detail::parse_index(*row_number);
            // Zero is refused because the subtraction below would wrap, and the upper bound keeps
            // the result within 32 bits.
            if (!number || *number == 0 || *number > 0xFFFFFFFFu)
                return source_failure(SourceErrorKind::Damaged,
                                      fmt::format("неверный номер строки «{}»", **row_number));
            next_row = static_cast<std::uint32_t>(*number - 1);
        }
        std::uint32_t next_column = 0;
        for (const pugi::xml_node& cell : row.children()) {
            if (office::local_name(cell.name()) != "c") continue;
            auto reference = reference_of(context.part, cell);
            if (!reference) return std::unexpected<SourceReadError>(std::move(reference.error()));
            // The cell's own reference wins, for its row as well as its column. Without one the
            // cell follows its neighbour: after "B2", column 1, next_column is 2, and the next
            // cell in row 2 is C2.
            const CellPosition position = reference->value_or(CellPosition{next_column, next_row});
            next_column = position.column + 1;
            auto value = cell_value(context, cell);
            // The cell's reference is added to the error so that the user can find the place in
            // the sheet.
            if (!value)
                return std::unexpected<SourceReadError>(
                    within(fmt::format("ячейка {}", reference_text(position)), std::move(value.error())));
            // Cells may come in file order here, since the builder sorts them and settles repeats;
            // it also refuses a sheet with too many.
            if (auto added = range.add(position.row, position.column, std::move(*value)); !added)
                return std::unexpected<SourceReadError>(std::move(added.error()));
        }
        ++next_row;
    }
    return std::move(range).finish();
}

}  // namespace

std::string reference_text(const CellPosition& position) {
    std::string letters;
    // Letters have no zero digit, so 1 is taken off before each division. Column 27 starts as 28:
    // 27 % 26 gives 'B', 27 / 26 leaves 1, which gives 'A', and the result is "AB". The 64-bit
    // counter keeps the + 1 from wrapping at the largest column.
    for (std::uint64_t column = std::uint64_t{position.column} + 1; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return fmt::format("{}{}", letters, std::uint64_t{position.row} + 1);
}

std::expected<SheetRange, SourceReadError> xlsx_sheet_range(const office::ZipArchive& archive,
                                                            const std::string& member,
                                                            const std::vector<std::string>& shared_strings,
                                                            const CellStyles& styles) {
    auto part = detail::read_xml(archive, member);
    if (!part) return std::unexpected<SourceReadError>(std::move(part.error()));
    // `part` owns the parsed XML that the context refers to, and it lives until the range is
    // built.
    return stored_cells({**part, shared_strings, styles});
}

}  // namespace velkora::compare::spreadsheet
