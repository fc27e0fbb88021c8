#pragma once
// The PDF lexer: turns the bytes of a file, a decoded object stream or a content stream into
// tokens, one at a time, from a cursor.
//
// It is lenient: numbers with stray characters, unknown escapes and stray "#" in names are read
// as careless writers meant them. What it cannot read at all is a PdfErrorKind::Syntax error with
// the byte offset of the fault; the cursor has then always moved past the offending bytes, so a
// caller that skips errors and reads on cannot loop forever.
//
// Pure functions over borrowed bytes; any number of cursors may read the same bytes at once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// Byte offsets in a text (a file, a stream): the first byte and the byte after the last.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The bytes of `text` that `range` names; the caller keeps the range within the text.
inline std::string_view bytes_in(std::string_view text, ByteRange range) {
    return text.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start));
}

// The reading position shared by the lexer, the parsers and the content tokenizer. `data` is
// borrowed and must outlive the cursor.
struct PdfCursor {
    std::string_view data;
    // Offset of the next byte to read, from the start of `data`.
    std::uint64_t position = 0;
    // Arrays and dictionaries the parser has open at this point; the lexer never touches it.
    std::uint64_t depth = 0;
    // Tokens the content tokenizer skipped as unreadable so far; the lexer never touches it.
    std::uint64_t skipped = 0;

    explicit PdfCursor(std::string_view bytes, std::uint64_t start = 0) : data(bytes), position(start) {}

    bool at_end() const { return position >= data.size(); }
    std::string_view rest() const {
        return at_end() ? std::string_view{} : data.substr(static_cast<std::size_t>(position));
    }
};

enum class TokenKind : std::uint8_t {
    Integer,
    Real,
    String,      // literal or hexadecimal string, decoded
    Name,        // without the slash, "#xx" escapes decoded, raw bytes
    ArrayOpen,   // [
    ArrayClose,  // ]
    DictOpen,    // <<
    DictClose,   // >>
    BraceOpen,   // {
    BraceClose,  // }
    Keyword,     // any other run of regular bytes, as UTF-8 text (invalid bytes replaced)
    Eof,         // end of data
};

struct PdfToken {
    TokenKind kind = TokenKind::Eof;
    std::int64_t integer = 0;  // Integer
    double real = 0.0;         // Real
    std::string bytes;         // String and Name bytes; Keyword text

    static PdfToken make(TokenKind kind) { return PdfToken{kind, 0, 0.0, {}}; }
    static PdfToken make_integer(std::int64_t value) { return PdfToken{TokenKind::Integer, value, 0.0, {}}; }
    static PdfToken make_real(double value) { return PdfToken{TokenKind::Real, 0, value, {}}; }
    static PdfToken make_bytes(TokenKind kind, std::string bytes) { return PdfToken{kind, 0, 0.0, std::move(bytes)}; }

    bool is_keyword(std::string_view word) const { return kind == TokenKind::Keyword && bytes == word; }

    friend bool operator==(const PdfToken&, const PdfToken&) = default;
};

// Byte classes.
bool is_pdf_whitespace(unsigned char byte);  // NUL, HT, LF, FF, CR, SP
bool is_pdf_delimiter(unsigned char byte);   // ( ) < > [ ] { } / %

// Skips whitespace and comments ("%" up to, not including, the next LF or CR).
void skip_whitespace_and_comments(PdfCursor& cursor);

// Skips whitespace and comments, reads one token and leaves the cursor on the byte after it. A
// number, name or keyword ends before the delimiter or whitespace that follows it. At the end of
// the data: Eof, again on every later call. Errors: PdfErrorKind::Syntax.
std::expected<PdfToken, PdfError> next_token(PdfCursor& cursor);

// The form in which messages print a token: Integer(12), Real(0.5), Keyword("xref"),
// String([104, 105]), DictClose, Eof.
std::string token_debug_form(const PdfToken& token);

// What a token is, in Russian words for the messages a user reads ("целое число", "строка",
// "начало словаря", ...): never its bytes, which in a damaged file may be anything.
std::string_view token_kind_words(const PdfToken& token);

}  // namespace velkora::pdf
