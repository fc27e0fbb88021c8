#include "velkora-text/text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkora::text {
namespace {

struct KeyCase {
    std::string text;
    bool ignore_case;
    bool ignore_punct;
    std::string key;
};

TEST(TokenMatchKey, ComposesLowerCasesAndTrimsWithoutFolding) {
    const std::vector<KeyCase> cases = {
        {"Договор,", true, true, "договор"},
        {"Договор,", false, false, "Договор,"},
        {"Е\u0308лка", false, false, "Ёлка"},  // NFC composes E and the diaeresis
        {"Ёлка", true, true, "ёлка"},          // no fold of Ё, unlike the comparison key
        {"\uFB01le", true, true, "\uFB01le"},  // NFC keeps the ligature
        {"x\u00B2", false, true, "x\u00B2"},   // a superscript digit is numeric
        {"«слово»", true, true, "слово"},
        {"а«б»в", false, true, "а«б»в"},  // the inside is unchanged
        {"\u2014", true, true, ""},
        {"...", true, true, ""},
        {"ΣΊΣΥΦΟΣ", true, false, "σίσυφος"},  // final sigma
        {"ПЛАН-2024.", true, true, "план-2024"},
        {"", true, true, ""},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(token_match_key(c.text, c.ignore_case, c.ignore_punct), c.key)
            << c.text << " lower=" << c.ignore_case << " trim=" << c.ignore_punct;
    }
}

TEST(WhiteSpace, CutsAndTrimsAtTheUnicodeWhiteSpaceSet) {
    const std::string text = "\u3000 один\tдва\u00A0три\u2028четыре\u0085пять\u200Bшесть\r\n";
    const std::vector<std::string_view> words = split_at_white_space(text);
    ASSERT_EQ(words.size(), 5U);
    EXPECT_EQ(words[0], "один");
    EXPECT_EQ(words[3], "четыре");
    EXPECT_EQ(words[4], "пять\u200Bшесть");  // a zero-width space is not white space
    EXPECT_EQ(trim_white_space("\u2003 слово \u202F"), "слово");
    EXPECT_EQ(trim_white_space(" \t "), "");
    EXPECT_TRUE(split_at_white_space("").empty());
}

// Ill-formed bytes at either edge are characters of their own, never white space, and white
// space after them is still cut.
TEST(WhiteSpace, TrimKeepsIllFormedBytesAtTheEdges) {
    const struct {
        std::string_view text, trimmed;
    } cases[] = {
        {"\xE2\x80 a \xE2\x80\x83", "\xE2\x80 a"},
        {"a \x80\x80", "a \x80\x80"},
        {" \x80 ", "\x80"},
        {"\xE2\x80\x83\xE2\x80", "\xE2\x80"},
        {"\xC2\xA0\xC2", "\xC2"},
        {"\xA0 x", "\xA0 x"},
        {"\u00A0\u3000", ""},
        {"слово", "слово"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(Utf8, ValidityAndIllFormedBytes) {
    EXPECT_TRUE(is_valid_utf8("текст ok"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xE1"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xC1\xBF"));      // an overlong form
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));      // cut short
    EXPECT_EQ(code_points("a\xFF"
                          "б"),
              U"a\uFFFDб");
    EXPECT_EQ(split_at_white_space("a\xFF b").size(), 2U);
}

// The walkers of the program read one text alike: a maximal ill-formed part is one character,
// none when the caller asks for scalar values only, U+FFFD otherwise.
TEST(Utf8, IllFormedPartsAreOneCharacterEach) {
    const std::string text =
        "я\xE2\x82"
        "b\xED\xA0\x80"
        "\xF0\x9F\x98\x80";
    std::vector<std::optional<char32_t>> read;
    for (std::size_t at = 0; at < text.size();) read.push_back(next_scalar_value(text, at));
    const std::vector<std::optional<char32_t>> expected = {U'я',         std::nullopt, U'b',         std::nullopt,
                                                           std::nullopt, std::nullopt, U'\U0001F600'};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(code_point_count(text), expected.size());
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(lossy_utf8(text), "я" + r + "b" + r + r + r + "\xF0\x9F\x98\x80");
}

TEST(Utf8, OnlyScalarValuesAreWritten) {
    std::string out;
    for (const char32_t c : {U'a', U'ж', char32_t{0xD800}, U'\U0010FFFF', char32_t{0x110000}}) append_utf8(out, c);
    EXPECT_EQ(out, "aж\xF4\x8F\xBF\xBF");
    EXPECT_TRUE(is_valid_utf8(out));
}

TEST(LowerCase, OneCharacterAloneAndWholeTexts) {
    const std::vector<std::pair<char32_t, std::string>> alone = {
        {U'Ж', "ж"}, {U'Ё', "ё"}, {U'İ', "i\u0307"}, {U'Σ', "σ"}, {U'7', "7"}, {U'\U00010400', "\U00010428"}};
    for (const auto& [c, lower] : alone) {
        std::string out;
        append_lower_case(out, c);
        EXPECT_EQ(out, lower) << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(full_lower_case("ΟΔΟΣ"), "\u03BF\u03B4\u03BF\u03C2");  // the final sigma needs the whole word
    EXPECT_EQ(fold_key("«Слово»", true, true), "слово");
    EXPECT_EQ(fold_key("«Слово»", false, false), "«Слово»");
}

}  // namespace
}  // namespace velkora::text
