/*
 * Checks how load_pdf_font turns a font dictionary into a PdfFont and how the functions on it map
 * between codes, text, widths and glyphs. load_font places a dictionary as object 10 in a small
 * file with any streams it refers to; font_of unwraps the result for dictionaries that must load.
 * Many cases tell a refusal from an error: a refused font still loads and can be read, but
 * font_code_for_char will not give codes for new text in it. The later tests embed font programs
 * from fixtures or from an installed font.
 */
#include "velkora-pdf/font.hpp"

#include <gtest/gtest.h>

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

struct Loaded {
    std::unique_ptr<PdfDocument> document;
    // Starts as an error, so that a file which does not load leaves a failed font and not an empty
    // one that looks loaded.
    std::expected<PdfFont, PdfError> font = std::unexpected(PdfError::corrupt(""));
};

// Loads the font dictionary `dict` as object 10 of a file that also holds `extra`.
Loaded load_font(std::string_view dict, PdfBuilder extra = {}) {
    // extra is a copy, so a test can hand the same builder to several fonts without object 10 of
    // one reaching the next.
    extra.pages({});
    extra.object(10, std::string(dict));
    Loaded loaded;
    loaded.document = extra.load();
    if (!loaded.document) return loaded;
    auto object = load_object(*loaded.document, 10, 0);
    EXPECT_TRUE(object && object->dictionary());
    loaded.font = load_pdf_font(*loaded.document, *object->dictionary());
    return loaded;
}

// The document is destroyed when this returns and the tests go on using the font, so a PdfFont
// must not depend on its document after loading.
PdfFont font_of(std::string_view dict, PdfBuilder extra = {}) {
    auto loaded = load_font(dict, std::move(extra));
    // The message is evaluated only when the check fails, which is the one case where error() may
    // be called.
    EXPECT_TRUE(loaded.font.has_value()) << pdf_error_to_string(loaded.font.error());
    return loaded.font ? std::move(*loaded.font) : PdfFont{};
}

std::string fixture_font(std::string_view name) {
    return testing::read_file(testing::fixture_path(std::string("text/") + std::string(name)));
}

// Codes 1 and 3 both give A, code 4 gives the two letters fi, and code 5 is mapped to an empty
// text, which is not the same as having no mapping.
constexpr std::string_view kToUnicodeAB =
    "beginbfchar <0001> <0041> <0002> <0042> <0003> <0041> <0004> <00660069> <0005> <> endbfchar";

// Every entry has a default, so an empty dictionary loads. The missing widths are recorded as a
// refusal reason, and text can still be read through StandardEncoding.
TEST(LoadPdfFont, EmptyDictionaryIsAnUnnamedStandardFont) {
    const PdfFont font = font_of("<<>>");
    EXPECT_EQ(font.name, "(без имени)");
    EXPECT_EQ(font.kind, FontKind::Type1);
    EXPECT_EQ(font.encoding, encoding_from_table(standard_encoding_table()));
    EXPECT_EQ(font.refusal_reason, std::string(kRefusalNoWidths));
    EXPECT_EQ(font_text_for_code(font, 'A'), "A");
    EXPECT_EQ(font_text_for_code(font, 0x27), "\xE2\x80\x99");  // quoteright
    EXPECT_FALSE(font_glyph_width(font, 'A'));
    EXPECT_EQ(font.ascent, 900);
    EXPECT_EQ(font.descent, -200);
}

// References in /Subtype and /BaseFont are not followed: object 11 says TrueType, but the font
// stays Type1 and unnamed. For the Type3 font, a /ToUnicode that points to no object does not fail
// the load either.
TEST(LoadPdfFont, NamesAndSubtypesAreReadOnlyInPlace) {
    PdfBuilder extra;
    extra.object(11, "/TrueType").object(12, "/Indirect");
    const PdfFont font = font_of("<</Subtype 11 0 R/BaseFont 12 0 R>>", extra);
    EXPECT_EQ(font.kind, FontKind::Type1);
    EXPECT_EQ(font.name, "(без имени)");
    const PdfFont type3 = font_of("<</Subtype/Type3/BaseFont/Pictures/Widths[500]/ToUnicode 99 0 R>>");
    EXPECT_EQ(type3.kind, FontKind::Type3);
    EXPECT_EQ(type3.refusal_reason, std::string(kRefusalType3));
    EXPECT_FALSE(font_glyph_width(type3, 0));
}

