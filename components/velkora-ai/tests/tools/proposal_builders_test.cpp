/*
 * Checks how a model's raw list of edits or actions becomes a numbered proposal with two parts:
 * items a person can accept, and messages for what could not be used. The tests feed JSON arrays
 * to the two builders over one in-memory contract. Edits and redactions are matched by words, so
 * letter case and attached punctuation do not matter, and they carry the ids of the words they
 * cover. Page actions arrive with one-based page numbers and are stored zero-based. Each built
 * proposal takes the next number from the shared counter, even when it is empty.
 */
#include <gtest/gtest.h>

#include "velkora-ai/proposals.hpp"

#include "document/document_builder.hpp"

using namespace velkora::ai;
using nlohmann::json;
using velkora::ai::testing::DocumentBuilder;

namespace {

// The text must be a valid JSON array, since parse throws otherwise; bad input is therefore tested
// as odd elements inside a good array.
std::vector<json> elements(std::string_view text) { return json::parse(text).get<std::vector<json>>(); }

struct Builders {
    AiDocument document;
    std::uint64_t counter = 0;

    ProposalOutcome edits(std::string_view text) { return build_edit_proposal(document, elements(text), counter); }
    ProposalOutcome actions(std::string_view text) { return build_action_proposal(document, elements(text), counter); }
};

// Ten blocks on ten pages; blocks 3 and 9 hold "сумма договора", block 1 reads "Итого Сумма: 100 руб.".
Builders contract(std::uint64_t pages = 10) {
    // Blocks 0 and 1 share page 0, so from block 2 on the page index is the block id minus one.
    // With the default count, the last page has no block.
    DocumentBuilder b;
    b.block(0, {"Договор поставки"})
        .block(0, {"Итого Сумма: 100 руб."})
        .block(1, {"Иванов, подписал"})
        .block(2, {"Сумма договора, указана"})
        .block(3, {"Сумма – договора"})
        .block(4, {"Иванов"})
        .block(5, {"текст"})
        .block(6, {"текст"})
        .block(7, {"текст"})
        .block(8, {"сумма договора"});
    return Builders{ai_document_from_comparable(b.document(), pages, {})};
}

// Builds the expected action as it is stored: pages and "to" are zero-based, and degrees are
// already brought into one clockwise turn. For example, -450 leaves -90 after whole turns are
// removed, and adding 360 gives 270.
Action action(std::string kind, std::vector<std::uint64_t> pages, std::optional<std::uint64_t> to = std::nullopt,
              std::optional<std::int64_t> degrees = std::nullopt) {
    return Action{std::move(kind), std::move(pages), to, degrees};
}

}  // namespace

TEST(EditProposals, FoundByWordKeys) {
    Builders b = contract();
    // An empty list still yields a proposal and moves the counter, so the next id is p2.
    const ProposalOutcome empty = b.edits("[]");
    EXPECT_EQ(empty, (ProposalOutcome{"p1", {}, {}}));
    EXPECT_EQ(b.counter, 1u);

    const ProposalOutcome one = b.edits(
        R"([{"old":" Сумма: 100 руб. ","new":" Сумма: 200 руб. ","reason":"опечатка"}])");
    ASSERT_EQ(one.items.size(), 1u);
    EXPECT_EQ(one.id, "p2");
    // Old and new text are trimmed. Word ids run through the whole document from 100: block 0
    // takes 100 and 101, "Итого" is 102, so the three matched words are 103 to 105.
    EXPECT_EQ(one.items[0],
              (ProposalItem{1, 0, "Сумма: 100 руб.", "Сумма: 200 руб.", "опечатка", {103, 104, 105}, std::nullopt}));

    const auto blocks = [&](std::string_view text) {
        std::vector<std::uint64_t> out;
        for (const ProposalItem& item : b.edits(text).items) out.push_back(item.block);
        return out;
    };
    // A valid block number narrows the search to that block.
    EXPECT_EQ(blocks(R"([{"old":"сумма договора","new":"x","block":3}])"), std::vector<std::uint64_t>{3});
    // Block 3 matches despite its capital letter and comma. Block 4 does not, because a dash
    // stands between its two words.
    EXPECT_EQ(blocks(R"([{"old":"сумма договора","new":"x"}])"), (std::vector<std::uint64_t>{3, 9}));
    // A block hint that leads to no match, such as "5" given as a string or 99 which does not
    // exist, is not an error: the whole document is searched.
    EXPECT_EQ(blocks(R"([{"old":"сумма договора","new":"x","block":"5"}])"), (std::vector<std::uint64_t>{3, 9}));
    EXPECT_EQ(blocks(R"([{"old":"сумма договора","new":"x","block":99}])"), (std::vector<std::uint64_t>{3, 9}));
    // The same words twice give one item and no missing text.
    const ProposalOutcome twice = b.edits(
        R"([{"old":"Договор поставки","new":"a"},{"old":"договор ПОСТАВКИ","new":"b","block":0}])");
    EXPECT_EQ(twice.items.size(), 1u);
    EXPECT_TRUE(twice.missing.empty());
    EXPECT_EQ(twice.items[0].old, "Договор поставки");
}

