/*
 * Decides how a stored number is shown and decodes small pieces of spreadsheet data: error codes,
 * cell references and escaped characters. number_shown_by_code() classes a custom format code,
 * CellStyles::of() lays the classes out in cell format order, and CellStyles::number() looks one
 * up for each value. The other functions keep no state. Input they do not recognise gives none, a
 * plain number or unchanged text.
 */
#include <limits>

#include "velkora-compare/text.hpp"

#include "workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// In the standard numbering 14 to 22 are dates and times, and 45 to 47 are minutes and seconds.
bool is_builtin_date_format(std::uint64_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// Looks for the first date or time letter that is not literal text: dd.mm.yyyy is a date at its
// first d, while 0.00" dm" is not one.
bool is_date_format_code(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        switch (c) {
            case '"': quoted = true; break;
            case '[': {
                // A bracketed part is skipped whole, so the d of [Red] does not count; [h]:mm is
                // still found by its mm. An unclosed bracket makes the code no date.
                const std::size_t close = code.find(']', i);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*':
                ++i;  // the next character is shown as it is
                break;
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S': return true;
            default: break;
        }
    }
    return false;
}

namespace {

// The sections of a format code between the semicolons outside quoted text; none when a section
// is not one quoted text alone.
std::optional<std::vector<std::string_view>> quoted_sections(std::string_view code) {
    std::vector<std::string_view> sections;
    // The bound includes code.size() so that an empty code, or one ending in a semicolon, enters
    // the loop once more and is refused for its missing section.
    for (std::size_t at = 0; at <= code.size();) {
        if (at == code.size() || code[at] != '"') return std::nullopt;
        const std::size_t close = code.find('"', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        sections.push_back(code.substr(at + 1, close - at - 1));
        at = close + 1;
        if (at == code.size()) return sections;
        if (code[at] != ';') return std::nullopt;
        ++at;
    }
    return std::nullopt;
}

}  // namespace

NumberShown number_shown_by_code(std::string_view code) {
    const auto sections = quoted_sections(code);
    // The sections are for positive, negative and zero values. "Yes";"Yes";"No" shows one word for
    // any non-zero number and another for zero, which is a truth value.
    if (sections && sections->size() == 3 && !(*sections)[0].empty() && (*sections)[0] == (*sections)[1] &&
        (*sections)[2] != (*sections)[0])
        return NumberShown::Truth;
    return is_date_format_code(code) ? NumberShown::Date : NumberShown::Number;
}

CellStyles CellStyles::of(const std::vector<std::uint64_t>& formats, const CustomFormats& custom) {
    CellStyles styles;
    for (const std::uint64_t format : formats) {
        const auto found = custom.find(format);
        // A code from the file wins over the built-in meaning of the same id.
        styles.shown.push_back(found != custom.end()            ? found->second
                               : is_builtin_date_format(format) ? NumberShown::Date
                                                                : NumberShown::Number);
    }
    return styles;
}

SpreadsheetCell CellStyles::number(std::uint64_t index, double value) const {
    // An index past the list is treated as a plain number and is no error.
    const NumberShown kind = index < shown.size() ? shown[index] : NumberShown::Number;
    if (kind == NumberShown::Date) return DateTimeCell{value};
    if (kind == NumberShown::Truth) return BooleanCell{value != 0.0};
    return FloatCell{value};
}

std::optional<CellErrorKind> binary_error_kind(std::uint8_t code) {
    switch (code) {
        case 0x00: return CellErrorKind::Null;
        case 0x07: return CellErrorKind::Div0;
        case 0x0F: return CellErrorKind::Value;
        case 0x17: return CellErrorKind::Ref;
        case 0x1D: return CellErrorKind::Name;
        case 0x24: return CellErrorKind::Num;
        case 0x2A: return CellErrorKind::NA;
        case 0x2B: return CellErrorKind::GettingData;
        default: return std::nullopt;
    }
}

// Takes capital letters followed by digits, with no dollar signs. Letters count in base 26 with A
// as 1: AB12 gives 1 * 26 + 2 = 28 and row 12, so the zero-based result is column 27, row 11.
std::optional<CellPosition> parse_cell_reference(std::string_view reference) {
    std::size_t i = 0;
    std::uint64_t column = 0;
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        column = column * 26 + static_cast<std::uint64_t>(reference[i] - 'A' + 1);
        // Checked at every letter, so the 64-bit sum cannot overflow on a long reference.
        if (column > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (i == 0 || i == reference.size()) return std::nullopt;
    std::uint64_t row = 0;
    for (; i < reference.size(); ++i) {
        if (reference[i] < '0' || reference[i] > '9') return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(reference[i] - '0');
        if (row > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    // Rows are numbered from 1; a zero would wrap around in the subtraction below.
    if (row == 0) return std::nullopt;
    return CellPosition{static_cast<std::uint32_t>(column - 1), static_cast<std::uint32_t>(row - 1)};
}

std::string decode_ooxml_escapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // An escape is seven characters, _xHHHH_, so _x000D_ becomes a carriage return.
        if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_') {
            int value = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const int digit = hex_digit(text[k]);
                hex = hex && digit >= 0;
                value = value * 16 + digit;
            }
            // A surrogate is no character by itself, so its escape stays as written. A bad digit
            // spoils the value, but then `hex` is false and it goes unused.
            if (hex && !(value >= 0xD800 && value <= 0xDFFF)) {
                append_utf8(out, static_cast<char32_t>(value));
                // Passes the closing underscore too, so decoded text is not decoded again:
                // _x005F_x000D_ gives the literal _x000D_.
                i += 7;
                continue;
            }
        }
        // Copies one byte and tries again from the next, where an escape may begin.
        out += text[i++];
    }
    return out;
}

}  // namespace velkora::compare::spreadsheet
