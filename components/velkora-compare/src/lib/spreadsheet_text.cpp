/*
 * Turns a workbook into text blocks: a heading for each sheet, then one line for each row that has
 * text. read_spreadsheet walks the sheets and rows and asks cell_to_text for each cell, which
 * dispatches on the cell type through CellText. Numbers get one fixed spelling without exponents,
 * so that equal values compare as equal words. A sheet that cannot be read fails the whole
 * document.
 */
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "velkora-compare/spreadsheet.hpp"
#include "velkora-compare/text.hpp"
#include "velkora-compare/text_blocks.hpp"

#include "source_failure.hpp"
#include "spreadsheet/workbook.hpp"

namespace velkora::compare {
namespace {

// Below this bound each whole double is exact and fits in 64 bits, so float_cell_text can convert
// it to an integer without loss.
constexpr double kLargestIntegerText = 1e15;

// The shortest digits that read back as the value, written without an exponent: the digits of
// the shortest scientific form, moved about the decimal point and padded with zeros.
std::string shortest_positional(double value) {
    // These values have no exponent in their text, so they must leave before the search for "e"
    // below.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char scientific[64];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                       std::chars_format::scientific);
    const std::string_view form(scientific, static_cast<std::size_t>(written.ptr - scientific));
    const std::size_t e = form.find('e');
    int exponent = 0;
    // from_chars does not accept a plus sign, so it is stepped over; a minus sign is left for it
    // to read.
    std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
    const bool negative = form.front() == '-';
    std::string digits;
    for (const char c : form.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    // The exponent tells how many digits follow the first one before the point. 1.5e+20 has digits
    // "15" and gets 20 - 1 = 19 zeros. 1.2345e+03 is cut after 3 + 1 digits into "1234.5".
    // 1.25e-03 takes the last branch, with two zeros after "0.", and becomes "0.00125".
    if (exponent >= count - 1) {
        out += digits + std::string(static_cast<std::size_t>(exponent - (count - 1)), '0');
    } else if (exponent >= 0) {
        out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<std::size_t>(exponent) + 1);
    } else {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

// A date-time is an instant: the workbook programs store its day fraction with different
// precision (16, 15 or 17 digits), so it is taken to the nearest millisecond before it is
// written, and one instant reads alike from every format.
double to_millisecond(double serial) {
    if (!std::isfinite(serial)) return serial;
    // The serial counts days, and a day has 86,400,000 milliseconds: 0.5 becomes 43,200,000 and
    // divides back to 0.5.
    const double milliseconds = std::round(serial * 86'400'000.0);
    // Below this limit a double still holds each whole number exactly. Larger values could not
    // gain from the rounding and are returned as they are.
    if (std::fabs(milliseconds) >= 9.0e15) return serial;
    const double rounded = milliseconds / 86'400'000.0;
    return rounded == 0.0 ? std::copysign(0.0, serial) : rounded;
}

// The visitor for std::visit, which needs an overload for each cell type. An empty result means
// that the cell adds nothing to its row, not even a space.
struct CellText {
    std::optional<std::string> operator()(const EmptyCell&) const { return std::nullopt; }
    std::optional<std::string> operator()(const IntegerCell& cell) const { return fmt::format("{}", cell.value); }
    std::optional<std::string> operator()(const FloatCell& cell) const { return float_cell_text(cell.value); }
    std::optional<std::string> operator()(const StringCell& cell) const {
        // A string of nothing but white space counts as no text, the same as an empty cell.
        const std::string_view trimmed = trim_white_space(cell.text);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    std::optional<std::string> operator()(const BooleanCell& cell) const {
        return std::string(cell.value ? "ИСТИНА" : "ЛОЖЬ");
    }
    std::optional<std::string> operator()(const DateTimeCell& cell) const {
        // Shares the number format of float cells but not their integer shortcut; a whole serial
        // still comes out without a decimal point.
        return shortest_positional(to_millisecond(cell.serial));
    }
    std::optional<std::string> operator()(const IsoDateTimeCell& cell) const { return non_empty(cell.text); }
    std::optional<std::string> operator()(const IsoDurationCell& cell) const { return non_empty(cell.text); }
    std::optional<std::string> operator()(const ErrorCell& cell) const {
        return fmt::format("#{}", cell_error_name(cell.kind));
    }

    static std::optional<std::string> non_empty(const std::string& text) {
        if (text.empty()) return std::nullopt;
        return text;
    }
};

}  // namespace

const char* cell_error_name(CellErrorKind kind) {
    switch (kind) {
        case CellErrorKind::Div0: return "Div0";
        case CellErrorKind::NA: return "NA";
        case CellErrorKind::Name: return "Name";
        case CellErrorKind::Null: return "Null";
        case CellErrorKind::Num: return "Num";
        case CellErrorKind::Ref: return "Ref";
        case CellErrorKind::Value: return "Value";
        case CellErrorKind::GettingData: return "GettingData";
    }
    return "Value";
}

std::string float_cell_text(double value) {
    // For NaN and the infinities the difference is NaN, so they are not whole and never reach the
    // integer cast, which would be undefined for them. 12.0 gives "12".
    const bool whole = value - std::trunc(value) == 0.0;
    if (whole && std::fabs(value) < kLargestIntegerText) return fmt::format("{}", static_cast<std::int64_t>(value));
    return shortest_positional(value);
}

std::optional<std::string> cell_to_text(const SpreadsheetCell& cell) { return std::visit(CellText{}, cell); }

std::expected<CompareDocument, SourceReadError> read_spreadsheet(std::string name, std::string_view bytes,
                                                                 bool ignore_case, bool ignore_punct) {
    auto workbook = spreadsheet::Workbook::open(bytes);
    if (!workbook) return std::unexpected(within("xlsx", std::move(workbook.error())));
    std::vector<TextBlock> blocks;
    for (const std::string& sheet : workbook->sheet_names()) {
        auto range = workbook->sheet_range(sheet);
        if (!range) return std::unexpected(within(fmt::format("xlsx, лист «{}»", sheet), std::move(range.error())));
        // Added before the rows are looked at, so a sheet without text still leaves its heading.
        blocks.push_back({CompareBlockKind::Heading, {fmt::format("Лист {}", sheet)}});
        for (const spreadsheet::SheetRow& row : range->rows) {
            std::string line;
            for (const spreadsheet::SheetCell& cell : row.cells) {
                const auto text = cell_to_text(cell.value);
                // Skipped cells leave no gap: "a", an empty cell and "b" give "a b", so a shift
                // between columns does not show in the text.
                if (!text) continue;
                if (!line.empty()) line += ' ';
                line += *text;
            }
            if (!line.empty()) blocks.push_back({CompareBlockKind::TableRow, {std::move(line)}});
        }
    }
    return build_text_blocks(CompareSourceKind::Xlsx, std::move(name), std::move(blocks), ignore_case, ignore_punct);
}

}  // namespace velkora::compare
