/*
 * Checks the built-in encoding tables, the lookup from glyph names to characters and the reading
 * of a simple font's /Encoding. The first tests pin the tables by counts and by codes that are
 * easy to get wrong. The glyph name tests set the exact list lookup against resolve_glyph_name,
 * which adds fallbacks. For the last part, encoding_of builds a small file around a font
 * dictionary and returns the raw result, while encoding_ok unwraps it for cases that must give an
 * encoding.
 */
#include "velkora-pdf/encodings.hpp"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

// A code without a glyph holds an empty name, so the count is of the codes in use.
std::size_t name_count(const GlyphNameTable& table) {
    std::size_t count = 0;
    for (const auto name : table) count += name.empty() ? 0 : 1;
    return count;
}

// WinAnsi names the 224 codes from 0x20 to 0xFF, and MacRoman the same range without 0x7F, hence
// 223.
TEST(EncodingTables, HoldThePublishedNumberOfNames) {
    EXPECT_EQ(name_count(standard_encoding_table()), 149u);
    EXPECT_EQ(name_count(win_ansi_encoding_table()), 224u);
    EXPECT_EQ(name_count(mac_roman_encoding_table()), 223u);
    EXPECT_EQ(name_count(symbol_encoding_table()), 189u);
    EXPECT_EQ(glyph_list_size(), 4200u);
}

