/*
 * Exercises the decoding of PDF stream data: filter chains with their parameters, ASCII85,
 * inflation and the PNG and TIFF predictors. Tests of whole chains write the stream dictionary as
 * PDF text, which dict_of parses before decode_stream gets it together with the stored bytes, so
 * names, arrays and references arrive in the form they have in a file. Stored data is mostly made
 * with zlib_compress and ascii85_encode, while expected output is written out by hand or read from
 * fixtures. The inflater is also called directly, because its handling of empty input differs from
 * that of decode_stream.
 */
#include "velkora-pdf/filters.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/xref.hpp"

#include "inflate.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;
using testing::zlib_compress;

PdfObject name(std::string s) { return PdfObject::make_name(std::move(s)); }
PdfObject integer(std::int64_t v) { return PdfObject::make_integer(v); }

// A stream dictionary from its text, as the parser reads it.
PdfDictionary dict_of(std::string_view text) {
    // Text that is not a dictionary is recorded as a failure and replaced by an empty dictionary,
    // so the test goes on as if no filter were named.
    PdfCursor cursor(text);
    auto value = parse_next_object(cursor);
    EXPECT_TRUE(value && value->dictionary()) << text;
    return value && value->dictionary() ? *value->dictionary() : PdfDictionary{};
}

std::expected<DecodedBytes, PdfError> decode(std::string_view dict_text, std::string_view data,
                                             const ValueResolver& resolve = {}) {
    return decode_stream(dict_of(dict_text), data, resolve);
}

// PNG rows of one byte each with filter 0.
std::string one_byte_rows(std::string_view data) {
    // Puts the filter byte 0 before each data byte: "ab" becomes 00 61 00 62, which a PNG
    // predictor with one column turns back into "ab".
    std::string rows;
    for (char c : data) {
        rows.push_back('\0');
        rows.push_back(c);
    }
    return rows;
}

const std::string kText = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n";

// ASCII85 with "z" for zero groups and the end marker, as writers store it.
std::string ascii85_encode(std::string_view bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::size_t n = std::min<std::size_t>(4, bytes.size() - at);
        std::uint32_t value = 0;
        // Bytes missing from the last group count as zero and take the low places of the value,
        // whose first byte is the highest.
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        // Only a full group may become "z". A shorter group of zeros written that way would decode
        // to four bytes instead of its real length.
        if (value == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char group[5];
        // The remainder gives the lowest digit first, so the group is filled from its end.
        for (int i = 4; i >= 0; --i, value /= 85) group[i] = static_cast<char>('!' + value % 85);
        // A group of n bytes needs n + 1 characters: "Ma" is padded to 4D 61 00 00, whose first
        // three digits 24, 73 and 77 give "9jn", the same form that the decoder is tested with.
        out.append(group, n + 1);
    }
    return out + "~>";
}

TEST(DecodeStream, FilterNamesAndChains) {
    const std::string once = zlib_compress(kText);
    // Input for the chain of two filters, in which each pass takes off one layer.
    const std::string twice = zlib_compress(once);
    const std::pair<std::string_view, std::string> ok_cases[] = {
        {"<<>>", kText},
        {"<</Filter null>>", kText},
        {"<</Filter/FlateDecode>>", once},
        {"<</Filter/Fl>>", once},
        {"<</Filter[/FlateDecode]>>", once},
        {"<</Filter[/FlateDecode/FlateDecode]>>", twice},
        {"<</Filter[/FlateDecode 5]>>", once},  // the number is skipped
    };
    for (const auto& [dict, stored] : ok_cases) {
        auto decoded = decode(dict, dict == "<<>>" || dict == "<</Filter null>>" ? kText : stored);
        ASSERT_OK(decoded);
        EXPECT_EQ(decoded->data, kText) << dict;
        EXPECT_FALSE(decoded->truncated);
    }

    // Two kinds of failure are kept apart: a name that is no supported filter, where upper and
    // lower case matter, and a /Filter value of the wrong type, which is reported with the name of
    // that type.
    const std::pair<std::string_view, PdfError> errors[] = {
        {"<</Filter/flatedecode>>", PdfError::unsupported_filter("flatedecode")},
        {"<</Filter/LZWDecode>>", PdfError::unsupported_filter("LZWDecode")},
        {"<</Filter[/FlateDecode/DCTDecode]>>", PdfError::unsupported_filter("DCTDecode")},
        {"<</Filter/>>", PdfError::unsupported_filter("")},
        {"<</Filter 5>>", PdfError::stream_decode("/Filter имеет тип целое")},
        {"<</Filter(FlateDecode)>>", PdfError::stream_decode("/Filter имеет тип строка")},
    };
    for (const auto& [dict, error] : errors) {
        // The data itself inflates without error, so the failure has to come from the dictionary.
        auto decoded = decode(dict, once);
        ASSERT_FALSE(decoded.has_value()) << dict;
        EXPECT_EQ(decoded.error(), error) << dict;
    }
}

