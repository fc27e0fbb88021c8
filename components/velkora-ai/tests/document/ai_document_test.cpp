/*
 * Checks how a comparable document becomes the numbered text blocks given to a model, and how
 * these are rendered, looked up and searched. Each test builds a small document block by block,
 * converts it and compares exact output. Pages and blocks are counted from zero in the data; the
 * printed page number is one higher, while the printed block number stays as it is. Expected
 * strings include the blank lines and page headers, so a change of layout shows up in several
 * tests at once.
 */
#include <gtest/gtest.h>

#include "velkora-ai/document.hpp"
#include "velkora-text/text.hpp"

#include "document/document_builder.hpp"

using namespace velkora::ai;
using velkora::ai::testing::DocumentBuilder;
using velkora::compare::CompareBlockKind;

namespace {

// The count is of copies, not bytes: "ж" takes two bytes in UTF-8, so 200 copies are 400 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The page count is stated, not worked out from the blocks, and pending lists zero-based pages
// still being recognized.
AiDocument make(const DocumentBuilder& builder, std::uint64_t pages = 10, std::vector<std::uint64_t> pending = {}) {
    return ai_document_from_comparable(builder.document(), pages, std::move(pending));
}

}  // namespace

TEST(AiDocument, BlocksTextsAndKeys) {
    DocumentBuilder b;
    b.block(0, {"## 1. Введение"}, CompareBlockKind::Heading)
        .block(0, {"#1"}, CompareBlockKind::Heading)
        .block(0, {"A", "B", "C"}, CompareBlockKind::TableRow)
        .block(std::nullopt, {"первый пункт", "", "дальше"}, CompareBlockKind::ListItem)
        .block(1, {"Сумма договора, 100 руб."});
    const AiDocument d = make(b);
    ASSERT_EQ(d.blocks.size(), 5u);
    // Heading marks in the source are stripped from the text, with or without a blank after them;
    // block_line puts its own mark back.
    EXPECT_EQ(d.blocks[0].text, "1. Введение");
    EXPECT_EQ(d.blocks[1].text, "1");
    EXPECT_EQ(block_line(d.blocks[0]), "[стр. 1, b0] ## 1. Введение");
    EXPECT_EQ(block_line(d.blocks[2]), "[стр. 1, b2] | A | B | C");
    // Parts are joined with a blank, so the empty middle part leaves two in a row. A block without
    // a page shows only its number.
    EXPECT_EQ(block_line(d.blocks[3]), "[b3] - первый пункт  дальше");
    EXPECT_EQ(d.blocks[4].words[1].key, "договора");
    EXPECT_EQ(d.blocks[4].words[3].key, "руб");
    // A word may have an empty key and still keep its place, so word positions do not shift.
    EXPECT_EQ(d.blocks[0].words[0].key, "");
    // NFC: a decomposed й matches the composed one.
    EXPECT_EQ(query_terms("И\xCC\x86"), std::vector<std::string>{"й"});
    // Terms are lower-cased and lose their punctuation. The lone dash gives no term, and repeated
    // terms are kept.
    EXPECT_EQ(query_terms("  Договор,  договор — "), (std::vector<std::string>{"договор", "договор"}));
}

TEST(AiDocument, RenderingWithinABudget) {
    DocumentBuilder b;
    b.block(0, {"один"}).block(0, {"два"}).block(std::nullopt, {"вне"}).block(1, {"три"}).block(1, {"четыре"});
    const AiDocument d = make(b);
    const RenderedBlocks all = render_document_text(d, 10000);
    EXPECT_EQ(all.text,
              "\n--- страница 1 ---\n[стр. 1, b0] один\n[стр. 1, b1] два\n[b2] вне\n"
              "\n--- страница 2 ---\n[стр. 2, b3] три\n[стр. 2, b4] четыре\n");
    EXPECT_FALSE(all.truncated);
    const std::string cut = "\n… (обрезано: запросите продолжение через read_pages или read_blocks)\n";
    // Even a budget of 0 yields the page header and the notice, so the reader of the text learns
    // that something was left out.
    EXPECT_EQ(render_document_text(d, 0), (RenderedBlocks{"\n--- страница 1 ---\n" + cut, true}));
    std::vector<const AiBlock*> unpaged = {&d.blocks[2]};
    EXPECT_EQ(render_block_list(unpaged, 0), (RenderedBlocks{cut, true}));
    // Fitting exactly: the characters before the last line plus its own equal the budget.
    const std::size_t exact = velkora::text::code_point_count(
        "\n--- страница 1 ---\n[стр. 1, b0] один\n[стр. 1, b1] два");
    const std::vector<const AiBlock*> two = {&d.blocks[0], &d.blocks[1]};
    EXPECT_FALSE(render_block_list(two, exact).truncated);
    EXPECT_TRUE(render_block_list(two, exact - 1).truncated);
}

