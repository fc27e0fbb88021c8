// What every workbook format shares: the range of a sheet's cells, dates as day serial numbers,
// the shown texts of error values.

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "source_failure.hpp"
#include "workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

// Ties the exact text shown for an error to its kind; error_of_text compares whole texts, letter
// case included.
struct ErrorName {
    std::string_view text;
    CellErrorKind kind;
};
constexpr std::array<ErrorName, 8> kErrorNames = {{
    {"#DIV/0!", CellErrorKind::Div0},
    {"#N/A", CellErrorKind::NA},
    {"#NAME?", CellErrorKind::Name},
    {"#NULL!", CellErrorKind::Null},
    {"#NUM!", CellErrorKind::Num},
    {"#REF!", CellErrorKind::Ref},
    {"#VALUE!", CellErrorKind::Value},
    {"#GETTING_DATA", CellErrorKind::GettingData},
}};

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as months 10 and 11 of the year before, so a leap day falls at
    // the end of the counted year and needs no special case.
    year -= month <= 2;
    // Integer division cuts toward zero, so negative years are shifted by 399 first to round down:
    // year -1 gives era -1 and year_of_era 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // For 1899-12-30 the month becomes 9, giving (153 * 9 + 2) / 5 + 29 = 304; with year_of_era
    // 299 the day of the era is 109511 and the result is -25569.
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Reads an unsigned number of exactly `digits` digits (any count when 0) at `at`, moving on.
std::optional<unsigned> read_number(std::string_view text, std::size_t& at, std::size_t digits = 0) {
    const std::size_t end = digits == 0 ? text.size() : std::min(text.size(), at + digits);
    unsigned value = 0;
    const auto parsed = std::from_chars(text.data() + at, text.data() + end, value);
    // Stopping early is a failure when a width is given: "5:" with two digits asked yields
    // nothing, so "5:00:00" is no clock time. `at` keeps its old value on failure.
    if (parsed.ec != std::errc() || (digits != 0 && parsed.ptr != text.data() + at + digits)) return std::nullopt;
    at = static_cast<std::size_t>(parsed.ptr - text.data());
    return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// Seconds with an optional fraction ("05", "05.25") at `at`.
std::optional<double> read_seconds(std::string_view text, std::size_t& at) {
    double value = 0.0;
    const auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::fixed);
    if (parsed.ec != std::errc() || value < 0.0) return std::nullopt;
    at = static_cast<std::size_t>(parsed.ptr - text.data());
    return value;
}

// "HH:MM:SS" from `at` to the end, as a day fraction.
std::optional<double> clock_fraction(std::string_view text, std::size_t at) {
    const auto hours = read_number(text, at, 2);
    if (!hours || !take(text, at, ':')) return std::nullopt;
    const auto minutes = read_number(text, at, 2);
    if (!minutes || !take(text, at, ':')) return std::nullopt;
    const auto seconds = read_seconds(text, at);
    // Text left after the seconds, such as a zone mark "Z", fails the whole reading.
    if (!seconds || at != text.size()) return std::nullopt;
    return (*hours * 3600.0 + *minutes * 60.0 + *seconds) / 86400.0;
}

}  // namespace

std::expected<void, SourceReadError> RangeBuilder::add(std::uint32_t row, std::uint32_t column, SpreadsheetCell value) {
    // Empty cells are dropped before the limit is tested, so they do not count toward it.
    if (std::holds_alternative<EmptyCell>(value)) return {};
    if (cells_.size() == kMaxSheetCells)
        return source_failure(SourceErrorKind::TooLarge, fmt::format("в листе больше {} ячеек", kMaxSheetCells));
    cells_.push_back({row, column, std::move(value)});
    return {};
}

SheetRange RangeBuilder::finish() && {
    // Cells may be added in any order. The sort must be stable: of two values for one position the
    // later one stays behind the earlier, and the loop below lets it overwrite, so the last added
    // wins.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Stored& a, const Stored& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    SheetRange range;
    for (Stored& cell : cells_) {
        // A row is opened when its first cell turns up, so rows without stored cells are missing
        // from the result; go by a row's own number, not its place in the list.
        if (range.rows.empty() || range.rows.back().row != cell.row) range.rows.push_back({cell.row, {}});
        std::vector<SheetCell>& row = range.rows.back().cells;
        if (!row.empty() && row.back().column == cell.column) {
            row.back().value = std::move(cell.value);
        } else {
            row.push_back({cell.column, std::move(cell.value)});
        }
    }
    cells_.clear();
    return range;
}

namespace {

// The date at the start of the text, moving `at` past it.
std::optional<CivilDate> read_date(std::string_view text, std::size_t& at) {
    const bool negative = take(text, at, '-');
    const auto year = read_number(text, at, 4);
    if (!year || !take(text, at, '-')) return std::nullopt;
    const auto month = read_number(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !take(text, at, '-')) return std::nullopt;
    const auto day = read_number(text, at, 2);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return CivilDate{negative ? -static_cast<int>(*year) : static_cast<int>(*year), *month, *day};
}

}  // namespace

std::optional<CivilDate> civil_date_of(std::string_view text) {
    std::size_t at = 0;
    const auto date = read_date(text, at);
    if (!date || at != text.size()) return std::nullopt;
    return date;
}

std::optional<double> iso_date_serial(std::string_view text, const CivilDate& epoch) {
    std::size_t at = 0;
    const auto date = read_date(text, at);
    if (!date) return std::nullopt;
    // Counted from 1899-12-30, 2024-01-01 is 19723 + 25569 = 45292, and "2024-01-01T12:00:00" adds
    // 0.5. Dates before the epoch come out negative.
    const double serial = static_cast<double>(days_from_civil(date->year, date->month, date->day) -
                                              days_from_civil(epoch.year, epoch.month, epoch.day));
    if (at == text.size()) return serial;
    if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
    const auto fraction = clock_fraction(text, at + 1);
    if (!fraction) return std::nullopt;
    return serial + *fraction;
}

std::optional<double> time_serial(std::string_view text) {
    if (!text.starts_with("PT")) return clock_fraction(text, 0);
    std::size_t at = 2;
    double seconds = 0.0;
    for (const auto& [unit, scale] : {std::pair{'H', 3600.0}, std::pair{'M', 60.0}, std::pair{'S', 1.0}}) {
        // Reads on a copy of the position, so a number with another unit is left for the next
        // pass: in "PT30M" the hours pass meets "M" and leaves 30 for the minutes. Units may be
        // missing but must keep the order H, M, S.
        std::size_t here = at;
        const auto value = read_seconds(text, here);
        if (!value || here >= text.size() || text[here] != unit) continue;
        seconds += *value * scale;
        at = here + 1;
    }
    // A bare "PT" or leftover text fails. "PT1H30M" gives 5400 / 86400 = 0.0625.
    if (at != text.size() || at == 2) return std::nullopt;
    return seconds / 86400.0;
}

std::optional<CellErrorKind> error_of_text(std::string_view text) {
    for (const ErrorName& name : kErrorNames)
        if (text == name.text) return name.kind;
    return std::nullopt;
}

}  // namespace velkora::compare::spreadsheet