TEST(LoadPdfFont, StandardFontsWithoutWidthsAreMeasuredByTheirOwnMetrics) {
    const PdfFont helvetica = font_of("<</Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    EXPECT_EQ(font_glyph_width(helvetica, 'i'), 222);
    EXPECT_EQ(font_glyph_width(helvetica, 0x80), 556);  // Euro through the encoding's name
    // The built-in metrics serve for measuring only; without /Widths the font is still refused for
    // new text.
    EXPECT_EQ(helvetica.refusal_reason, std::string(kRefusalNoWidths));
    const PdfFont unknown = font_of("<</Subtype/Type1/BaseFont/NotAStandardFont>>");
    EXPECT_FALSE(font_glyph_width(unknown, 'i'));
}

TEST(LoadPdfFont, CompositeEncodings) {
    PdfBuilder extra;
    extra.stream(20, "", kToUnicodeAB);
    const PdfFont vertical = font_of(
        "<</Subtype/Type0/BaseFont/V/Encoding/Identity-V/ToUnicode 20 0 R"
        "/DescendantFonts 99 0 R>>",
        extra);
    // A refused encoding does not need its descendant, so the dangling 99 0 R is no error here.
    // Codes are still read as two bytes, with the default width of 1000.
    EXPECT_EQ(vertical.kind, FontKind::CidType2);
    EXPECT_EQ(vertical.refusal_reason, "предопределённая CMap «Identity-V» не поддерживается");
    // The length is given because the string starts with a zero byte, which would end it at once
    // if it were read as a C string.
    EXPECT_EQ(font_decode_string(vertical, std::string("\x00\x01\x00\x02", 4)).size(), 2u);
    EXPECT_EQ(font_glyph_width(vertical, 1), 1000);
    EXPECT_EQ(font_text_for_code(vertical, 2), "B");

    const PdfFont embedded = font_of("<</Subtype/Type0/BaseFont/E/Encoding 20 0 R>>", extra);
    EXPECT_EQ(embedded.refusal_reason, std::string(kRefusalEmbeddedCMap));

    const PdfFont no_to_unicode = font_of(
        "<</Subtype/Type0/BaseFont/N/Encoding/Identity-H/DescendantFonts[<</Subtype/CIDFontType0>>]>>");
    EXPECT_EQ(no_to_unicode.kind, FontKind::CidType0);
    EXPECT_EQ(no_to_unicode.refusal_reason, std::string(kRefusalNoToUnicode));

    // Identity-H does need a descendant. A missing entry or one that is no array is reported
    // differently from an array without a usable font in it.
    for (const auto& [descendants, text] :
         {std::pair{"", "шрифт не поддерживается: F: нет DescendantFonts"},
          std::pair{"/DescendantFonts 5", "шрифт не поддерживается: F: нет DescendantFonts"},
          std::pair{"/DescendantFonts[]", "шрифт не поддерживается: F: нет CIDFont"},
          std::pair{"/DescendantFonts[99 0 R]", "шрифт не поддерживается: F: нет CIDFont"}}) {
        auto loaded = load_font(fmt::format("<</Subtype/Type0/BaseFont/F/Encoding/Identity-H{}>>", descendants));
        ASSERT_FALSE(loaded.font.has_value()) << descendants;
        EXPECT_EQ(loaded.font.error().kind(), PdfErrorKind::UnsupportedFont);
        EXPECT_EQ(pdf_error_to_string(loaded.font.error()), text);
    }
}

// With Identity-H a code is also the CID, so the tests below can give widths by CID and ask for
// them by code.
std::string composite(std::string_view cid_font, std::string_view extra_type0 = "") {
    return fmt::format("<</Subtype/Type0/BaseFont/C/Encoding/Identity-H/DescendantFonts[<<{}>>]{}>>", cid_font,
                       extra_type0);
}

TEST(LoadPdfFont, CompositeWidths) {
    PdfBuilder extra;
    extra.object(30, "600");
    // Both forms of /W occur: a start with a list, where 1 covers codes 1 to 3 and the last width
    // is a reference to 600, and a first, last and width triple, where 12 is included.
    const PdfFont font = font_of(composite("/DW 250/W[1[500 null 30 0 R] 10 12 700 20 [1] 21 22]"), extra);
    EXPECT_EQ(font_glyph_width(font, 1), 500);
    EXPECT_EQ(font_glyph_width(font, 2), 250);  // null used up code 2
    EXPECT_EQ(font_glyph_width(font, 3), 600);
    for (const std::uint32_t code : {10u, 11u, 12u}) EXPECT_EQ(font_glyph_width(font, code), 700);
    EXPECT_EQ(font_glyph_width(font, 20), 1);
    EXPECT_EQ(font_glyph_width(font, 21), 250);  // the incomplete triple is ignored

    const PdfFont full = font_of(composite("/W[0 65535 400]"));
    EXPECT_EQ(full.cid_widths.size(), 65536u);
    // A range that ends past 65535 or runs backwards is dropped whole, not shortened to its valid
    // part.
    EXPECT_TRUE(font_of(composite("/W[0 65536 400]")).cid_widths.empty());
    EXPECT_TRUE(font_of(composite("/W[10 5 400]")).cid_widths.empty());
    // Zero is a real default width and is not replaced by 1000.
    EXPECT_EQ(font_of(composite("/DW 0")).default_width, 0);
}

// Forty full ranges ask for 40 · 65536 = 2,621,440 assignments while the map never holds more than
// 65536 entries. The work is therefore limited by itself, not through the size of the map.
TEST(LoadPdfFont, HugeWidthArraysAreBounded) {
    std::string w = "/W[";
    for (int i = 0; i < 40; ++i) w += "0 65535 1 ";
    w += "7 7 9]";
    const PdfFont font = font_of(composite(w));
    EXPECT_EQ(font.cid_widths.size(), 65536u);
    EXPECT_EQ(font_glyph_width(font, 7), 1);  // the last range came after the budget
}

TEST(LoadPdfFont, CompositeCodesTextAndGlyphs) {
    PdfBuilder extra;
    extra.stream(20, "", kToUnicodeAB).stream(21, "", std::string("\x00\x05\x00\x07\x09", 5));
    const PdfFont font = font_of(composite("/CIDToGIDMap 21 0 R", "/ToUnicode 20 0 R"), extra);
    const auto codes = font_decode_string(font, std::string("\x00\x01\x41", 3));
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], (ShownCode{2, 1, false}));
    // The odd last byte 0x41 is taken as the high byte of a code whose low byte is zero. The odd
    // byte 09 of the /CIDToGIDMap stream is completed in the same way, to 0x0900.
    EXPECT_EQ(codes[1], (ShownCode{2, 0x4100, false}));
    EXPECT_EQ(font.cid_to_gid, (std::vector<std::uint16_t>{5, 7, 0x0900}));
    EXPECT_EQ(font.char_to_code.at(U'A'), 1u);       // the lowest of codes 1 and 3
    EXPECT_FALSE(font.char_to_code.contains(U'f'));  // a ligature never enters
    EXPECT_EQ(font_text_for_code(font, 4), "fi");
    EXPECT_EQ(font_text_for_code(font, 5), "");
    // Code 6 has no mapping and gives no value, while code 5 above is mapped and gives an empty
    // string.
    EXPECT_FALSE(font_text_for_code(font, 6));
    // A space of a composite font is no word-spacing space.
    EXPECT_FALSE(font_decode_string(font, std::string("\x00\x20", 2))[0].is_space);
}