TEST(EditProposals, WhatGivesNoItem) {
    Builders b = contract();
    const ProposalOutcome out = b.edits(
        R"([{"new":"x"},{"old":"  ","new":"x"},{"old":5},"text",{"old":" неустойка ","new":"x"},{"old":"–","new":""},
            {"old":"указана"}])");
    // Elements without usable old text, including the bare string, are skipped silently. Only text
    // that was given and not matched is reported, trimmed and in quotes. The lone dash counts as
    // not found although block 4 contains one, since it has no word to match.
    EXPECT_EQ(out.missing, (std::vector<std::string>{"«неустойка»", "«–»"}));
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(out.items[0].new_text, "");  // no "new" proposes deleting the words
    EXPECT_EQ(out.items[0].old, "указана");
}

TEST(ActionProposals, PagesAndDescriptions) {
    Builders b = contract();
    // Expects one of two results: an item, or, when that is empty, the message in "missing".
    struct Case {
        std::string element;
        std::optional<ProposalItem> item;
        std::string missing;
    };
    // Page actions belong to no block and cover no words, so block is 0 and the word list is
    // empty; the description shown to the person sits in the old-text field.
    const auto item = [](std::optional<std::uint64_t> page, std::string old, Action a) {
        return ProposalItem{0, page, std::move(old), "", "", {}, std::move(a)};
    };
    // In the first case "3" is read as a number, while the repeated 2, the 0, 99 and 2.5 are
    // dropped, leaving pages 2 and 3. The order given is not kept: [3,1] becomes 1, 3. A "to"
    // outside the ten pages means the end for a move but the beginning for a blank page. Degrees
    // that are absent or a string become 90; 45 and a full turn are refused. Kinds are trimmed,
    // yet case-sensitive.
    const Case cases[] = {
        {R"({"kind":"delete_pages","pages":[2,"3",2,0,99,2.5]})",
         item(1, "Удалить стр. 2, 3", action("delete_pages", {1, 2})), ""},
        {R"({"kind":"delete_pages","pages":[1,2,3,4,5,6,7,8,9,10]})", std::nullopt, "удалить все страницы нельзя"},
        {R"({"kind":"delete_pages","pages":[11]})", std::nullopt, "delete_pages: нет таких страниц"},
        {R"({"kind":"move_pages","pages":[5],"to":2})",
         item(4, "Переставить стр. 5 перед стр. 2", action("move_pages", {4}, 1)), ""},
        {R"({"kind":"move_pages","pages":[5],"to":0})",
         item(4, "Переставить стр. 5 в конец", action("move_pages", {4})), ""},
        {R"({"kind":"move_pages","pages":[5],"to":11})",
         item(4, "Переставить стр. 5 в конец", action("move_pages", {4})), ""},
        {R"({"kind":"rotate_pages","pages":[1]})",
         item(0, "Повернуть стр. 1 на 90° по часовой", action("rotate_pages", {0}, std::nullopt, 90)), ""},
        {R"({"kind":"rotate_pages","pages":[1],"degrees":-90})",
         item(0, "Повернуть стр. 1 на 270° по часовой", action("rotate_pages", {0}, std::nullopt, 270)), ""},
        {R"({"kind":"rotate_pages","pages":[1],"degrees":-450})",
         item(0, "Повернуть стр. 1 на 270° по часовой", action("rotate_pages", {0}, std::nullopt, 270)), ""},
        {R"({"kind":"rotate_pages","pages":[1],"degrees":"180"})",
         item(0, "Повернуть стр. 1 на 90° по часовой", action("rotate_pages", {0}, std::nullopt, 90)), ""},
        {R"({"kind":"rotate_pages","pages":[1],"degrees":45})", std::nullopt, "поворот на 45°"},
        {R"({"kind":"rotate_pages","pages":[1],"degrees":360})", std::nullopt, "поворот на 0°"},
        {R"({"kind":"rotate_pages","degrees":90})", std::nullopt, "rotate_pages: нет таких страниц"},
        {R"({"kind":"extract_pages","pages":[3,1]})",
         item(0, "Извлечь стр. 1, 3 в новый файл", action("extract_pages", {0, 2})), ""},
        {R"({"kind":"insert_blank_page","to":3})",
         item(2, "Вставить пустую страницу после стр. 3", action("insert_blank_page", {}, 2)), ""},
        {R"({"kind":"insert_blank_page","to":11})",
         item(std::nullopt, "Вставить пустую страницу в начало", action("insert_blank_page", {})), ""},
        {R"({"kind":" scan "})", item(std::nullopt, "Открыть сканирование", action("scan", {})), ""},
        {R"({"kind":"print","pages":[4],"to":2})", item(std::nullopt, "Открыть печать", action("print", {3}, 1)), ""},
        {R"({"kind":"protect"})",
         item(std::nullopt, "Поставить пароль на открытие (введёте вы)", action("protect", {})), ""},
        {R"({"kind":"Print"})", std::nullopt, "неизвестное действие «Print»"},
        {R"("print")", std::nullopt, "неизвестное действие «»"},
    };
    for (const Case& c : cases) {
        // Each element is sent alone, so its message cannot mix with another case's.
        const ProposalOutcome out = b.actions("[" + c.element + "]");
        if (c.item) {
            ASSERT_EQ(out.items.size(), 1u) << c.element;
            EXPECT_EQ(out.items[0], *c.item) << c.element;
            EXPECT_TRUE(out.missing.empty()) << c.element;
        } else {
            EXPECT_TRUE(out.items.empty()) << c.element;
            EXPECT_EQ(out.missing, std::vector<std::string>{c.missing}) << c.element;
        }
    }
    // The builder is shared by the whole table, and refused actions took a number as well.
    EXPECT_EQ(b.counter, std::size(cases));
}

