/*
 * Feeds short PDF snippets to next_token and compares the tokens, errors and cursor positions that
 * come back with values written by hand. The one-line builders make the expected tokens; tokens_of
 * reads an input through to Eof, and single_token narrows that to inputs holding one token. State
 * lives in the PdfCursor, which next_token advances, so the tests about errors and repeated Eof
 * drive a cursor themselves and depend on the order of their calls.
 */
#include "velkora-pdf/lexer.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

PdfToken integer(std::int64_t v) { return PdfToken::make_integer(v); }
PdfToken real(double v) { return PdfToken::make_real(v); }
PdfToken string(std::string_view bytes) { return PdfToken::make_bytes(TokenKind::String, std::string(bytes)); }
PdfToken name(std::string_view bytes) { return PdfToken::make_bytes(TokenKind::Name, std::string(bytes)); }
PdfToken keyword(std::string_view text) { return PdfToken::make_bytes(TokenKind::Keyword, std::string(text)); }
PdfToken token(TokenKind kind) { return PdfToken::make(kind); }

// Every token of `input` up to and including Eof; stops at the first error.
std::vector<PdfToken> tokens_of(std::string_view input) {
    PdfCursor cursor(input);
    std::vector<PdfToken> tokens;
    while (true) {
        auto t = next_token(cursor);
        // The message is evaluated only when the expectation fails, so t.error() is not read from
        // a result that holds a token.
        EXPECT_TRUE(t.has_value()) << input << ": " << pdf_error_to_string(t.error());
        // EXPECT_TRUE does not leave the function, so without this return the next line would
        // dereference a failed result.
        if (!t) return tokens;
        tokens.push_back(*t);
        // Eof is stored before the return, so expected lists end with it. This is also the normal
        // way out of the loop, since next_token goes on giving Eof at the end of input.
        if (t->kind == TokenKind::Eof) return tokens;
    }
}

PdfToken single_token(std::string_view input) {
    auto tokens = tokens_of(input);
    // Two tokens are the wanted one and Eof. If the first read failed the list is empty, and an
    // Eof token is returned instead of calling front() on an empty vector.
    EXPECT_EQ(tokens.size(), 2u) << input;
    return tokens.empty() ? token(TokenKind::Eof) : tokens.front();
}

TEST(Lexer, TokenSequences) {
    const PdfToken eof = token(TokenKind::Eof);
    // The lexer does not join tokens into larger objects: "12 0 R" stays two integers and a
    // keyword. A lone CR ends a comment. In keywords, bytes that are not UTF-8 turn into U+FFFD,
    // one for each of the two bytes in the last case.
    const std::pair<std::string_view, std::vector<PdfToken>> cases[] = {
        {"", {eof}},
        {"  \t\r\n", {eof}},
        {"% a comment at the very end", {eof}},
        {"1 % comment\r2", {integer(1), integer(2), eof}},
        {"<<>>[]{}",
         {token(TokenKind::DictOpen), token(TokenKind::DictClose), token(TokenKind::ArrayOpen),
          token(TokenKind::ArrayClose), token(TokenKind::BraceOpen), token(TokenKind::BraceClose), eof}},
        {"/Type/Page", {name("Type"), name("Page"), eof}},
        {"12 0 R", {integer(12), integer(0), keyword("R"), eof}},
        {"BT/F1 12 Tf", {keyword("BT"), name("F1"), integer(12), keyword("Tf"), eof}},
        {"(a)(b)", {string("a"), string("b"), eof}},
        {"true%x\nfalse", {keyword("true"), keyword("false"), eof}},
        {"obj<</A 1>>",
         {keyword("obj"), token(TokenKind::DictOpen), name("A"), integer(1), token(TokenKind::DictClose), eof}},
        {"\x80\xFF", {keyword("\xEF\xBF\xBD\xEF\xBF\xBD"), eof}},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(tokens_of(input), expected) << input;
}

TEST(Lexer, EofRepeats) {
    PdfCursor cursor("x");
    ASSERT_TRUE(next_token(cursor).has_value());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_token(cursor)->kind, TokenKind::Eof);
}