TEST(DecodeStream, Ascii85) {
    // The digits of "9jqo^" are 24, 73, 80, 78 and 61, counted from "!", and their base-85 value
    // is 4D 61 6E 20, which is "Man ".
    const std::pair<std::string_view, std::string> ok_cases[] = {
        {"9jqo^~>", "Man "},
        {"z~>", std::string(4, '\0')},
        {"9jqo^z9jqo^~>", "Man " + std::string(4, '\0') + "Man "},
        {"9jn~>", "Ma"},  // a last group of three characters: two bytes
        {"9jqo^Bla~>", "Man is"},
        {"s8W-!~>", "\xFF\xFF\xFF\xFF"},  // the largest group
        {" 9j\nqo\r\n^\t~>", "Man "},     // white space anywhere, also inside a group
        {"9jqo^~>9jqo^", "Man "},         // nothing after the end counts
        {"9jqo^", "Man "},                // no end marker: the data ends where the stream does
        {"~>", ""},
    };
    for (const auto& [stored, expected] : ok_cases) {
        auto decoded = decode_ascii85(stored);
        ASSERT_OK(decoded);
        EXPECT_EQ(decoded->data, expected) << stored;
    }
    // Digits run from "!" to "u", so 0x76 is the first byte past them. A single character has only
    // 85 values, too few for a byte. "s8W-!" is exactly 2^32 - 1, so the group one higher no
    // longer fits. "uuu" is too large however its two missing digits are filled, since 84 * (85^4
    // + 85^3 + 85^2) is already 4437045900.
    const std::pair<std::string_view, std::string_view> errors[] = {
        {"9jqo^v~>", "ASCII85Decode: недопустимый байт 0x76"},
        {"9j{o^~>", "ASCII85Decode: недопустимый байт 0x7B"},
        {"9jz~>", "ASCII85Decode: «z» внутри группы"},
        {"9jqo^~", "ASCII85Decode: после «~» нет «>»"},
        {"9jqo^9~>", "ASCII85Decode: последняя группа из одного знака"},
        {"s8W-\"~>", "ASCII85Decode: группа больше 2^32 − 1"},
        {"uuu~>", "ASCII85Decode: группа больше 2^32 − 1"},
    };
    for (const auto& [stored, text] : errors) {
        auto decoded = decode_ascii85(stored);
        ASSERT_FALSE(decoded.has_value()) << stored;
        EXPECT_EQ(decoded.error(), PdfError::stream_decode(std::string(text))) << stored;
    }

    // In a chain, as writers put it over Flate; predictor parameters belong to their own filter.
    const std::string rows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
    const std::string a85 = ascii85_encode(zlib_compress(rows));
    // The null in /DecodeParms holds the place of the ASCII85 filter, so that the predictor goes
    // to the second one. The abbreviated filter names must give the same result.
    for (std::string_view dict :
         {"<</Filter[/ASCII85Decode/FlateDecode]/DecodeParms[null<</Predictor 12/Columns 4>>]>>",
          "<</Filter[/A85/Fl]/DecodeParms[null<</Predictor 12/Columns 4>>]>>"}) {
        auto decoded = decode(dict, a85);
        ASSERT_OK(decoded);
        EXPECT_EQ(decoded->data, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)) << dict;
    }
    // An invalid byte in the first stage makes the whole chain fail, and no partial data is
    // returned.
    auto bad = decode("<</Filter[/ASCII85Decode/FlateDecode]>>", "9jqo^v~>");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), PdfErrorKind::StreamDecode);
}

