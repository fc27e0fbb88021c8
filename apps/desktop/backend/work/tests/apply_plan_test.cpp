// The plan of applying proposed edits: how old and new words meet the word ids, what is left
// alone, the order that keeps ids valid, and the texts of skipped items.

#include <gtest/gtest.h>

#include "velkora-work/assistant/apply_edits.hpp"

using namespace velkora;

namespace {

// Fills only the fields the plan tests vary and leaves the rest of the item at its defaults. A
// page of nullopt stands for an edit that has no place in the document.
ai::ProposalItem edit(std::optional<std::uint64_t> page, std::string old, std::string new_text,
                      std::vector<std::uint64_t> ids) {
    ai::ProposalItem item;
    item.page = page;
    item.old = std::move(old);
    item.new_text = std::move(new_text);
    item.word_ids = std::move(ids);
    return item;
}

// A comparable and printable copy of a PlannedEdit. A text of nullopt means that the word is
// deleted, which is not the same as an empty text.
struct Planned {
    std::uint64_t page;
    std::uint64_t id;
    std::optional<std::string> text;
    std::string expected;
    friend bool operator==(const Planned&, const Planned&) = default;
};

std::vector<Planned> planned(const EditPlan& plan) {
    std::vector<Planned> out;
    for (const PlannedEdit& e : plan.edits) out.push_back({e.page, e.word_id, e.new_text, e.expected_old});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Planned; elsewhere a failure would print raw bytes.
void PrintTo(const Planned& p, std::ostream* os) {
    *os << "{" << p.page << ", " << p.id << ", " << p.text.value_or("<delete>") << ", " << p.expected << "}";
}

}  // namespace

TEST(ApplyPlan, NewWordsMeetTheWordIdsInTurn) {
    struct Case {
        const char* what;
        ai::ProposalItem item;
        std::vector<Planned> expected;
    };
    // Old words pair with ids by position: "100 000" over ids 4 and 5 gives 4 the expected word
    // "100" and 5 the expected word "000". The single new word goes to 4, and 5, left without one,
    // is deleted. When the counts of old words and ids differ, no pairing is possible and the
    // expected text is empty. The higher id comes first in each expected list.
    const Case cases[] = {
        {"two old words, one new: the second is deleted",
         edit(0, "100 000", "200000", {4, 5}),
         {{0, 5, std::nullopt, "000"}, {0, 4, "200000", "100"}}},
        {"one old word, two new: both go into it", edit(0, "сто", "сто один", {2}), {{0, 2, "сто один", "сто"}}},
        {"equal words over as many ids: nothing", edit(0, "100 000", "100 000", {4, 5}), {}},
        {"equal text over fewer ids: rewritten", edit(0, "100 000", "100 000", {4}), {{0, 4, "100 000", ""}}},
        {"three old words over two ids: no expected words",
         edit(1, "а б в", "г", {0, 1}),
         {{1, 1, std::nullopt, ""}, {1, 0, "г", ""}}},
        {"an empty new text deletes every word",
         edit(0, "лишнее слово", "", {7, 8}),
         {{0, 8, std::nullopt, "слово"}, {0, 7, std::nullopt, "лишнее"}}},
        // The punctuation before the first old word and after the last stays around the new text,
        // once: before the first new word, after the last one (also when its own word stays);
        // what the new text has there itself is not doubled; a deletion takes it along.
        {"a name in guillemets, then a comma",
         edit(0, "«Северный ветер»,", "Южный", {4, 5}),
         {{0, 5, std::nullopt, "ветер»,"}, {0, 4, "«Южный»,", "«Северный"}}},
        {"the new text has it already",
         edit(0, "«Северный ветер»,", "«Южный»,", {4, 5}),
         {{0, 5, std::nullopt, "ветер»,"}, {0, 4, "«Южный»,", "«Северный"}}},
        {"one word in parentheses", edit(0, "(Общество)", "Компания", {2}), {{0, 2, "(Компания)", "(Общество)"}}},
        {"the first word stays but takes the end of the deleted one",
         edit(0, "«Северный ветер»,", "Северный", {4, 5}),
         {{0, 5, std::nullopt, "ветер»,"}, {0, 4, "«Северный»,", "«Северный"}}},
        {"two new words over two ids",
         edit(0, "«Северный ветер»,", "Южный порт", {4, 5}),
         {{0, 5, "порт»,", "ветер»,"}, {0, 4, "«Южный", "«Северный"}}},
        {"the same words: nothing", edit(0, "«Северный ветер»,", "Северный ветер", {4, 5}), {}},
        {"an empty new text deletes the words with it",
         edit(0, "«лишнее слово»,", "", {7, 8}),
         {{0, 8, std::nullopt, "слово»,"}, {0, 7, std::nullopt, "«лишнее"}}},
    };
    for (const Case& c : cases) {
        ai::ProposalState proposal{"p1", {c.item}, {}, "open", 0};
        // Position 0 selects the only item. The last argument bounds the page: with 3, pages 0 to
        // 2 are on the document.
        const EditPlan plan = plan_proposal_edits(proposal, {0}, 3);
        EXPECT_EQ(planned(plan), c.expected) << c.what;
        // An item that needs no change gives no edits, but it is not reported as skipped either.
        EXPECT_TRUE(plan.skipped.empty()) << c.what;
    }
}

// The items come as page 1 id 3, page 0 id 9, page 1 id 7, page 1 id 5, so neither pages nor ids
// are in order. Deleting word 3 first would shift the words after it, and ids 5 and 7 would then
// name other words; going down from 7 avoids that.
TEST(ApplyPlan, PagesAscendAndIdsDescendSoNoEditMovesTheNext) {
    ai::ProposalState proposal{
        "p1",
        {edit(1, "x", "", {3}), edit(0, "a", "b", {9}), edit(1, "y", "z", {7}), edit(1, "w", "", {5})},
        {},
        "open",
        0};
    const EditPlan plan = plan_proposal_edits(proposal, {0, 1, 2, 3}, 2);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
    for (const PlannedEdit& e : plan.edits) order.emplace_back(e.page, e.word_id);
    EXPECT_EQ(order, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 9}, {1, 7}, {1, 5}, {1, 3}}));
}

TEST(ApplyPlan, SkipsItemsWithoutAPlaceAndIgnoresOtherPositions) {
    ai::ProposalState proposal{"p1",
                               {edit(std::nullopt, "без места", "x", {1}), edit(0, "без слов", "x", {}),
                                edit(5, "за концом", "x", {1}), edit(0, "не выбрано", "x", {1})},
                               {},
                               "open",
                               0};
    // Position 2 lies on page 5 of a 3-page document, 0 has no page and 1 has no word ids. The
    // repeated 1 is reported once, 99 is past the last item and is ignored, and the item at
    // position 3 is not selected. The messages follow the order of the items, not that of the
    // selection.
    const EditPlan plan = plan_proposal_edits(proposal, {2, 0, 1, 1, 99}, 3);
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{"«без места»: место не на странице", "«без слов»: слова не найдены",
                                        "«за концом»: место не на странице"}));
    // The same unusable items are not reported when nothing is selected.
    EXPECT_TRUE(plan_proposal_edits(proposal, {}, 3).skipped.empty());
}
