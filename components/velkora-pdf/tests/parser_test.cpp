/*
 * Runs the PDF parser over short literal texts and compares the value or the exact error, and in
 * many cases also where the cursor stops. A PdfCursor carries the position and the nesting depth
 * from one call to the next, so a wrong value left in it would spoil whatever is read afterwards.
 * The tests go from single objects to keywords, then to indirect objects and the bodies of their
 * streams. Error messages are compared word for word, in Russian, so rewording one in the parser
 * means changing it here.
 */
#include "velkora-pdf/parser.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

PdfObject integer(std::int64_t v) { return PdfObject::make_integer(v); }
PdfObject ref(std::uint32_t n, std::uint16_t g) { return PdfObject::make_reference({n, g}); }
PdfObject str(std::string s) { return PdfObject::make_string(std::move(s)); }
PdfObject name(std::string s) { return PdfObject::make_name(std::move(s)); }
PdfObject array(PdfArray items) { return PdfObject::make_array(std::move(items)); }

// Hides the cursor for tests that need just the value or the error; text left over after the
// object goes unnoticed.
std::expected<PdfObject, PdfError> parse(std::string_view text) {
    PdfCursor cursor(text);
    return parse_next_object(cursor);
}

// After an integer the parser has to look two tokens ahead, and when they do not complete a
// reference the cursor must return to the end of the first integer. In "1 0 obj" it stops at 1, so
// the 0 can still be read. A generation over 65535 is clamped to it, while an object number keeps
// its low 32 bits: 4294967301 is 2^32 + 5 and becomes 5.
TEST(ParseObject, ReferencesNeedTwoNonNegativeIntegersAndR) {
    struct Case {
        std::string_view text;
        PdfObject value;
        std::uint64_t cursor_after;
    } cases[] = {
        {"1 0 R", ref(1, 0), 5},         {"1 0 obj", integer(1), 1},
        {"-1 0 R", integer(-1), 2},      {"1 -0 R", ref(1, 0), 6},
        {"4 70000 R", ref(4, 65535), 9}, {"4294967301 0 R", ref(5, 0), 14},  // low 32 bits of the number
        {"1 2", integer(1), 1},          {"1 2 )", integer(1), 1},  // a lexical error while looking ahead is dropped
        {"1 2.0 R", integer(1), 1},
    };
    for (const auto& c : cases) {
        PdfCursor cursor(c.text);
        auto value = parse_next_object(cursor);
        ASSERT_OK(value);
        EXPECT_EQ(*value, c.value) << c.text;
        EXPECT_EQ(cursor.position, c.cursor_after) << c.text;
    }
}

TEST(ParseObject, ArraysDropBrokenElements) {
    // An unknown word, a stray ">>" or a brace is dropped alone and its neighbours stay, so "{1}"
    // still gives 1. A dictionary with a broken value is lost whole. A null is a real element and
    // keeps its place.
    const std::pair<std::string_view, PdfObject> cases[] = {
        {"[1 foo 2 (x) ]", array({integer(1), integer(2), str("x")})},
        {"[1 >> 2]", array({integer(1), integer(2)})},
        {"[{1} true null]", array({integer(1), PdfObject::make_boolean(true), PdfObject{}})},
        {"[<< /A foo >> 3]", array({integer(3)})},
        {"[1 0 R 2]", array({ref(1, 0), integer(2)})},
        {"[[]]", array({array({})})},
    };
    for (const auto& [text, expected] : cases) {
        auto value = parse(text);
        ASSERT_OK(value);
        EXPECT_EQ(*value, expected) << text;
    }
}

TEST(ParseObject, DictionariesKeepTheLastValueAndSkipStrayKeys) {
    PdfDictionary expected;
    expected.insert("A", integer(2));
    expected.insert("B", integer(3));
    auto value = parse("<< /B 1 /A 2 /B 3 >>");
    ASSERT_OK(value);
    EXPECT_EQ(*value, PdfObject::make_dictionary(expected));

    expected = {};
    expected.insert("A", integer(1));
    expected.insert("B", name("Name"));
    // Where a key is expected, anything but a name is skipped one token at a time. The "["
    // therefore opens no array, which would otherwise swallow /B and its value.
    value = parse("<< 5 /A 1 (s) [ /B /Name >>");
    ASSERT_OK(value);
    EXPECT_EQ(*value, PdfObject::make_dictionary(expected));
}