TEST(DecodeStream, EmptyStoredStreamDecodesToNothing) {
    // The inflater by itself rejects empty input, so decode_stream has to settle this case without
    // it. The result does not count as truncated either, even where a predictor is named.
    for (std::string_view dict : {"<</Filter/FlateDecode>>", "<</Filter[/FlateDecode/FlateDecode]>>",
                                  "<</Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>>>"}) {
        auto decoded = decode(dict, "");
        ASSERT_OK(decoded);
        EXPECT_EQ(decoded->data, "") << dict;
        EXPECT_FALSE(decoded->truncated) << dict;
    }
    // The filter names are still checked.
    auto unsupported = decode("<</Filter[/FlateDecode/DCTDecode]>>", "");
    ASSERT_FALSE(unsupported.has_value());
    EXPECT_EQ(unsupported.error(), PdfError::unsupported_filter("DCTDecode"));
    // A stream that is not empty but holds no zlib data stays an error.
    EXPECT_FALSE(decode("<</Filter/FlateDecode>>", "\n").has_value());
}

TEST(DecodeStream, IndirectFilterAndParametersGoThroughTheResolver) {
    // Rows of filter 2 (Up): each row is the one above plus the stored bytes.
    const std::string rows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
    // The dictionary given for object 3 holds a reference to object 2, so values inside the
    // parameters must be resolved too, not only the entries of the stream dictionary. Direct
    // values come back as they are.
    const ValueResolver resolve = [](const PdfObject& value) {
        const ObjectId* id = value.reference();
        if (!id) return value;
        if (id->number == 1) return name("FlateDecode");
        if (id->number == 2) return integer(12);
        if (id->number == 3) return PdfObject::make_dictionary(dict_of("<</Predictor 2 0 R/Columns 4>>"));
        return PdfObject{};
    };
    auto decoded = decode("<</Filter 1 0 R/DecodeParms 3 0 R>>", zlib_compress(rows), resolve);
    ASSERT_OK(decoded);
    EXPECT_EQ(decoded->data, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8));

    // Without a resolver a reference stays a reference, which is no filter name.
    auto unresolved = decode("<</Filter 1 0 R>>", zlib_compress(rows));
    ASSERT_FALSE(unresolved.has_value());
    EXPECT_EQ(unresolved.error(), PdfError::stream_decode("/Filter имеет тип ссылка"));
}