TEST(EncodingTables, WinAnsiNamesTheCodesWithoutACharacterOfTheirOwn) {
    const auto& table = win_ansi_encoding_table();
    EXPECT_EQ(table[0x80], "Euro");
    for (const int code : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(table[code], "bullet") << code;
    // These two codes repeat names that belong to 0x20 and 0x2D, so going from a name back to a
    // code can have more than one answer.
    EXPECT_EQ(table[0xA0], "space");
    EXPECT_EQ(table[0xAD], "hyphen");
    EXPECT_EQ(table[0x27], "quotesingle");
    EXPECT_EQ(table[0x60], "grave");
    for (int code = 0; code < 0x20; ++code) EXPECT_TRUE(table[code].empty()) << code;
}

TEST(EncodingTables, MacRomanHasEveryCodeFrom0x20ButDelete) {
    const auto& table = mac_roman_encoding_table();
    // Compares emptiness with the one exception, so a missing name and an unexpected name at 0x7F
    // both fail.
    for (int code = 0x20; code <= 0xFF; ++code) EXPECT_EQ(table[code].empty(), code == 0x7F) << code;
    EXPECT_EQ(table[0xAD], "notequal");
    EXPECT_EQ(table[0xBD], "Omega");
    EXPECT_EQ(table[0xF0], "apple");
    EXPECT_EQ(table[0xCA], "space");
}

TEST(EncodingTables, SymbolCoversItsTwoRanges) {
    const auto& table = symbol_encoding_table();
    EXPECT_EQ(table[0x41], "Alpha");
    EXPECT_EQ(table[0xA0], "Euro");
    EXPECT_TRUE(table[0xF0].empty());
    EXPECT_TRUE(table[0x7F].empty());
    EXPECT_EQ(table[0xFE], "bracerightbt");
}

// MacExpertEncoding is accepted but yields the standard table. Names are case sensitive, and the
// symbol table cannot be reached by name: an unknown name gives no encoding, which leaves the
// choice of a fallback to the caller.
TEST(BaseEncodingTable, SelectsByExactName) {
    EXPECT_EQ(base_encoding_table("MacExpertEncoding"), encoding_from_table(standard_encoding_table()));
    EXPECT_EQ(base_encoding_table("WinAnsiEncoding"), encoding_from_table(win_ansi_encoding_table()));
    EXPECT_EQ(base_encoding_table("MacRomanEncoding"), encoding_from_table(mac_roman_encoding_table()));
    EXPECT_FALSE(base_encoding_table("winansiencoding"));
    EXPECT_FALSE(base_encoding_table("SymbolEncoding"));
    const SimpleEncoding empty = empty_encoding();
    for (const auto& name : empty.names) EXPECT_FALSE(name);
}

TEST(GlyphNames, ListLookupIsExact) {
    EXPECT_EQ(glyph_name_to_unicode("A"), U'A');
    // Omega and Delta give the ohm and increment signs, not the Greek letters U+03A9 and U+0394.
    // Two names may share one character, as Omega and Ohm do.
    EXPECT_EQ(glyph_name_to_unicode("Omega"), U'\u2126');
    EXPECT_EQ(glyph_name_to_unicode("Ohm"), U'\u2126');
    EXPECT_EQ(glyph_name_to_unicode("Delta"), U'\u2206');
    EXPECT_EQ(glyph_name_to_unicode("afii10017"), U'\u0410');  // Cyrillic capital A
    EXPECT_FALSE(glyph_name_to_unicode("dalethatafpatah"));    // several code points
    EXPECT_FALSE(glyph_name_to_unicode("A.sc"));
    EXPECT_FALSE(glyph_name_to_unicode(""));
}

TEST(GlyphNames, ResolveWithFallbacks) {
    struct Case {
        std::string name;
        std::optional<char32_t> expected;
    };
    // Of the uncommented refusals, .notdef has nothing before its period, u110000 lies just above
    // the last code point 10FFFF, and unicorn has no hexadecimal digits after either prefix.
    const Case cases[] = {
        {"A", U'A'},
        {"A.sc", U'A'},
        {"f_f.liga", std::nullopt},  // the part before the period is not in the list
        {".notdef", std::nullopt},
        {"uni20ac", U'\u20AC'},
        {"uni20AC0041", U'\u20AC'},  // bytes after the seventh are ignored
        {"uni+041", U'A'},           // a sign and three digits
        {"uniD800", std::nullopt},   // a surrogate: the u route is not tried
        {"uniABC", std::nullopt},    // six bytes: too short for uni, not hexadecimal after u
        {"unicorn", std::nullopt},
        {"u1F600", U'\U0001F600'},
        {"u0041", U'A'},
        {"u110000", std::nullopt},
        {"u+0041", U'A'},
        {"u12345678", std::nullopt},                 // too long for the u route
        {std::string("uni0041\x80"), std::nullopt},  // eighth byte a continuation byte
        {"uni0041.alt", U'A'},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_glyph_name(c.name), c.expected) << c.name;
}

// The encoding read from the font dictionary `dict` (object 10 of a file that also holds 11,
// which cannot be parsed).
std::expected<std::optional<SimpleEncoding>, PdfError> encoding_of(std::string_view dict,
                                                                   const std::optional<SimpleEncoding>& fallback) {
    testing::PdfBuilder builder;
    // Object 11 stands for an entry that exists but cannot be read, object 12 for a valid encoding
    // name behind a reference. The cases below refer to both by number.
    builder.pages({}).object(10, std::string(dict)).object(11, "<< /Broken").object(12, "/WinAnsiEncoding");
    auto document = builder.load();
    auto object = load_object(*document, 10, 0);
    EXPECT_TRUE(object && object->dictionary());
    // The result has two layers: an error means that the font's encoding could not be read, while
    // a success without a value means that neither the dictionary nor the fallback gave one.
    return read_simple_font_encoding(*document, *object->dictionary(), fallback);
}

SimpleEncoding encoding_ok(std::string_view dict, const std::optional<SimpleEncoding>& fallback) {
    auto encoding = encoding_of(dict, fallback);
    EXPECT_TRUE(encoding.has_value()) << dict;
    EXPECT_TRUE(encoding && encoding->has_value()) << dict;
    // Falls back to a default encoding after the failure has been reported, so the calling test
    // can go on without reading an absent value.
    return encoding && *encoding ? **encoding : SimpleEncoding{};
}

// The code must be from 0 to 255, as the index is not checked. No value means that the code has no
// name.
std::optional<std::string> name_at(const SimpleEncoding& encoding, int code) { return encoding.names[code]; }

TEST(ReadSimpleFontEncoding, NamesAndFallbacks) {
    const SimpleEncoding standard = encoding_from_table(standard_encoding_table());
    const SimpleEncoding win_ansi = encoding_ok("<</Encoding/WinAnsiEncoding>>", standard);
    EXPECT_EQ(name_at(win_ansi, 0x80), "Euro");
    EXPECT_EQ(resolve_glyph_name(name_at(win_ansi, 0x80).value_or("")), U'\u20AC');
    EXPECT_EQ(name_at(win_ansi, 0x81), "bullet");
    EXPECT_EQ(encoding_ok("<</Encoding 12 0 R>>", standard), win_ansi);
    EXPECT_EQ(encoding_ok("<</Encoding/MacExpertEncoding>>", std::nullopt), standard);
    const SimpleEncoding symbol = encoding_from_table(symbol_encoding_table());
    // An unknown name, a wrong type, a missing entry and /Differences that is no array are not
    // errors: the fallback is used unchanged.
    for (const std::string_view dict :
         {"<</Encoding/SomeName>>", "<</Encoding 5>>", "<<>>", "<</Encoding<</Differences 7>>>>"})
        EXPECT_EQ(encoding_ok(dict, symbol), symbol) << dict;
    // The same unknown name without a fallback still succeeds, but with no encoding.
    EXPECT_EQ(*encoding_of("<</Encoding/SomeName>>", std::nullopt), std::nullopt);
}

TEST(ReadSimpleFontEncoding, Differences) {
    const SimpleEncoding standard = encoding_from_table(standard_encoding_table());
    // A number sets the current code and each name takes it and moves on by one: 32 is space, 33
    // is A, then 65 starts again with B. Codes that are not mentioned keep the base encoding's
    // names.
    const SimpleEncoding spaced = encoding_ok("<</Encoding<</Differences[32/space/A 65/B]>>>>", standard);
    EXPECT_EQ(name_at(spaced, 32), "space");
    EXPECT_EQ(name_at(spaced, 33), "A");
    EXPECT_EQ(name_at(spaced, 65), "B");
    EXPECT_EQ(name_at(spaced, 66), "B");  // the rest of StandardEncoding
    EXPECT_EQ(name_at(spaced, 0x27), "quoteright");

    const SimpleEncoding other = encoding_ok("<</Encoding<</BaseEncoding/Other/Differences[65/B]>>>>", standard);
    EXPECT_EQ(name_at(other, 66), "B");
    // With neither a known base nor a fallback, the differences are laid over an empty encoding,
    // so 65 is the one code with a name.
    const SimpleEncoding bare = encoding_ok("<</Encoding<</BaseEncoding/Other/Differences[65/B]>>>>", std::nullopt);
    for (int code = 0; code < 256; ++code) EXPECT_EQ(name_at(bare, code).has_value(), code == 65) << code;

    struct Case {
        std::string_view differences;
        std::vector<std::pair<int, std::string>> named;
        std::vector<int> empty;
    };
    // Codes outside 0..255 are dropped, not wrapped: f would fall on 256 and must not appear at 0,
    // nor a, at -1, at 255. A fraction is cut off, so 65.7 starts at 65. Elements that are neither
    // numbers nor names do not use up a code.
    const Case cases[] = {
        {"[254/d/e/f]", {{254, "d"}, {255, "e"}}, {0}},
        {"[-1/a 66/b]", {{66, "b"}}, {0, 255}},
        {"[65.7/x]", {{65, "x"}}, {66}},
        {"[65/x 11 0 R/y]", {{65, "x"}, {66, "y"}}, {}},  // an element that fails is skipped
        {"[65 (s) true/x]", {{65, "x"}}, {}},
    };
    for (const Case& c : cases) {
        // The empty base makes sure that any name found was put there by /Differences.
        const SimpleEncoding encoding = encoding_ok(fmt::format("<</Encoding<</Differences{}>>>>", c.differences),
                                                    empty_encoding());
        for (const auto& [code, name] : c.named) {
            EXPECT_EQ(name_at(encoding, code), name) << c.differences << " " << code;
        }
        for (const int code : c.empty) EXPECT_FALSE(name_at(encoding, code)) << c.differences << " " << code;
    }
}

// A broken reference in place of the encoding, its base or the whole array fails the font. The
// same reference as one element of the array is skipped, as the Differences test shows.
TEST(ReadSimpleFontEncoding, UnreadableEntriesFailTheFont) {
    for (const std::string_view dict :
         {"<</Encoding 11 0 R>>", "<</Encoding<</BaseEncoding 11 0 R>>>>", "<</Encoding<</Differences 11 0 R>>>>"})
        EXPECT_FALSE(encoding_of(dict, std::nullopt).has_value()) << dict;
}

}  // namespace
}  // namespace velkora::pdf
