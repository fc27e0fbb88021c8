#include "velkora-compare/text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
        {"\u2212"
         "5",
         false, false, "-5"},
        {"don\u2019t", false, false, "don't"},
        {"`quoted\u2018", false, false, "'quoted'"},
        {"\u00B4", false, false, " \u0301"},  // NFKC makes the acute a space and a combining mark first
        {"\u201Eцитата\u201C", true, true, "цитата"},
        {"\uFB01le", false, false, "file"},  // NFKC: the ligature becomes two letters
        {"x\u00B2", false, false, "x2"},     // NFKC: superscript two
        {"\u2033", false, false, "\"\""},    // NFKC: a double prime is two primes first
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

}  // namespace
}  // namespace velkora::compare