TEST(DecodeStream, Predictors) {
    // In the case with Predictor 10, Sub gives 05, then 05 + 05 = 0A. Average adds half the sum of
    // left and above, rounded down: 01 + 2 = 03, then 01 + 6 = 07. Paeth adds the neighbour
    // nearest to left + above - upper-left: first 02 + 03 = 05, then 5 + 7 - 3 = 9 is nearest to
    // 07, so 02 + 07 = 09.
    struct Case {
        std::string_view dict;
        // Data with zero bytes is built with an explicit length, since a plain literal would end
        // at the first of them.
        std::string stored;  // before compression
        // An incomplete last row is treated differently by the two families. In the TIFF case a
        // row has 3 * 2 = 6 bytes, and the second row with only 5 is still decoded and kept,
        // whereas a PNG predictor drops such a row.
        std::string decoded;
    } cases[] = {
        // PNG Up with four columns; /Predictor 12 or any other PNG value: rows pick their filter.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>>>",
         std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10),
         std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 10/Columns 2>>>>",
         std::string("\x01\x05\x05\x03\x01\x01\x04\x02\x02", 9),  // Sub, Average, Paeth
         std::string("\x05\x0A\x03\x07\x05\x09", 6)},
        // Paeth ties: left before upper-left, then up before upper-left.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 14/Columns 2>>>>", std::string("\x00\x0A\x0C\x04\xFC\x01", 6),
         std::string("\x0A\x0C\x06\x07", 4)},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 14/Columns 2>>>>", std::string("\x00\x0A\x06\x04\x02\x01", 6),
         std::string("\x0A\x06\x0C\x07", 4)},
        // A trailing incomplete row is dropped; data shorter than one row gives nothing.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 15/Columns 3>>>>", std::string("\x00\x01\x02\x03\x00\x04", 6),
         std::string("\x01\x02\x03", 3)},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 15/Columns 3>>>>", std::string("\x00\x01\x02", 3), ""},
        // Row sizes beyond 64 bits are too long for any data, never a wrong allocation.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 12/Colors 4294967296"
         "/BitsPerComponent 4294967296/Columns 4294967296>>>>",
         std::string("\x00\x01\x02", 3), ""},
        // TIFF: each byte from Colors on gets the byte Colors before it added, row by row.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 2/Colors 3/Columns 2>>>>",
         std::string("\x01\x02\x03\x01\x01\x01\x0A\x0A\x0A\x01\x01", 11),
         std::string("\x01\x02\x03\x02\x03\x04\x0A\x0A\x0A\x0B\x0B", 11)},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 2/Colors 4294967296/Columns 4294967296>>>>", "abc", "abc"},
        // No predictor, or parameters that are not a dictionary.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 1/Columns 3>>>>", "abcd", "abcd"},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 2.5/Columns 3>>>>", "abcd", "abcd"},
        {"<</Filter/FlateDecode/DecodeParms 7>>", "abcd", "abcd"},
        // A single parameter dictionary belongs to the first filter only.
        {"<</Filter[/FlateDecode/FlateDecode]/DecodeParms<</Predictor 12/Columns 1>>>>",
         one_byte_rows(zlib_compress("ab")), "ab"},
    };
    // In the first Paeth tie, left 6, above 12 and upper-left 10 give 8, which is 2 away from both
    // left and upper-left; left wins and 6 + 1 = 7. In the second, left 12, above 6 and upper-left
    // 10 give 8 again, now 2 away from above and upper-left; above wins and the result is 7 once
    // more.
    for (const auto& c : cases) {
        auto decoded = decode(c.dict, zlib_compress(c.stored));
        ASSERT_OK(decoded);
        EXPECT_EQ(decoded->data, c.decoded) << c.dict;
    }
}

TEST(DecodeStream, PredictorErrors) {
    // All cases decode the same six bytes. With two columns they form the rows 00 01 02 and 05 01
    // 02: the first decodes, the second asks for filter 5, while PNG defines 0 to 4. A
    // /BitsPerComponent of 0 is reported as 1, so it is raised to 1 before the check.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 2>>>>", "неизвестный PNG-предиктор 5"},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 2/BitsPerComponent 16>>>>",
         "TIFF-предиктор с 16 бит на компонент не поддерживается"},
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 2/BitsPerComponent 0>>>>",
         "TIFF-предиктор с 1 бит на компонент не поддерживается"},
    };
    for (const auto& [dict, message] : cases) {
        auto decoded = decode(dict, zlib_compress(std::string("\x00\x01\x02\x05\x01\x02", 6)));
        ASSERT_FALSE(decoded.has_value()) << dict;
        EXPECT_EQ(decoded.error(), PdfError::stream_decode(std::string(message)));
    }
}

TEST(InflateZlib, SkipsLeadingLineEndsButNotFormFeeds) {
    const std::string compressed = zlib_compress(kText);
    // Carriage return, line feed, space and tab are passed over before the zlib header. A form
    // feed is not, although PDF counts it as white space.
    auto decoded = inflate_zlib("\r\n \t" + compressed);
    ASSERT_OK(decoded);
    EXPECT_EQ(decoded->data, kText);
    EXPECT_FALSE(inflate_zlib("\f" + compressed).has_value());
}