TEST(AiDocument, Pages) {
    DocumentBuilder b;
    b.block(0, {"первая"}).block(std::nullopt, {"без страницы"}).block(2, {"третья"});
    // Pending pages 1 and 4 print as 2 and 5, and the repeated 1 is announced once.
    const AiDocument d = make(b, 10, {1, 1, 4});
    // An end before the start is not swapped: only page 3 comes out, not pages 1 to 3.
    EXPECT_EQ(render_pages(d, 3, 1, 1000), "\n--- страница 3 ---\n[стр. 3, b2] третья\n");
    // Page 0 is taken as page 1. A block without a page goes with the page before it.
    EXPECT_EQ(render_pages(d, 0, 0, 1000), "\n--- страница 1 ---\n[стр. 1, b0] первая\n[b1] без страницы\n");
    EXPECT_EQ(render_pages(d, 2, 2, 1000), "(страница 2 ещё распознаётся)\nНа этих страницах текста нет.");
    EXPECT_EQ(render_pages(d, 1, 2, 1000),
              "(страница 2 ещё распознаётся)\n\n--- страница 1 ---\n[стр. 1, b0] первая\n[b1] без страницы\n");
    EXPECT_EQ(render_pages(d, 50, 60, 1000), "На этих страницах текста нет.");
    // The largest end value stands for "to the last page" and must not overflow when converted to
    // a zero-based page.
    EXPECT_EQ(render_pages(d, 4, UINT64_MAX, 1000), "(страница 5 ещё распознаётся)\nНа этих страницах текста нет.");
    // The block without a page belongs to page 1 here, so a range from page 2 must not pick it up.
    EXPECT_EQ(render_pages(d, 2, UINT64_MAX, 1000).find("без страницы"), std::string::npos);
}

TEST(AiDocument, BlocksByNumberAndLoci) {
    DocumentBuilder b;
    for (int i = 0; i < 10; ++i) b.block(0, {"блок " + std::to_string(i)});
    b.block(1, {"без ссылок"}, CompareBlockKind::Paragraph, false);
    const AiDocument d = make(b);
    const std::vector<std::uint64_t> twice = {5, 5, 99};
    // A number asked for twice is rendered twice, and the unknown 99 is passed over silently as
    // long as another block is found.
    EXPECT_EQ(render_blocks_by_number(d, twice, 1000),
              "\n--- страница 1 ---\n[стр. 1, b5] блок 5\n[стр. 1, b5] блок 5\n");
    const std::vector<std::uint64_t> none = {99};
    EXPECT_EQ(render_blocks_by_number(d, none, 1000), "Таких блоков нет.");
    EXPECT_EQ(render_blocks_by_number(d, {}, 1000), "Таких блоков нет.");
    EXPECT_EQ(block_locus(d, 1), (Locus{0, {102, 103}}));
    EXPECT_EQ(block_locus(d, 10), (Locus{1, {}}));
    // Block 11 is one past the end and has no locus, whereas block 10 exists and has one with an
    // empty list.
    EXPECT_EQ(block_locus(d, 11), std::nullopt);
}