TEST(Lexer, LiteralStrings) {
    // An octal escape takes at most three digits, so \1012 is \101 (65, "A") followed by a plain
    // "2". \777 is 511, of which the low eight bits, 0xFF, are kept. Before a character with no
    // escape meaning, such as q or 8, only the backslash is dropped. The NUL result needs an
    // explicit length, because a view built from a C string would end at it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(a(b)c)", "a(b)c"},
        {"(a\\)b)", "a)b"},
        {"(\\101\\1012)", "AA2"},
        {"(\\777)", "\xFF"},
        {"(\\0)", std::string_view("\0", 1)},
        {"(\\8)", "8"},
        {"(\\q\\\\)", "q\\"},
        {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
        {"(a\r\nb)", "a\r\nb"},  // line ends are kept as written
        {"(a\\\r\nb)", "ab"},    // backslash CR LF: a line continuation
        {"(a\\\nb)", "ab"},
        {"(a\\\rb)", "ab"},
        {"()", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(single_token(input), string(expected)) << input;
}

TEST(Lexer, HexStrings) {
    // White space between digits is skipped. An odd last digit is completed with 0, so <414> reads
    // as 41 40.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<48 65 6C6C 6F>", "Hello"}, {"<414>", "\x41\x40"}, {"<4\n1>", "A"}, {"<>", ""}, {"<aBcD>", "\xAB\xCD"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(single_token(input), string(expected)) << input;
}

TEST(Lexer, Names) {
    // An escape needs two hex digits after the #; otherwise the # and what follows stay as
    // written. An escaped slash (#2F) becomes part of the name instead of starting a new one, and
    // a slash with nothing after it is a valid empty name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/A#42", "AB"},    {"/A#4", "A#4"},  {"/A#zz", "A#zz"},
        {"/A#2F", "A/"},    {"/#E9", "\xE9"},  // raw bytes are kept, not made text
        {"/F#e9", "F\xE9"}, {"/", ""},        {"/ ", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(single_token(input), name(expected)) << input;
    // An escaped NUL neither ends nor shortens the name; the length 3 keeps it in the expected
    // value too.
    EXPECT_EQ(tokens_of("/A#00B/C"),
              (std::vector<PdfToken>{name(std::string_view("A\0B", 3)), name("C"), token(TokenKind::Eof)}));
}

TEST(Lexer, Numbers) {
    // Integers cover the whole int64 range, and one past the maximum becomes a real. Malformed
    // numbers are repaired and come back as reals even when whole: a second point or an inner
    // minus is skipped (1.2.3 gives 1.23, 1-2 gives 12.0). Letters end the value but are consumed
    // with it, so 12abc is a single token and 1e5 is 1.0, with no exponent.
    const std::pair<std::string_view, PdfToken> cases[] = {
        {"12", integer(12)},
        {"+7", integer(7)},
        {"007", integer(7)},
        {"-0", integer(0)},
        {"-12", integer(-12)},
        {"9223372036854775807", integer(9223372036854775807)},
        {"-9223372036854775808", integer(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775808", real(9223372036854775808.0)},
        {"12345678901234567890", real(12345678901234567890.0)},
        {"1.5", real(1.5)},
        {"-.5", real(-0.5)},
        {"5.", real(5.0)},
        {".5", real(0.5)},
        {"1.2.3", real(1.23)},
        {"--4", real(-4.0)},
        {"1-2", real(12.0)},
        {"12abc", real(12.0)},
        {"1e5", real(1.0)},
        {"+-3", real(-3.0)},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(single_token(input), expected) << input;

    // Beyond the range of a double: an infinite real.
    const std::string huge(400, '9');
    const PdfToken t = single_token(huge + ".0");
    EXPECT_EQ(t.kind, TokenKind::Real);
    EXPECT_TRUE(std::isinf(t.real));
    // The opposite extreme, 1e-401, is too small for a double and reads as zero without an error.
    EXPECT_EQ(single_token("0." + std::string(400, '0') + "1"), real(0.0));
}

struct ErrorCase {
    std::string_view input;
    // Zero-based byte offset that the error reports, which need not be where reading stopped.
    std::uint64_t offset;
    std::string_view message;
    // Where the cursor must stand after the failure, and so where the next read begins.
    std::uint64_t cursor_after;
};

TEST(Lexer, ErrorsReportTheirOffsetAndMoveOn) {
    // Errors inside a string point at the byte after its opening bracket, not at the bad spot. In
    // "  <4G>" the bracket is byte 2, so the offset is 3, while the cursor stops at 5, just past
    // the G. An unclosed string uses up the rest of the input.
    const ErrorCase cases[] = {
        {"  )", 2, "неожиданный символ ')'", 3},
        {" > 1", 1, "неожиданный символ '>'", 2},
        {"(abc", 1, "строка не закрыта", 4},
        {"(abc\\", 1, "строка не закрыта", 5},
        {"  <4G>", 3, "недопустимый символ в hex-строке", 5},
        {"<41", 1, "hex-строка не закрыта", 3},
        {"+", 0, "не число: «+»", 1},
        {"-", 0, "не число: «-»", 1},
        {" .", 1, "не число: «.»", 2},
        {"-x", 0, "не число: «-x»", 2},
    };
    for (const auto& c : cases) {
        PdfCursor cursor(c.input);
        auto t = next_token(cursor);
        // An ASSERT, because the next line reads the error, which exists only if the read failed.
        ASSERT_FALSE(t.has_value()) << c.input;
        EXPECT_EQ(t.error(), PdfError::syntax(c.offset, std::string(c.message))) << c.input;
        EXPECT_EQ(cursor.position, c.cursor_after) << c.input;
    }
}

TEST(Lexer, ReadingGoesOnAfterAnError) {
    // The first > is followed by a blank, so it is an error by itself; the final pair must still
    // be read as one DictClose.
    PdfCursor cursor("> 1 >>");
    EXPECT_FALSE(next_token(cursor).has_value());
    EXPECT_EQ(*next_token(cursor), integer(1));
    EXPECT_EQ(next_token(cursor)->kind, TokenKind::DictClose);
}

TEST(Lexer, TokenDebugForm) {
    // A whole real keeps its ".0", which sets it apart from an integer in failure messages.
    // Strings print as decimal byte values, while keywords and names are quoted, with quotes and
    // backslashes escaped in the keyword case.
    const std::pair<PdfToken, std::string_view> cases[] = {
        {integer(12), "Integer(12)"},
        {real(0.5), "Real(0.5)"},
        {real(3.0), "Real(3.0)"},
        {real(-12.0), "Real(-12.0)"},
        {string("hi"), "String([104, 105])"},
        {string(""), "String([])"},
        {keyword("xref"), "Keyword(\"xref\")"},
        {keyword("a\"b\\"), "Keyword(\"a\\\"b\\\\\")"},
        {name("F1"), "Name(\"F1\")"},
        {token(TokenKind::DictClose), "DictClose"},
        {token(TokenKind::Eof), "Eof"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(token_debug_form(t), text);
}

}  // namespace
}  // namespace velkora::pdf