TEST(LoadPdfFont, DescriptorValues) {
    struct Case {
        std::string_view descriptor;
        double ascent, descent;
    };
    // A descent given as positive is turned negative, and zeros count as missing, so the defaults
    // 900 and -200 return.
    for (const Case& c : {Case{"/Descent 200", 900, -200}, Case{"/Descent -150/Ascent 750", 750, -150},
                          Case{"/Descent 0/Ascent 0", 900, -200}}) {
        const PdfFont font = font_of(fmt::format("<</FontDescriptor<<{}>>>>", c.descriptor));
        EXPECT_EQ(font.ascent, c.ascent) << c.descriptor;
        EXPECT_EQ(font.descent, c.descent) << c.descriptor;
    }
    const PdfFont font = font_of("<</FontDescriptor<</Flags 262178.9/StemV 80/FontWeight 700/ItalicAngle -12>>>>");
    // The fraction is cut off: 262178.9 becomes 262178.
    EXPECT_EQ(font.flags, 262178);
    EXPECT_EQ(font.stem_v, 80);
    EXPECT_EQ(font.font_weight, 700);
    EXPECT_EQ(font.italic_angle, -12);
    // A reference that cannot be followed fails the font.
    EXPECT_FALSE(load_font("<</FontDescriptor<</Ascent 99 0 R>>>>", PdfBuilder{}.object(99, "<<")).font);
}