TEST(ParseObject, Errors) {
    // Offsets for unexpected tokens point just behind the token: "foo" ends at 9. An open string
    // is reported just behind its parenthesis, at 4. endobj and stream end an open array or
    // dictionary with an error instead of being dropped like other words, so an unclosed object
    // does not run on into the next one.
    const std::pair<std::string_view, PdfError> cases[] = {
        {"<< /A foo >>", PdfError::syntax(9, "неожиданное слово")},
        {"<< /A >>", PdfError::syntax(8, "неожиданная лексема: конец словаря")},
        {"<< /A 1", PdfError::syntax(7, "словарь не закрыт")},
        {"<< /A 1 endobj", PdfError::syntax(14, "словарь не закрыт")},
        {"<< /A 1 stream", PdfError::syntax(14, "словарь не закрыт")},
        {"[1 2", PdfError::syntax(4, "массив не закрыт")},
        {"[1 endobj", PdfError::syntax(9, "массив не закрыт")},
        {"[1 (abc", PdfError::syntax(4, "строка не закрыта")},  // lexical errors are not dropped
        {"", PdfError::syntax(0, "неожиданный конец файла")},
        {" ]", PdfError::syntax(2, "неожиданная лексема: конец массива")},
        {"obj", PdfError::syntax(3, "неожиданное слово")},
    };
    for (const auto& [text, error] : cases) {
        auto value = parse(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error(), error) << text << ": " << pdf_error_to_string(value.error());
    }
}

TEST(ParseObject, NestingIsBoundedAndTheDepthRestored) {
    for (std::string_view open : {"[", "<</K "}) {
        // Both sides of the limit are tried: 256 containers pass and 257 fail. The integer in the
        // middle does not count as a level. The error also has to get out through the arrays,
        // which drop other broken elements.
        for (int levels : {256, 257}) {
            std::string text;
            for (int i = 0; i < levels; ++i) text += open;
            text += "1";
            for (int i = 0; i < levels; ++i) text += open == "[" ? "]" : ">>";
            PdfCursor cursor(text);
            auto value = parse_next_object(cursor);
            EXPECT_EQ(value.has_value(), levels == 256) << open << levels;
            if (!value) {
                EXPECT_EQ(value.error().text(), "слишком глубокая вложенность");
            }
            // Depth must be back at zero after failure as well as success, or later objects read
            // with this cursor would have fewer levels left.
            EXPECT_EQ(cursor.depth, 0u);
        }
    }
    // Far deeper input fails the same way, without exhausting the stack.
    const std::string deep(1'000'000, '[');
    PdfCursor cursor(deep);
    EXPECT_FALSE(parse_next_object(cursor).has_value());
    EXPECT_EQ(cursor.depth, 0u);
}

TEST(ExpectKeyword, NamesWhatWasFoundAtThePositionBeforeTheCall) {
    PdfCursor cursor("1 0 xref");
    cursor.position = 3;
    EXPECT_TRUE(expect_keyword(cursor, "xref").has_value());
    PdfCursor other("  /obj");
    // The name /obj is not the keyword obj. The error offset is 0, before the blanks, unlike the
    // errors of parse_next_object, which point behind the token.
    auto result = expect_keyword(other, "obj");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PdfError::syntax(0, "ожидалось «obj», найдено: имя"));
}

// Without a resolver an indirect /Length stays unknown, and the end of the stream has to be
// searched for.
std::expected<IndirectObject, PdfError> indirect(std::string_view text, LengthResolver lengths = {}) {
    PdfCursor cursor(text);
    return parse_indirect_object(cursor, lengths);
}

TEST(ParseIndirectObject, ObjectsAndTheirEnds) {
    // An object with nothing between obj and endobj is null, not an error. A missing endobj is
    // accepted too, as the next case shows.
    auto empty = indirect("3 0 obj endobj");
    ASSERT_OK(empty);
    EXPECT_EQ(empty->id, (ObjectId{3, 0}));
    EXPECT_TRUE(empty->object.is_null());

    auto unterminated = indirect("5 0 obj 42");
    ASSERT_OK(unterminated);
    EXPECT_EQ(unterminated->object, integer(42));

    auto clamped = indirect("7 70000 obj (x) endobj");
    ASSERT_OK(clamped);
    EXPECT_EQ(clamped->id, (ObjectId{7, 65535}));

    PdfCursor cursor("1 0 obj [1] endobj 2 0 obj");
    ASSERT_OK(parse_indirect_object(cursor, {}));
    EXPECT_EQ(cursor.position, 18u);  // after "endobj"
}

TEST(ParseIndirectObject, HeaderErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" x 0 obj 1", "ожидался номер объекта, найдено: слово"},
        {" -1 0 obj 1", "ожидался номер объекта, найдено: целое число"},
        {" 1 /G obj 1", "ожидалось поколение объекта, найдено: имя"},
        {" 1 0 1", "ожидалось «obj», найдено: целое число"},
    };
    for (const auto& [text, message] : cases) {
        auto result = indirect(text);
        ASSERT_FALSE(result.has_value()) << text;
        // A bad number or generation is reported at the start of the header, even though /G stands
        // at 3. A missing obj is reported where the generation ended, at 4, which applies to the
        // last case.
        EXPECT_EQ(result.error().offset(), text.starts_with(" 1 0") ? 4u : 0u) << text;
        EXPECT_EQ(result.error().text(), message);
    }
}

