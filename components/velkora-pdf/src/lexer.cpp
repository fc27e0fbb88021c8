/*
 * Splits PDF bytes into tokens, one for each call of next_token, which starts at the cursor's
 * position and leaves it behind what was read. Whitespace and comments are skipped, then the first
 * byte picks a reader; a table of byte classes decides where names, numbers and keywords end. The
 * cursor also moves forward on a syntax error, so a caller that carries on does not meet the same
 * byte forever. The functions at the end turn a token into text, either with its value or as a
 * Russian phrase for its kind.
 */
#include "velkora-pdf/lexer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

namespace {

// kRegular must stay 0: make_byte_classes starts from a zeroed table and marks only the other two
// classes, so unlisted bytes, including those from 0x80 up, are regular.
enum ByteClass : std::uint8_t { kRegular, kWhitespace, kDelimiter };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char b : {0, 9, 10, 12, 13, 32}) classes[b] = kWhitespace;
    for (unsigned char b : std::string_view("()<>[]{}/%")) classes[b] = kDelimiter;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// The cast matters where char is signed: byte 0xE9 would otherwise become a negative index into
// kByteClass.
inline unsigned char byte_at(std::string_view data, std::size_t i) { return static_cast<unsigned char>(data[i]); }

inline bool is_regular(unsigned char b) { return kByteClass[b] == kRegular; }
inline bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// Value of a hexadecimal digit, or -1.
inline int hex_value(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// End of the run of regular bytes that starts at `from`.
std::size_t regular_run_end(std::string_view data, std::size_t from) {
    while (from < data.size() && is_regular(byte_at(data, from))) ++from;
    // Equals `from` when no regular byte stands there, which is how a bare "/" comes to have an
    // empty name.
    return from;
}

bool is_ascii(std::string_view text) {
    for (unsigned char b : text)
        if (b >= 0x80) return false;
    return true;
}

// ASCII is already valid UTF-8, so the conversion is needed only when a higher byte occurs.
std::string text_of(std::string_view bytes) { return is_ascii(bytes) ? std::string(bytes) : to_utf8_lossy(bytes); }

std::unexpected<PdfError> syntax_error(std::uint64_t offset, std::string text) {
    return std::unexpected(PdfError::syntax(offset, std::move(text)));
}

// After "(" at `start`: the decoded bytes of a literal string up to its balancing ")".
std::expected<PdfToken, PdfError> read_literal_string(PdfCursor& cursor, std::size_t start) {
    const std::string_view data = cursor.data;
    std::size_t i = start + 1;
    std::string out;
    // Counts the opening parenthesis already passed. Inner balanced pairs are kept as content, so
    // "(a(b)c)" gives a(b)c, and only the parenthesis that brings the count to 0 ends the string.
    int nesting = 1;
    while (i < data.size()) {
        const unsigned char b = byte_at(data, i++);
        if (b == ')') {
            if (--nesting == 0) {
                cursor.position = i;
                return PdfToken::make_bytes(TokenKind::String, std::move(out));
            }
            out.push_back(')');
        } else if (b == '(') {
            ++nesting;
            out.push_back('(');
        } else if (b != '\\') {
            // Line ends without a backslash land here too and are copied byte for byte.
            out.push_back(static_cast<char>(b));
        } else {
            // A backslash as the very last byte has nothing to escape; leaving the loop reports
            // the string as unclosed.
            if (i >= data.size()) break;
            const unsigned char e = byte_at(data, i++);
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case '\n': break;  // line continuation
                // An escaped CR LF pair is one line end, so the LF is dropped along with the CR.
                case '\r':
                    if (i < data.size() && byte_at(data, i) == '\n') ++i;
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        // Takes one to three octal digits and stops early at another byte: \053
                        // gives 43, a plus sign, and \5x gives byte 5 followed by x.
                        unsigned value = e - '0';
                        for (int k = 0; k < 2 && i < data.size(); ++k) {
                            const unsigned char d = byte_at(data, i);
                            if (d < '0' || d > '7') break;
                            value = value * 8 + (d - '0');
                            ++i;
                        }
                        // Three digits can exceed a byte; only the low eight bits are kept, so
                        // \777 (511) becomes 255.
                        out.push_back(static_cast<char>(value & 0xFF));
                    } else {
                        out.push_back(static_cast<char>(e));  // includes ( ) and the backslash
                    }
            }
        }
    }
    // The search for the closing parenthesis has used up the rest of the data, so the next call
    // returns Eof.
    cursor.position = data.size();
    return syntax_error(start + 1, "строка не закрыта");
}