TEST(InflateZlib, DamageBeforeAnyOutputIsAnError) {
    // The last input is a bare zlib header. Where no byte has been produced there is nothing to
    // keep, so these cases are errors and not truncated results.
    for (std::string_view data :
         {std::string_view("not zlib at all"), std::string_view(""), std::string_view("\x78\x9C", 2)}) {
        auto decoded = inflate_zlib(data);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().kind(), PdfErrorKind::StreamDecode);
        EXPECT_TRUE(decoded.error().text().starts_with("FlateDecode: ")) << decoded.error().text();
    }
}

TEST(InflateZlib, DamagedChecksumKeepsTheDataButMarksItTruncated) {
    std::string compressed = zlib_compress(kText);
    // A zlib stream ends with its Adler-32 checksum, so this changes the checksum and leaves the
    // compressed data whole. XOR with a value other than zero is sure to change the byte.
    compressed.back() = static_cast<char>(compressed.back() ^ 0x55);
    auto decoded = inflate_zlib(compressed);
    ASSERT_OK(decoded);
    EXPECT_EQ(decoded->data, kText);
    EXPECT_TRUE(decoded->truncated);
}

TEST(InflateZlib, StopsAtTheCapAndSaysSo) {
    const std::string data(100'000, 'x');
    const std::string compressed = zlib_compress(data);
    // The middle case is the boundary: output that exactly fills the cap is complete, so reaching
    // the cap must not by itself set the flag.
    const std::pair<std::size_t, bool> cases[] = {{1000, true}, {100'000, false}, {200'000, false}};
    for (const auto& [cap, truncated] : cases) {
        auto decoded = detail::inflate_zlib_capped(compressed, cap);
        ASSERT_OK(decoded);
        // substr stops at the end of the data, so for the cap of 200,000 all 100,000 bytes are
        // expected.
        EXPECT_EQ(decoded->data, data.substr(0, cap)) << cap;
        EXPECT_EQ(decoded->truncated, truncated) << cap;
    }
}

TEST(InflateZlib, CutStreamGivesWhatPythonsZlibGives) {
    auto decoded = inflate_zlib(read_file(fixture_path("truncated.zlib")));
    ASSERT_OK(decoded);
    const std::string expected = read_file(fixture_path("truncated.expected"));
    // With an empty fixture, a decoder that gives nothing would pass the comparison below.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(decoded->data, expected);
    EXPECT_TRUE(decoded->truncated);
}

// Streams compressed by Python's zlib with PNG and TIFF predictors encoded by the fixture
// script; the decoded bytes must equal both the script's originals and qpdf's decoding.
TEST(DecodeStream, MatchesQpdfOnPredictorFixtures) {
    const std::string file = read_file(fixture_path("streams.pdf"));
    auto xref = load_xref(file);
    ASSERT_OK(xref);
    for (std::uint32_t number = 1; number <= 7; ++number) {
        const auto* at = std::get_if<XrefInFile>(&xref->entries.at(number));
        // get_if gives null for an entry without an offset of its own, and the test must stop
        // before the offset is read.
        ASSERT_NE(at, nullptr);
        PdfCursor cursor(file, at->offset);
        auto object = parse_indirect_object(cursor, {});
        ASSERT_OK(object);
        const PdfStream* stream = object->object.stream();
        ASSERT_NE(stream, nullptr);
        // No resolver is passed, so the filter entries of these fixture streams have to be direct
        // values.
        auto decoded = decode_stream(stream->dict, stream->data);
        ASSERT_OK(decoded);
        const std::string suffix = std::to_string(number);
        EXPECT_EQ(decoded->data, read_file(fixture_path("streams-" + suffix + ".raw"))) << number;
        EXPECT_EQ(decoded->data, read_file(fixture_path("streams-" + suffix + ".qpdf"))) << number;
    }
}

}  // namespace
}  // namespace velkora::pdf