TEST(LoadPdfFont, SimpleWidths) {
    const PdfFont font = font_of(
        "<</Subtype/Type1/FirstChar 32/Widths[250 (x) 600]"
        "/FontDescriptor<</MissingWidth 111>>>>");
    // Codes before /FirstChar have no width at all, whereas /MissingWidth fills in for entries
    // that are no numbers and for codes past the end.
    EXPECT_FALSE(font_glyph_width(font, 31));
    EXPECT_EQ(font_glyph_width(font, 32), 250);
    EXPECT_EQ(font_glyph_width(font, 33), 111);  // not a number
    EXPECT_EQ(font_glyph_width(font, 34), 600);
    EXPECT_EQ(font_glyph_width(font, 35), 111);  // past the end
    EXPECT_FALSE(font.refusal_reason);
    // A negative /FirstChar is raised to 0.
    EXPECT_EQ(font_of("<</FirstChar -4/Widths[]>>").first_char, 0u);
}

TEST(LoadPdfFont, SymbolicFlagChoosesTheDefaultEncoding) {
    PdfBuilder extra;
    extra.stream(40, "", fixture_font("symbol-cmap.ttf"));
    // Flag value 4 marks a symbolic font and 32 a nonsymbolic one. With both set, as in 36, the
    // font counts as nonsymbolic. A symbolic font with an embedded program gets no default
    // encoding, so its codes go through the program's own cmap.
    EXPECT_EQ(font_of("<</FontDescriptor<</Flags 4>>>>").encoding, encoding_from_table(symbol_encoding_table()));
    EXPECT_EQ(font_of("<</FontDescriptor<</Flags 36>>>>").encoding, encoding_from_table(standard_encoding_table()));
    EXPECT_EQ(font_of("<</FontDescriptor<</Flags 4/FontFile2 40 0 R>>>>", extra).encoding, std::nullopt);
    EXPECT_TRUE(font_of("<</FontDescriptor<</Flags 4.0>>>>").symbolic);
    // A fraction is not cut off for this test: 4.5 does not count as 4.
    EXPECT_FALSE(font_of("<</FontDescriptor<</Flags 4.5>>>>").symbolic);
}