// After "<" at `start`: pairs of hexadecimal digits up to ">", whitespace ignored anywhere.
std::expected<PdfToken, PdfError> read_hex_string(PdfCursor& cursor, std::size_t start) {
    const std::string_view data = cursor.data;
    std::size_t i = start + 1;
    std::string out;
    // The first digit of an unfinished pair, or -1 between pairs.
    int high = -1;
    while (i < data.size()) {
        const unsigned char b = byte_at(data, i++);
        if (b == '>') {
            // An odd last digit is paired with 0: <414> gives the bytes 0x41 and 0x40.
            if (high >= 0) out.push_back(static_cast<char>(high << 4));
            cursor.position = i;
            return PdfToken::make_bytes(TokenKind::String, std::move(out));
        }
        if (kByteClass[b] == kWhitespace) continue;
        const int v = hex_value(b);
        if (v < 0) {
            // The cursor stops right behind the bad byte, not behind the closing ">", so what
            // remains of the string is read as ordinary tokens by later calls.
            cursor.position = i;
            return syntax_error(start + 1, "недопустимый символ в hex-строке");
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    cursor.position = data.size();
    return syntax_error(start + 1, "hex-строка не закрыта");
}

// After "/" at `start`: the name's bytes with "#xx" escapes decoded.
PdfToken read_name(PdfCursor& cursor, std::size_t start) {
    const std::string_view data = cursor.data;
    const std::size_t end = regular_run_end(data, start + 1);
    std::string out;
    out.reserve(end - start - 1);
    for (std::size_t i = start + 1; i < end; ++i) {
        const unsigned char b = byte_at(data, i);
        // Both digits must lie inside the name. "A#42" gives AB, while a "#" with fewer than two
        // characters after it, or with ones that are not hexadecimal, is kept as a plain
        // character.
        if (b == '#' && i + 2 < end) {
            const int hi = hex_value(byte_at(data, i + 1));
            const int lo = hex_value(byte_at(data, i + 2));
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>((hi << 4) | lo));
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<char>(b));
    }
    cursor.position = end;
    return PdfToken::make_bytes(TokenKind::Name, std::move(out));
}

// A signed decimal integer with nothing else in it, when it fits 64 bits.
std::optional<std::int64_t> exact_integer(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // This also returns for empty text, which the call of text.front() below depends on.
    if (digits.empty()) return std::nullopt;
    // Checking the digits after one sign refuses forms such as "+-5" or "12abc", which read_number
    // then passes to lenient_real.
    for (unsigned char b : digits)
        if (!is_digit(b)) return std::nullopt;
    // from_chars takes a minus sign but not a plus sign.
    const std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    // A value outside 64 bits, such as 9223372036854775808, gives none, and the caller reads it as
    // a real instead.
    if (ec != std::errc{} || ptr != parsed.data() + parsed.size()) return std::nullopt;
    return value;
}

// The lenient reading of a number: digits and the first point are kept, a minus before the first
// digit makes it negative, plus signs and later points and minus signs are ignored, any other
// byte ends it. None when no digit was found.
std::optional<double> lenient_real(std::string_view text) {
    // Collects a form that from_chars can parse. For "--12.5.3" it becomes 12.53 with `negative`
    // set, so the result is -12.53.
    std::string cleaned;
    bool negative = false, seen_digit = false, seen_point = false;
    // Remembered for the overflow case below, where from_chars reports the same error for values
    // too large and too small.
    bool nonzero_before_point = false;
    for (unsigned char b : text) {
        if (is_digit(b)) {
            cleaned.push_back(static_cast<char>(b));
            seen_digit = true;
            if (!seen_point && b != '0') nonzero_before_point = true;
        } else if (b == '+') {
            continue;
        } else if (b == '-') {
            if (!seen_digit) negative = true;
        } else if (b == '.') {
            if (!seen_point) cleaned.push_back('.');
            seen_point = true;
        } else {
            break;
        }
    }
    if (!seen_digit) return std::nullopt;
    // At least one digit was seen, so `cleaned` is not empty here. ".5" becomes 0.5 and "5."
    // becomes 5.0.
    if (cleaned.front() == '.') cleaned.insert(cleaned.begin(), '0');
    if (cleaned.back() == '.') cleaned.push_back('0');
    double value = 0.0;
    const auto result = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Without an exponent only a huge integer part overflows; anything else is a tiny
        // fraction that rounds to zero.
        value = nonzero_before_point ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

// Takes the whole run of regular bytes, even when only its beginning is a number: "12abc" gives
// the real 12 and "abc" is consumed with it. A run without digits, such as "+", is an error, with
// the cursor already behind it.
std::expected<PdfToken, PdfError> read_number(PdfCursor& cursor, std::size_t start) {
    const std::size_t end = regular_run_end(cursor.data, start);
    const std::string_view text = cursor.data.substr(start, end - start);
    cursor.position = end;
    // A point makes the token a real even when the value is whole, so "5." is not an integer.
    // Without a point, a run that exact_integer refuses can still become a real.
    if (text.find('.') == std::string_view::npos) {
        if (auto value = exact_integer(text)) return PdfToken::make_integer(*value);
    }
    if (auto value = lenient_real(text)) return PdfToken::make_real(*value);
    return syntax_error(start, fmt::format("не число: «{}»", text_of(text)));
}

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char b : text) {
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", b);
                } else {
                    out.push_back(static_cast<char>(b));
                }
        }
    }
    out.push_back('"');
}