TEST(ActionProposals, Redaction) {
    Builders b = contract();
    const ProposalOutcome out = b.actions(R"([{"kind":"redact","text":"Иванов","reason":"ПДн"}])");
    EXPECT_EQ(out.id, "p1");
    EXPECT_EQ(b.counter, 1u);
    ASSERT_EQ(out.items.size(), 2u);
    // Each occurrence gives its own item with its own page. Whole words are covered, so the comma
    // attached to the name in block 2 goes too. The page comes from where the text was found, not
    // from the call.
    EXPECT_EQ(out.items[0], (ProposalItem{2, 1, "Затереть «Иванов,»", "", "ПДн", {106}, action("redact", {1})}));
    EXPECT_EQ(out.items[1], (ProposalItem{5, 4, "Затереть «Иванов»", "", "ПДн", {114}, action("redact", {4})}));
    EXPECT_EQ(b.actions(R"([{"kind":"redact","text":"Иванов","block":5}])").items.size(), 1u);
    // Absent text and text that is not found are reported differently, so the model can tell which
    // to correct.
    EXPECT_EQ(b.actions(R"([{"kind":"redact"}])").missing, std::vector<std::string>{"затирание без текста"});
    EXPECT_EQ(b.actions(R"([{"kind":"redact","text":"Петров"}])").missing,
              std::vector<std::string>{"«Петров» не найдено"});
    EXPECT_EQ(page_list_text(std::vector<std::uint64_t>{1, 4, 6}), "стр. 2, 5, 7");
}

TEST(ActionProposals, DeletingTheOnlyPages) {
    // The page count passed in decides what "all pages" means: with 4, naming pages 1 to 4 is
    // refused.
    Builders b = contract(4);
    EXPECT_EQ(b.actions(R"([{"kind":"delete_pages","pages":[1,2,3,4]}])").missing,
              std::vector<std::string>{"удалить все страницы нельзя"});
}