TEST(AiDocument, TableOfContents) {
    EXPECT_EQ(document_info_text(make(DocumentBuilder("Пусто"), 0)), "Документ «Пусто», страниц 0, блоков 0.\n");
    DocumentBuilder b;
    b.block(0, {"Заголовок"}, CompareBlockKind::Heading)
        .block(0, {"текст"})
        .block(1, {repeat("ж", 200)})
        .block(1, {"ещё"})
        .block(std::nullopt, {"Раздел"}, CompareBlockKind::Heading)
        .block(std::nullopt, {"вне"})
        .block(1, {"снова"});
    // Headings are listed, and a page without any is represented by its first block, cut to 90
    // characters. Page 2 therefore shows b2 but neither b3 nor b6, which returns to that page
    // later.
    EXPECT_EQ(document_info_text(make(b, 2)),
              "Документ «Договор», страниц 2, блоков 7.\n[стр. 1, b0] Заголовок\n[стр. 2, b2] " + repeat("ж", 90) +
                  "\n[b4] Раздел\n");
}

TEST(AiDocument, Search) {
    DocumentBuilder b;
    b.block(0, {"Настоящий Договора, вступает"})
        .block(0, {"бессрок действиям и сроки действия"})
        .block(1, {"договор договор"});
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += (i ? " w" : "w") + std::to_string(i);
    b.block(2, {thirty});
    const AiDocument d = make(b);
    auto hits = search_document(d, "договор", 40);
    // Block 2 contains the word twice but counts as one hit.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (AiSearchHit{0, "[стр. 1, b0] …Настоящий Договора, вступает…"}));
    EXPECT_EQ(hits[1].block, 2u);
    hits = search_document(d, "срок действия", 40);
    ASSERT_EQ(hits.size(), 1u);
    // A term matches at the start of a word: "сроки" begins with "срок", while "бессрок" only ends
    // with it.
    EXPECT_EQ(hits[0].line, "[стр. 1, b1] …бессрок действиям и сроки действия…");
    // The excerpt takes up to eight words on each side of the match: w4 + 8 gives w12, and the
    // left side stops at w0. For w25 w26 below it starts at 25 - 8 = 17 and stops at the last
    // word, w29.
    EXPECT_EQ(search_document(d, "w3 w4", 40).at(0).line, "[стр. 3, b3] …w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12…");
    EXPECT_EQ(search_document(d, "w25 w26", 40).at(0).line,
              "[стр. 3, b3] …w17 w18 w19 w20 w21 w22 w23 w24 w25 w26 w27 w28 w29…");
    EXPECT_TRUE(search_document(d, " — ", 40).empty());
    DocumentBuilder many;
    for (int i = 0; i < 41; ++i) many.block(0, {"слово"});
    EXPECT_EQ(search_document(make(many), "слово", 40).size(), 40u);
}

TEST(AiDocument, Phrases) {
    DocumentBuilder b;
    b.block(0, {"Сумма договора: 100"}).block(0, {"Сумма – договора"}).block(0, {"а а а"});
    const AiDocument d = make(b);
    EXPECT_EQ(find_phrase_in_block(d, 0, "сумма договора"), (PhraseMatch{0, 0, 2}));
    EXPECT_EQ(find_phrase_in_block(d, 0, "Сумма договора:"), (PhraseMatch{0, 0, 2}));
    // The dash between the two words is a word of its own, so they are not adjacent and the phrase
    // is not found.
    EXPECT_EQ(find_phrase_in_block(d, 1, "сумма договора"), std::nullopt);
    EXPECT_EQ(find_phrase_in_block(d, 0, ": –"), std::nullopt);
    EXPECT_EQ(find_phrase_in_block(d, 3, "сумма"), std::nullopt);
    // After a match the search goes on behind it, so the overlapping pair at words 1 and 2 is not
    // reported.
    EXPECT_EQ(find_phrase_occurrences(d, "а а"), (std::vector<PhraseMatch>{{2, 0, 2}}));
    EXPECT_EQ(find_phrase_occurrences(d, "сумма"), (std::vector<PhraseMatch>{{0, 0, 1}, {1, 0, 1}}));
}