std::string real_debug_form(double value) {
    // NaN and the infinities are handled first, because their to_chars text could otherwise be
    // given the ".0" meant for whole numbers.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    // to_chars writes the shortest text that reads back as the same value, so 2 comes out as "2"
    // and needs the suffix to look like a real; 1e+30 has an exponent and stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

bool is_pdf_whitespace(unsigned char byte) { return kByteClass[byte] == kWhitespace; }
bool is_pdf_delimiter(unsigned char byte) { return kByteClass[byte] == kDelimiter; }

// Stops at the first byte that belongs to a token, or at the end of the data. A comment ends
// before its line end, which the next round takes as whitespace, so runs of comments and blank
// lines go in one call.
void skip_whitespace_and_comments(PdfCursor& cursor) {
    const std::string_view data = cursor.data;
    std::size_t i = static_cast<std::size_t>(cursor.position);
    while (i < data.size()) {
        const unsigned char b = byte_at(data, i);
        if (kByteClass[b] == kWhitespace) {
            ++i;
        } else if (b == '%') {
            while (i < data.size() && byte_at(data, i) != '\n' && byte_at(data, i) != '\r') ++i;
        } else {
            break;
        }
    }
    cursor.position = i;
}

std::expected<PdfToken, PdfError> next_token(PdfCursor& cursor) {
    skip_whitespace_and_comments(cursor);
    if (cursor.at_end()) return PdfToken::make(TokenKind::Eof);
    const std::string_view data = cursor.data;
    const auto start = static_cast<std::size_t>(cursor.position);
    const unsigned char b = byte_at(data, start);
    // Tells "<<" and ">>" from their single forms. The bounds check lets a lone "<" as the last
    // byte go on to read_hex_string, which reports it as unclosed.
    const bool doubled = start + 1 < data.size() && byte_at(data, start + 1) == b;
    switch (b) {
        case '(': return read_literal_string(cursor, start);
        case ')': cursor.position = start + 1; return syntax_error(start, "неожиданный символ ')'");
        case '<':
            if (doubled) {
                cursor.position = start + 2;
                return PdfToken::make(TokenKind::DictOpen);
            }
            return read_hex_string(cursor, start);
        case '>':
            if (doubled) {
                cursor.position = start + 2;
                return PdfToken::make(TokenKind::DictClose);
            }
            // Stepping over the stray byte lets the next call make progress.
            cursor.position = start + 1;
            return syntax_error(start, "неожиданный символ '>'");
        case '[': cursor.position = start + 1; return PdfToken::make(TokenKind::ArrayOpen);
        case ']': cursor.position = start + 1; return PdfToken::make(TokenKind::ArrayClose);
        case '{': cursor.position = start + 1; return PdfToken::make(TokenKind::BraceOpen);
        case '}': cursor.position = start + 1; return PdfToken::make(TokenKind::BraceClose);
        case '/': return read_name(cursor, start);
        default: break;
    }
    if (b == '+' || b == '-' || b == '.' || is_digit(b)) return read_number(cursor, start);
    // The delimiters have been dealt with by now, "%" by the skipping above and the others by the
    // switch, so the byte at `start` is regular and the keyword has at least one byte.
    const std::size_t end = regular_run_end(data, start);
    cursor.position = end;
    return PdfToken::make_bytes(TokenKind::Keyword, text_of(data.substr(start, end - start)));
}

std::string token_debug_form(const PdfToken& token) {
    switch (token.kind) {
        case TokenKind::Integer: return fmt::format("Integer({})", token.integer);
        case TokenKind::Real: return fmt::format("Real({})", real_debug_form(token.real));
        case TokenKind::String: {
            std::string out = "String([";
            // Strings may hold arbitrary binary data, so they are shown as decimal byte values: AB
            // gives String([65, 66]).
            for (std::size_t i = 0; i < token.bytes.size(); ++i) {
                if (i > 0) out += ", ";
                out += fmt::format("{}", static_cast<unsigned char>(token.bytes[i]));
            }
            return out + "])";
        }
        case TokenKind::Name: {
            std::string out = "Name(";
            // A name keeps its raw bytes after "#xx" decoding and must be converted here, whereas
            // next_token has already turned a keyword into text.
            append_quoted(out, to_utf8_lossy(token.bytes));
            return out + ")";
        }
        case TokenKind::Keyword: {
            std::string out = "Keyword(";
            append_quoted(out, token.bytes);
            return out + ")";
        }
        case TokenKind::ArrayOpen: return "ArrayOpen";
        case TokenKind::ArrayClose: return "ArrayClose";
        case TokenKind::DictOpen: return "DictOpen";
        case TokenKind::DictClose: return "DictClose";
        case TokenKind::BraceOpen: return "BraceOpen";
        case TokenKind::BraceClose: return "BraceClose";
        case TokenKind::Eof: return "Eof";
    }
    // Reached only if `kind` holds a value outside the cases above.
    return "Eof";
}

std::string_view token_kind_words(const PdfToken& token) {
    switch (token.kind) {
        case TokenKind::Integer: return "целое число";
        case TokenKind::Real: return "дробное число";
        case TokenKind::String: return "строка";
        case TokenKind::Name: return "имя";
        case TokenKind::Keyword: return "слово";
        case TokenKind::ArrayOpen: return "начало массива";
        case TokenKind::ArrayClose: return "конец массива";
        case TokenKind::DictOpen: return "начало словаря";
        case TokenKind::DictClose: return "конец словаря";
        // Both braces share one phrase, so this text cannot tell which of the two was met;
        // token_debug_form can.
        case TokenKind::BraceOpen:
        case TokenKind::BraceClose: return "фигурная скобка";
        case TokenKind::Eof: return "конец файла";
    }
    return "конец файла";
}

}  // namespace velkora::pdf
