/*
 * Pins down the exact text that PDF values are written as, and checks that the text reads back to
 * the same value. Objects and numbers go through small helpers that collect the output in a fresh
 * string, which is compared whole or handed by way of a PdfCursor to the lexer or parser. The
 * later tests work on object trees instead of text: compressing a stream, listing the references
 * in a tree, and replacing them through a number table. Dictionary order matters throughout, since
 * both the written text and the reference list follow key order rather than insertion order.
 */
#include "velkora-pdf/writer.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/filters.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/parser.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

std::string written(const PdfObject& value) {
    std::string out;
    write_object(value, out);
    return out;
}

std::string real_text(double value) {
    std::string out;
    write_real(value, out);
    return out;
}

PdfObject name(std::string bytes) { return PdfObject::make_name(std::move(bytes)); }
// The generation defaults to 0, so ref(3) is written as "3 0 R".
PdfObject ref(std::uint32_t number, std::uint16_t generation = 0) {
    return PdfObject::make_reference({number, generation});
}

struct RealCase {
    double value;
    const char* text;
};

TEST(WriteReal, WholeValuesFourDecimalsAndSmallValuesWithMoreDecimals) {
    // Trailing zeros are dropped after rounding, so 0.5 does not come out as 0.5000. Ties go to
    // the even digit: 0.09375 lies halfway between 0.0937 and 0.0938 and ends in 8. A tiny
    // negative value such as -1e-12 rounds to zero at ten decimals but keeps its sign, unlike -0.0
    // itself.
    const RealCase cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {-12.0, "-12"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.12345, "0.1235"},
        {0.03125, "0.0312"},  // an exact tie rounds to the even digit
        {0.09375, "0.0938"},
        {1e20, "100000000000000000000"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {999999999999999.0, "999999999999999"},
        {1234.56789, "1234.5679"},
        {0.01, "0.01"},  // the smallest value written with four decimals
        // Non-zero values below 0.01 keep up to ten decimals, never an exponent.
        {0.00001, "0.00001"},
        {-0.00001, "-0.00001"},
        {0.00048828125, "0.0004882812"},
        {0.001, "0.001"},
        {0.0099999, "0.0099999"},
        {1e-12, "0"},
        {-1e-12, "-0"},
        // No PDF form exists for these.
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.value;
}

TEST(WriteReal, ValuesReadBackAsNumbersWithoutExponent) {
    for (const double value : {0.00048828125, -0.0072, 7.5e-5, 123.4567, 1.5e300}) {
        const std::string text = real_text(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        PdfCursor cursor{text};
        auto token = next_token(cursor);
        ASSERT_OK(token);
        // 1.5e300 is written as 301 digits with no decimal point, so the token kind has to decide
        // which field holds the number.
        const double read = token->kind == TokenKind::Real ? token->real : static_cast<double>(token->integer);
        // Half a unit of the last written decimal: 5e-11 for ten decimals, with a little slack
        // because 0.00048828125 is off by exactly that much. With four decimals it is 5e-5, scaled
        // up for large values, where a double itself is coarser.
        const double tolerance = std::fabs(value) < 0.01 ? 5.1e-11 : 5e-5 * std::fmax(1.0, value);
        EXPECT_NEAR(read, value, tolerance) << text;
    }
}

TEST(WriteObject, ScalarsStringsAndReferences) {
    EXPECT_EQ(written(PdfObject()), "null");
    EXPECT_EQ(written(PdfObject::make_boolean(true)), "true");
    EXPECT_EQ(written(PdfObject::make_boolean(false)), "false");
    EXPECT_EQ(written(PdfObject::make_integer(-42)), "-42");
    // The magnitude of this value does not fit in a signed 64-bit integer, so a writer that
    // negates first and then prints digits would overflow.
    EXPECT_EQ(written(PdfObject::make_integer(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(written(PdfObject::make_real(-12.0)), "-12");
    // The explicit length is needed because the first byte is zero, which would end a plain C
    // string. Strings come out as two uppercase hex digits per byte, so parentheses and
    // backslashes need no escaping.
    EXPECT_EQ(written(PdfObject::make_string(std::string("\x00\xAB\x10", 3))), "<00AB10>");
    EXPECT_EQ(written(PdfObject::make_string("")), "<>");
    EXPECT_EQ(written(PdfObject::make_string("(a)\\")), "<2861295C>");
    EXPECT_EQ(written(ref(12, 3)), "12 3 R");
}

TEST(WriteName, EscapesExactlyDelimitersWhitespaceAndBytesOutsidePrintableAscii) {
    // The # sign must be escaped as well, since a bare one would be read as the start of an
    // escape. The characters ! and ~ are the two ends of the range that stays literal.
    const std::pair<std::string, std::string> cases[] = {
        {"A B", "/A#20B"},
        {"A/B", "/A#2FB"},
        {"\xD0\x96", "/#D0#96"},  // Ж in UTF-8
        {"", "/"},
        {"#%()/<>[]{}", "/#23#25#28#29#2F#3C#3E#5B#5D#7B#7D"},
        {std::string("\x00\x1F\x7F", 3), "/#00#1F#7F"},
        {"!~.;:-_*+=@'\"\\", "/!~.;:-_*+=@'\"\\"},
        {"FlateDecode", "/FlateDecode"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(written(name(bytes)), text);
        // The lexer decodes the escapes back to the same bytes.
        PdfCursor cursor{text};
        auto token = next_token(cursor);
        ASSERT_OK(token);
        EXPECT_EQ(token->bytes, bytes) << text;
    }
}

// Object values below 1 in magnitude keep their decimals: a /FontMatrix written with four would
// change the size of every glyph of its font. Content writers keep four (write_real above).
TEST(WriteObject, FractionsKeepTheirDecimals) {
    const RealCase cases[] = {
        {0.010038, "0.010038"},
        {-0.123456789, "-0.123456789"},
        {0.5, "0.5"},
        {0.00048828125, "0.0004882812"},
        {1.23456789, "1.2346"},  // from 1 on, four decimals as before
        {0.0, "0"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(written(PdfObject::make_real(c.value)), c.text) << c.value;
    // With four decimals 0.010038 would be written as 0.01, making glyphs about 0.4 percent
    // smaller.
    PdfArray matrix{PdfObject::make_real(0.010038), PdfObject::make_integer(0), PdfObject::make_integer(0),
                    PdfObject::make_real(0.010038), PdfObject::make_integer(0), PdfObject::make_integer(0)};
    EXPECT_EQ(written(PdfObject::make_array(std::move(matrix))), "[0.010038 0 0 0.010038 0 0]");
}

TEST(WriteObject, ArraysHaveSingleSpacesAndDictionariesNoBlankBetweenEntries) {
    EXPECT_EQ(written(PdfObject::make_array({ref(3), PdfObject::make_real(0.5), name("Name")})), "[3 0 R 0.5 /Name]");
    EXPECT_EQ(written(PdfObject::make_array({})), "[]");
    EXPECT_EQ(written(PdfObject::make_array({PdfObject::make_array({}), PdfObject()})), "[[] null]");

    PdfDictionary dict;
    // The keys are inserted out of order on purpose. The output sorts them by byte value, which
    // puts the lowercase "a" after all uppercase keys.
    dict.insert("Type", name("XObject"));
    dict.insert("Length", PdfObject::make_integer(12));
    dict.insert("Filter", name("FlateDecode"));
    dict.insert("a", PdfObject::make_dictionary({}));
    EXPECT_EQ(written(PdfObject::make_dictionary(dict)), "<</Filter /FlateDecode/Length 12/Type /XObject/a <<>>>>");
    EXPECT_EQ(written(PdfObject::make_dictionary({})), "<<>>");
}

TEST(WriteObject, StreamLengthComesFromTheStoredBytesOnTheWrittenCopyOnly) {
    PdfDictionary dict;
    // A deliberately wrong length: the writer must put 3, the size of "abc", in its place.
    dict.insert("Length", PdfObject::make_integer(999));
    const PdfObject stream = PdfObject::make_stream(PdfStream{dict, "abc"});
    EXPECT_EQ(written(stream), "<</Length 3>>\nstream\nabc\nendstream");
    EXPECT_EQ(*dict_get(stream.stream()->dict, "Length"), PdfObject::make_integer(999));

    // The line break before endstream is not part of the data, so an empty stream still has one
    // and its length stays 0.
    EXPECT_EQ(written(PdfObject::make_stream(PdfStream{{}, ""})), "<</Length 0>>\nstream\n\nendstream");
}

TEST(WriteObject, WrittenSyntaxParsesBackToTheSameValue) {
    PdfDictionary inner;
    inner.insert("Kids", PdfObject::make_array({ref(4), ref(5, 2)}));
    // The space and the # in the key need name escapes, and the string holds a zero byte and a
    // closing parenthesis, so both kinds of encoding are exercised at once.
    inner.insert("Weird Key#", PdfObject::make_string(std::string("\xFF\x00)", 3)));
    inner.insert("Ratio", PdfObject::make_real(0.75));
    PdfDictionary outer;
    outer.insert("Inner", PdfObject::make_dictionary(inner));
    outer.insert("Flag", PdfObject::make_boolean(false));
    outer.insert("Nothing", PdfObject());
    outer.insert("Count", PdfObject::make_integer(-7));
    const PdfObject value = PdfObject::make_dictionary(outer);

    const std::string text = written(value);
    PdfCursor cursor{text};
    auto parsed = parse_next_object(cursor);
    ASSERT_OK(parsed);
    EXPECT_EQ(*parsed, value);
}

TEST(FlateStream, ReplacesTheFilterDropsParametersAndLengthAndInflatesBack) {
    PdfDictionary dict;
    dict.insert("Filter", name("DCTDecode"));
    dict.insert("DecodeParms", PdfObject::make_dictionary({}));
    // Length is dropped rather than updated, because write_object fills it in from the stored
    // bytes.
    dict.insert("Length", PdfObject::make_integer(5));
    dict.insert("Subtype", name("Image"));

    // More than two 32 KiB chunks of input, partly incompressible.
    std::string data;
    // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps at 32 bits
    // by definition. The top byte is taken because the low bits of such a generator repeat
    // quickly.
    std::uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        data.push_back(i % 3 == 0 ? static_cast<char>(state >> 24) : 'x');
    }
    auto stream = flate_stream(dict, data);
    ASSERT_OK(stream);
    EXPECT_EQ(*dict_get(stream->dict, "Filter"), name("FlateDecode"));
    EXPECT_FALSE(dict_contains_key(stream->dict, "DecodeParms"));
    EXPECT_FALSE(dict_contains_key(stream->dict, "Length"));
    EXPECT_EQ(*dict_get(stream->dict, "Subtype"), name("Image"));
    // zlib format at level 6: the default header.
    ASSERT_GE(stream->data.size(), 2u);
    EXPECT_EQ(stream->data.substr(0, 2), "\x78\x9C");
    EXPECT_EQ(stream->data, testing::zlib_compress(data));

    // Decoding uses the dictionary that flate_stream returned, so the filter it names must fit the
    // bytes it stored.
    auto decoded = decode_stream(stream->dict, stream->data);
    ASSERT_OK(decoded);
    EXPECT_EQ(decoded->data, data);
    EXPECT_FALSE(decoded->truncated);

    // Empty input still has to give a stream that can be inflated.
    auto empty = flate_stream({}, "");
    ASSERT_OK(empty);
    auto empty_decoded = decode_stream(empty->dict, empty->data);
    ASSERT_OK(empty_decoded);
    EXPECT_EQ(empty_decoded->data, "");
}

TEST(CollectReferences, DepthFirstInKeyOrderWithRepeatsAndNotInsideStreamData) {
    PdfDictionary stream_dict;
    stream_dict.insert("Length", ref(9));
    PdfDictionary dict;
    dict.insert("B", PdfObject::make_array({ref(2), PdfObject::make_array({ref(3)}), ref(2)}));
    dict.insert("A", ref(1, 4));
    dict.insert("C", PdfObject::make_stream(PdfStream{stream_dict, "7 0 R"}));
    // Starts with one entry to show that results are appended and earlier ones kept.
    std::vector<ObjectId> found{{100, 0}};
    collect_references(PdfObject::make_dictionary(dict), found);
    // A comes before B although it was inserted later. B then gives 2, 3 from the nested array,
    // and 2 again. The 9 comes from the stream's dictionary, while "7 0 R" in its data is plain
    // bytes.
    EXPECT_EQ(found, (std::vector<ObjectId>{{100, 0}, {1, 4}, {2, 0}, {3, 0}, {2, 0}, {9, 0}}));
}

TEST(RenumberReferences, MapsByNumberAloneAndMissingTargetsBecomeNull) {
    const RenumberTable table{{5, {1, 0}}, {6, {2, 0}}};
    // The missing target 7 leaves a null in its slot, so the array keeps its length and later
    // items would not shift.
    EXPECT_EQ(renumber_references(PdfObject::make_array({ref(5), ref(7)}), table),
              PdfObject::make_array({ref(1), PdfObject()}));
    // The old generation 3 plays no part in the lookup, and the new one is taken from the table.
    EXPECT_EQ(renumber_references(ref(5, 3), table), ref(1));

    PdfDictionary stream_dict;
    stream_dict.insert("Length", ref(6));
    stream_dict.insert("Gone", ref(8));
    const PdfObject stream = PdfObject::make_stream(PdfStream{stream_dict, "5 0 R"});
    const PdfObject copy = renumber_references(stream, table);
    EXPECT_EQ(*dict_get(copy.stream()->dict, "Length"), ref(2));
    // The key stays in the dictionary with a null value instead of being removed.
    EXPECT_EQ(*dict_get(copy.stream()->dict, "Gone"), PdfObject());
    EXPECT_EQ(copy.stream()->data, "5 0 R");
    EXPECT_EQ(*dict_get(stream.stream()->dict, "Length"), ref(6));  // the source is untouched
}

}  // namespace
}  // namespace velkora::pdf