TEST(LoadPdfFont, ToUnicodeComesBeforeTheEncoding) {
    PdfBuilder extra;
    extra.stream(20, "", "beginbfchar <41> <> <42> <0410> endbfchar");
    const PdfFont font = font_of("<</ToUnicode 20 0 R/Widths[500 500 500]/FirstChar 65>>", extra);
    // An empty mapping is an answer and stops the fallback to the encoding; C, which is not
    // mapped, does fall back to it.
    EXPECT_EQ(font_text_for_code(font, 'A'), "");
    EXPECT_EQ(font_text_for_code(font, 'B'), "А");
    EXPECT_EQ(font_text_for_code(font, 'C'), "C");
    // The key is the Cyrillic capital that code 0x42 is mapped to. It looks like the Latin A
    // checked on the next line, which no code gives any more.
    EXPECT_EQ(font.char_to_code.at(U'А'), std::uint32_t{'B'});
    EXPECT_FALSE(font.char_to_code.contains(U'A'));
}

TEST(FontCodeForChar, SimpleFontWithoutProgram) {
    const PdfFont font = font_of("<</FirstChar 32/Widths[null 500]/Encoding<</Differences[31/A]>>>>");
    // The widths start at 32, so the 500 belongs to code 33, the exclamation mark.
    EXPECT_EQ(font_code_for_char(font, U'!'), "!");
    EXPECT_EQ(font_code_for_char(font, U' '), " ");  // a space needs no width of its own
    const auto missing = font_code_for_char(font, U'Ж');
    ASSERT_FALSE(missing);
    EXPECT_EQ(pdf_error_to_string(missing.error()),
              "в шрифте «(без имени)» нет буквы «Ж», правка без подстановки шрифта невозможна");
    // The code of A (31) is below /FirstChar: no width at all.
    EXPECT_EQ(font_code_for_char(font, U'A').error().kind(), PdfErrorKind::MissingGlyph);
    // Helvetica can be measured by its standard metrics, but without /Widths it is refused before
    // any letter is looked up.
    const auto refused = font_code_for_char(font_of("<</BaseFont/Helvetica>>"), U'A');
    EXPECT_EQ(pdf_error_to_string(refused.error()), "шрифт не поддерживается: Helvetica: у шрифта нет таблицы ширин");
}

TEST(FontCodeForChar, EmbeddedPrograms) {
    PdfBuilder extra;
    extra.stream(40, "", fixture_font("symbol-cmap.ttf")).stream(41, "", "%!PS-AdobeFont-1.0: X");
    extra.stream(20, "", kToUnicodeAB);
    const PdfFont type1 = font_of("<</BaseFont/T/Widths[500]/FirstChar 65/FontDescriptor<</FontFile 41 0 R>>>>", extra);
    EXPECT_EQ(type1.refusal_reason, std::string(kRefusalType1Program));
    EXPECT_EQ(pdf_error_to_string(font_code_for_char(type1, U'A').error()),
              "шрифт не поддерживается: T: встроенный шрифт Type 1, состав подмножества неизвестен");

    // Composite over the tiny TrueType: codes are glyph ids; glyph 3 (space) has an advance and
    // no outline, and counts as present.
    const PdfFont cid = font_of(
        composite("/Subtype/CIDFontType2/FontDescriptor<</FontFile2 40 0 R>>", "/ToUnicode 30 0 R"),
        PdfBuilder(extra).stream(30, "",
                                 "beginbfchar <0001> <0041> <0003> <0020>"
                                 " <0009> <0042> endbfchar"));
    // The result is the bytes to write into a string, two for each code, and the explicit length
    // keeps the leading zero.
    EXPECT_EQ(font_code_for_char(cid, U'A'), std::string("\x00\x01", 2));
    EXPECT_EQ(font_code_for_char(cid, U' '), std::string("\x00\x03", 2));
    EXPECT_EQ(font_code_for_char(cid, U'B').error().kind(), PdfErrorKind::MissingGlyph);  // glyph 9
}