// The length is passed as text so that reals, negative numbers and values far too large can be
// written.
std::string stream_text(std::string_view length, std::string_view body) {
    return "9 0 obj <</Length " + std::string(length) + ">> stream\r\n" + std::string(body);
}

// A length is believed if endstream follows the data, with blanks or a comment allowed between.
// With 12 the check lands on "ndstream", with 4 on "456789", so both fall back to searching for
// the keyword. The search leaves the line end before endstream out of the data, be it CR, LF or
// both.
TEST(ReadStreamBody, TrustsLengthOnlyWhenEndstreamFollows) {
    struct Case {
        std::string text;
        std::string data;
    } cases[] = {
        {stream_text("10", "0123456789\nendstream endobj"), "0123456789"},
        {stream_text("10", "0123456789 % note\n endstream"), "0123456789"},
        {stream_text("12", "0123456789\nendstream"), "0123456789"},    // too long
        {stream_text("4", "0123456789\r\nendstream"), "0123456789"},   // too short
        {stream_text("10.0", "0123456789\nendstream"), "0123456789"},  // a real is no length
        {stream_text("-3", "0123456789\rendstream"), "0123456789"},
        {stream_text("99999999999999999", "abc\nendstream"), "abc"},
        {stream_text("3", "abcendstream"), "abc"},
        {"9 0 obj <<>> stream \t\nab\nendstream", "ab"},
        {"9 0 obj <<>> stream\rab\nendstream", "ab"},
        {"9 0 obj <<>> stream\n\nab\nendstream", "\nab"},  // only one line end is skipped
    };
    for (const auto& c : cases) {
        PdfCursor cursor(c.text);
        auto parsed = parse_indirect_object(cursor, {});
        ASSERT_OK(parsed);
        ASSERT_NE(parsed->object.stream(), nullptr) << c.text;
        EXPECT_EQ(parsed->object.stream()->data, c.data) << c.text;
        // The 9 is the length of "endstream": the cursor stops right behind it and leaves a
        // following endobj unread, whereas for a plain object endobj is consumed.
        EXPECT_EQ(c.text.substr(static_cast<std::size_t>(cursor.position) - 9, 9), "endstream");

        // The outline finds the same bytes in place and stops at the same position.
        PdfCursor again(c.text);
        auto outline = parse_indirect_object_outline(again, {});
        ASSERT_OK(outline);
        ASSERT_TRUE(outline->stream_data) << c.text;
        EXPECT_EQ(bytes_in(c.text, *outline->stream_data), c.data) << c.text;
        // The outline's object has the same dictionary but empty data; the bytes are given apart,
        // as a range in the text.
        EXPECT_EQ(outline->object, PdfObject::make_stream(PdfStream{parsed->object.stream()->dict, {}}));
        EXPECT_EQ(again.position, cursor.position);
    }
}

TEST(ReadStreamBody, IndirectLengthGoesThroughTheResolver) {
    const std::string text = "9 0 obj <</Length 4 0 R>> stream\nab\nendstream\ncd\nendstream";
    ObjectId asked{};
    auto parsed = indirect(text, [&](ObjectId id) -> std::optional<std::int64_t> {
        asked = id;
        // The 15 bytes are "ab", a newline, "endstream", a newline and "cd" (2 + 1 + 9 + 1 + 2),
        // so a right length carries the parser past an endstream that belongs to the data.
        return 15;
    });
    ASSERT_OK(parsed);
    EXPECT_EQ(asked, (ObjectId{4, 0}));
    EXPECT_EQ(parsed->object.stream()->data, "ab\nendstream\ncd");

    auto unresolved = indirect(text);  // no resolver: the first "endstream" ends the data
    ASSERT_OK(unresolved);
    EXPECT_EQ(unresolved->object.stream()->data, "ab");
}

TEST(ReadStreamBody, MissingEndstreamFailsAtTheDataStart) {
    const std::string text = "9 0 obj <</Length 3>> stream\nabc";
    auto parsed = indirect(text);
    ASSERT_FALSE(parsed.has_value());
    // The length 3 fits the data exactly, but without endstream it is not enough. Offset 29 is the
    // first data byte, just behind the newline after stream.
    EXPECT_EQ(parsed.error(), PdfError::syntax(29, "не найден конец потока (endstream)"));
}

}  // namespace
}  // namespace velkora::pdf
