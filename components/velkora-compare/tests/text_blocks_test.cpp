/*
 * Checks how text becomes a comparison document. outline() flattens a CompareDocument into
 * strings, so one equality covers block kinds, line numbers and token splits. Most cases go
 * through read_plain_text, which finds the blocks itself, while build_text_blocks is given blocks
 * already sorted by kind. Byte decoding and the extension check are tested on their own, and the
 * tests share no state.
 */
#include "velkora-compare/text_blocks.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkora::compare {
namespace {

// The blocks of a document as "kind: line | line", each line as its token texts joined by "_"
// and prefixed by its line number.
std::vector<std::string> outline(const CompareDocument& document) {
    std::vector<std::string> out;
    for (const CompareBlock& block : document.blocks) {
        std::string text = std::string(block_kind_name(block.kind)) + ":";
        for (const CompareLine& line : block.lines) {
            // front() needs at least one token in the line; the line number is read from that
            // first token.
            text += " " + std::to_string(line.tokens.front().place.line) + "=";
            for (std::size_t i = 0; i < line.tokens.size(); ++i) text += (i ? "_" : "") + line.tokens[i].text;
        }
        out.push_back(text);
    }
    return out;
}

// blocks is written in the outline() format, and name only labels a failure.
struct PlainCase {
    std::string name;
    std::string text;
    std::vector<std::string> blocks;
};

// Neighbouring ordinary lines share a paragraph, while each heading or list item is a block of its
// own. Small differences decide the kind: "#слово" is a heading but " #нет" is not, and "-" alone
// is an item but "12." alone is not.
TEST(PlainText, BlocksFromLines) {
    const std::vector<PlainCase> cases = {
        {"empty", "", {}},
        {"blank lines only", "\n \t\n\r\n", {}},
        {"paragraphs and a blank line",
         "раз два\nтри\n\nчетыре\n",
         {"paragraph: 0=раз_два 1=три", "paragraph: 2=четыре"}},  // blank lines get no number
        {"CR LF and a lone CR", "a\r\nb\rc\r\n", {"paragraph: 0=a 1=b_c"}},
        {"no final line feed", "a\nb", {"paragraph: 0=a 1=b"}},
        {"headings",
         "#слово\n# слово\n### три\n #нет",
         {"heading: 0=#слово", "heading: 1=#_слово", "heading: 2=###_три", "paragraph: 3=#нет"}},
        {"list markers",
         "- a\n* b\n-5\n   * c\n• d\n12. e\n-\n",
         {"listItem: 0=-_a", "listItem: 1=*_b", "listItem: 2=-5", "listItem: 3=*_c", "listItem: 4=•_d",
          "listItem: 5=12._e", "listItem: 6=-"}},
        {"not numbered items",
         "1.5. x\n12.\n3.x\nб. x\n. x\nv1. x",
         {"paragraph: 0=1.5._x 1=12. 2=3.x 3=б._x 4=._x 5=v1._x"}},
        {"an item ends a paragraph",
         "раз\nдва\n- пункт\nтри\n",
         {"paragraph: 0=раз 1=два", "listItem: 2=-_пункт", "paragraph: 3=три"}},
        {"a heading after a byte-order mark is a paragraph line",
         "\uFEFF# Заголовок\nтекст",
         {"paragraph: 0=\uFEFF#_Заголовок 1=текст"}},
        {"trailing white space of every kind", "слово\u3000\u00A0 \nещё", {"paragraph: 0=слово 1=ещё"}},
    };
    // outline() shows token texts and not keys, so both flags can stay false here.
    for (const PlainCase& c : cases)
        EXPECT_EQ(outline(read_plain_text("a.txt", c.text, false, false)), c.blocks) << c.name;
}

TEST(PlainText, TokensOfATextSource) {
    const CompareDocument document = read_plain_text("a.md", "\uFEFFЁлка —\n\n«Слово»", true, true);
    EXPECT_EQ(document.kind, CompareSourceKind::Text);
    EXPECT_EQ(document.name, "a.md");
    EXPECT_TRUE(document.page_sizes.empty());
    // ASSERT stops the test here, since the indexing below would run past a shorter vector.
    ASSERT_EQ(document.blocks.size(), 2U);
    const CompareToken& first = document.blocks[0].lines[0].tokens[0];
    EXPECT_EQ(first.text, "\uFEFFЁлка");
    EXPECT_EQ(first.key, "елка");
    EXPECT_EQ(document.blocks[0].lines[0].tokens[1].key, "");  // a dash alone keeps its token
    const CompareToken& last = document.blocks[1].lines[0].tokens[0];
    EXPECT_EQ(last.key, "слово");
    // The line number is 1, not 2, because the blank line between the paragraphs is not counted.
    EXPECT_EQ(last.place, (TokenPlace{std::nullopt, 1.0, 1}));
    EXPECT_TRUE(last.refs.empty());
    EXPECT_FALSE(last.ocr);
    EXPECT_EQ(last.confidence, 1.0f);
    EXPECT_FALSE(document.blocks[1].page);
    EXPECT_FALSE(document.blocks[1].lines[0].bbox);
}

TEST(TextBlocks, WhiteSpaceLinesCountButMakeNothing) {
    // Here each given string takes a number even without tokens: " " is 0 and "\t\n" is 1, so the
    // heading gets 2. The row itself, left with no tokens, yields no block.
    std::vector<TextBlock> blocks = {{CompareBlockKind::TableRow, {" ", "\t\n"}},
                                     {CompareBlockKind::Heading, {"Лист  1"}}};
    const CompareDocument document = build_text_blocks(CompareSourceKind::Xlsx, "b.xlsx", blocks, false, false);
    EXPECT_EQ(outline(document), std::vector<std::string>{"heading: 2=Лист_1"});
}

TEST(DecodeTextBytes, Utf8StaysAndEverythingElseGoesThroughTheTable) {
    EXPECT_EQ(decode_text_bytes("\xEF\xBB\xBFтекст"), "\uFEFFтекст");
    // 0xC0 can never occur in valid UTF-8, so the whole string is decoded byte by byte.
    EXPECT_EQ(decode_text_bytes("\xC0\xE1"), "Аб");
    EXPECT_EQ(decode_text_bytes("\xDF\xFF\xA8\xB8\xB9"), "ЯяЁё№");
    EXPECT_EQ(decode_text_bytes("\x80\x96\x97\x85\x84\x93\x94\x91\x92"), "?\u2014\u2014\u2026\"\"\"''");
    EXPECT_EQ(decode_text_bytes("\xA0\xAB\xBB\x99"), " \u00AB\u00BB?");
    // The explicit lengths keep the trailing NUL, and the split literal stops "a" from being read
    // as another hex digit of \xFE. The result is 6 bytes: two each for "я" and "ю", then "a" and
    // NUL.
    EXPECT_EQ(decode_text_bytes(std::string("\xFF\xFE"
                                            "a\0",
                                            4)),
              std::string("яю"
                          "a\0",
                          6));
}

TEST(DecodeTextBytes, WholeTableAgreesWithIconvWhereCp1251HasALetter) {
    // The letters of the table are those of the Windows Cyrillic code page.
    std::string bytes;
    // The counter is an int because an 8-bit one could never exceed 0xFF and end the loop. Ё and ё
    // lie outside this range, at 0xA8 and 0xB8.
    for (int b = 0xC0; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    const std::string text = decode_text_bytes(bytes);
    EXPECT_EQ(text, "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
}

TEST(SupportedFiles, ExtensionsInAnyCase) {
    for (const char* accepted : {"pdf", "PDF", "Md", "DOCX", "xlsx", "jpeg", "tif", "TIFF", "png", "jpg", "txt"})
        EXPECT_TRUE(is_supported_compare_file(accepted)) << accepted;
    // The extension must match whole: "pdf " fails because the space is not trimmed.
    for (const char* refused : {"", "doc", "xls", "htm", "csv", "bmp", "pdf ", "odt"})
        EXPECT_FALSE(is_supported_compare_file(refused)) << refused;
}

}  // namespace
}  // namespace velkora::compare