TEST(GlyphForCode, TrueTypeCmapRoutes) {
    PdfBuilder extra;
    extra.stream(40, "", fixture_font("symbol-cmap.ttf")).stream(41, "", fixture_font("unicode-cmap.ttf"));
    const PdfFont symbolic = font_of("<</Subtype/TrueType/FontDescriptor<</Flags 4/FontFile2 40 0 R>>>>", extra);
    // A symbolic font tries the code in the (3, 0) subtable shifted into the private use area, at
    // F000 and at F100, and then in (1, 0). Code 0x44 is found in none of them and has no glyph.
    EXPECT_EQ(glyph_for_code(symbolic, 0x41), 1);  // U+F041 in (3, 0)
    EXPECT_EQ(glyph_for_code(symbolic, 0x42), 2);  // U+F142
    EXPECT_EQ(glyph_for_code(symbolic, 0x43), 2);  // (1, 0)
    EXPECT_FALSE(glyph_for_code(symbolic, 0x44));
    EXPECT_EQ(font_glyph_width(symbolic, 0x41), 600);  // no /Widths: the program's advance

    const PdfFont named = font_of(
        "<</Subtype/TrueType/Encoding/WinAnsiEncoding"
        "/FontDescriptor<</Flags 32/FontFile2 40 0 R>>>>",
        extra);
    EXPECT_EQ(glyph_for_code(named, 0x41), 1);  // no (3, 1): the (3, 0) lookups follow
    EXPECT_EQ(glyph_for_code(named, 0x43), 2);

    const PdfFont plain = font_of("<</Subtype/TrueType/FontDescriptor<</Flags 32/FontFile2 41 0 R>>>>", extra);
    EXPECT_EQ(glyph_for_code(plain, 2), 2);  // no (3, 0), (3, 1) or (1, 0): the code itself
    // Without a usable subtable the code is taken as the glyph id and is not compared with the
    // number of glyphs. The missing width two lines below is what shows that glyph 200 does not
    // exist.
    EXPECT_EQ(glyph_for_code(plain, 200), 200);
    EXPECT_EQ(font_glyph_width(plain, 1), 600);
    EXPECT_FALSE(font_glyph_width(plain, 200));  // beyond the glyphs
}

TEST(GlyphForCode, CompactFontByNameAndEncoding) {
    // The CFF table of an installed OpenType font, embedded as /FontFile3.
    const std::string otf = testing::read_file("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    // The first match is the tag in the table directory, which comes before the table data. The
    // offset and length therefore stand 8 and 12 bytes after it.
    const auto at = otf.find("CFF ");
    ASSERT_NE(at, std::string::npos);
    auto be32 = [&](std::size_t i) {
        // Widened to 32 unsigned bits before the shift: a byte from 0x80 up, shifted by 24 as an
        // int, would reach the sign bit.
        return (std::uint32_t{static_cast<unsigned char>(otf[i])} << 24) |
               (std::uint32_t{static_cast<unsigned char>(otf[i + 1])} << 16) |
               (std::uint32_t{static_cast<unsigned char>(otf[i + 2])} << 8) | static_cast<unsigned char>(otf[i + 3]);
    };
    const std::string cff = otf.substr(be32(at + 8), be32(at + 12));
    PdfBuilder extra;
    extra.stream(40, "/Subtype/Type1C", cff);
    const PdfFont font = font_of(
        "<</Subtype/Type1/Encoding<</Differences[65/B/nosuch]>>"
        "/FontDescriptor<</FontFile3 40 0 R>>>>",
        extra);
    ASSERT_TRUE(font.program);
    EXPECT_EQ(font.program->format, FontProgramFormat::Cff);
    EXPECT_EQ(glyph_for_code(font, 65), 35);  // B through the charset
    // /Differences gives code 66 a name the font does not have, so the font's own encoding is
    // asked, where 66 is B again. Code 67 has no difference and gives the next glyph, C.
    EXPECT_EQ(glyph_for_code(font, 66), 35);  // nosuch: the font's own standard encoding
    EXPECT_EQ(glyph_for_code(font, 67), 36);
    // The font has 855 glyphs, so 854 is the last id.
    EXPECT_TRUE(glyph_exists(*font.program, 854));
    EXPECT_FALSE(glyph_exists(*font.program, 855));
    EXPECT_FALSE(font_glyph_width(font, 65));  // no /Widths and not sfnt data
}

}  // namespace
}  // namespace velkora::pdf
