#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkora-compare/text.hpp"

namespace velkora::compare {
namespace {

struct KeyCase {
    std::string text;
    bool ignore_case;
    bool ignore_punct;
    std::string key;
};

TEST(TokenKey, NormalisesFoldsLowerCasesAndTrimsInThatOrder) {
    const std::vector<KeyCase> cases = {
        {"Ёлка", false, false, "Елка"},
        {"Ёлка", true, false, "елка"},
        {"ёж", false, false, "еж"},
        {"«слово»", false, true, "слово"},
        {"«слово»", false, false, "\"слово\""},
        {"а«б»в", false, true, "а\"б\"в"},
        {"пере\u00ADдача", false, false, "передача"},
        {"\uFEFFДоговор", false, false, "Договор"},
        {"\u2014", false, true, ""},
        {"\u2014", false, false, "-"},
        {"\u2212" "5", false, false, "-5"},
        {"don\u2019t", false, false, "don't"},
        {"`quoted\u2018", false, false, "'quoted'"},
        {"\u00B4", false, false, " \u0301"},  // NFKC makes the acute a space and a combining mark first
        {"\u201Eцитата\u201C", true, true, "цитата"},
        {"\uFB01le", false, false, "file"},       // NFKC: the ligature becomes two letters
        {"x\u00B2", false, false, "x2"},          // NFKC: superscript two
        {"\u2033", false, false, "\"\""},         // NFKC: a double prime is two primes first
        {"a\u00A0b", false, false, "a b"},
        {"zero\u200Bwidth\u2060join", false, false, "zerowidthjoin"},
        {"ПЛАН-2024.", true, true, "план-2024"},
        {"...", false, true, ""},
        {"(1)", false, true, "1"},
        {"§", false, true, ""},
        {"ΣΊΣΥΦΟΣ", true, false, "σίσυφος"},  // full lower case with the final sigma
        {"İ", true, false, "i\u0307"},
        {"Word", false, false, "Word"},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(token_key(c.text, c.ignore_case, c.ignore_punct), c.key)
            << c.text << " case=" << c.ignore_case << " punct=" << c.ignore_punct;
    }
}

TEST(TokenKey, AsciiAndUnicodePathsAgree) {
    // A trailing no-break space sends a word down the Unicode path; NFKC makes it a space, which
    // ignore_punct trims, so both paths must give the same key.
    for (const std::string text : {"Hello,", "`x`", "--", "A1", "MiXeD"})
        for (const bool ignore_case : {false, true})
            EXPECT_EQ(token_key(text, ignore_case, true), token_key(text + "\u00A0", ignore_case, true)) << text;
}

TEST(TokenMatchKey, ComposesLowerCasesAndTrimsWithoutFolding) {
    const std::vector<KeyCase> cases = {
        {"Договор,", true, true, "договор"},
        {"Договор,", false, false, "Договор,"},
        {"Е\u0308лка", false, false, "Ёлка"},     // NFC composes E and the diaeresis
        {"Ёлка", true, true, "ёлка"},              // no fold of Ё, unlike the comparison key
        {"\uFB01le", true, true, "\uFB01le"},     // NFC keeps the ligature
        {"x\u00B2", false, true, "x\u00B2"},      // a superscript digit is numeric
        {"«слово»", true, true, "слово"},
        {"а«б»в", false, true, "а«б»в"},            // the inside is unchanged
        {"\u2014", true, true, ""},
        {"...", true, true, ""},
        {"ΣΊΣΥΦΟΣ", true, false, "σίσυφος"},       // final sigma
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

TEST(Utf8, ValidityAndIllFormedBytes) {
    EXPECT_TRUE(is_valid_utf8("текст ok"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xE1"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xC1\xBF"));      // an overlong form
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));      // cut short
    EXPECT_EQ(code_points("a\xFF" "б"), U"a\uFFFDб");
    EXPECT_EQ(split_at_white_space("a\xFF b").size(), 2U);
}

}  // namespace
}  // namespace velkora::compare
