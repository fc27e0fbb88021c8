/*
 * Turns the chosen items of a proposal into single-word edits and applies them to the open
 * document. plan_proposal_edits pairs the word ids of an item with its new words and sorts the
 * result; apply_planned_edits then carries the edits out one by one, reading the page's words
 * afresh before each. Both collect what they cannot do as skipped texts and go on with the rest,
 * so a plan may be applied in part. The current page serves as a hidden argument of the edit calls
 * and is set back at the end.
 */
#include "velkora-work/assistant/apply_edits.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "velkora-text/text.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/search/search_key.hpp"
#include "velkora-documents/words/edit/word_deletion.hpp"
#include "velkora-documents/words/edit/word_replacement.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"

namespace velkora {
namespace {

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view word : text::split_at_white_space(text)) out.emplace_back(word);
    return out;
}

std::string joined_from(const std::vector<std::string>& words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += words[i];
    }
    return out;
}

// Where a word's letters and digits begin and end: the punctuation before and after them.
std::size_t lead_end(std::string_view word) {
    std::size_t offset = 0;
    while (offset < word.size()) {
        // next_code_point moves next past the character it reads; offset follows only after
        // punctuation, so it stops in front of the first letter or digit. A word without any gives
        // its full size.
        std::size_t next = offset;
        if (text::is_alphanumeric(text::next_code_point(word, next))) break;
        offset = next;
    }
    return offset;
}

std::size_t trail_start(std::string_view word) {
    std::size_t start = lead_end(word);
    // start moves to just after the latest letter or digit, so punctuation inside the word is
    // passed over: "(a-b)," gives 4, which leaves ")," as the trail.
    for (std::size_t offset = start; offset < word.size();) {
        if (text::is_alphanumeric(text::next_code_point(word, offset))) start = offset;
    }
    return start;
}

// The new words with the punctuation of the old text's ends kept around them: before the first,
// after the last, each unless that word has it there already.
std::vector<std::string> new_words_of(const ai::ProposalItem& item, const std::vector<std::string>& old_words) {
    std::vector<std::string> words = words_of(item.new_text);
    // Without new words the item is a deletion, and punctuation added here would be left standing
    // in the text.
    if (words.empty() || old_words.empty()) return words;
    const std::string_view first = old_words.front(), last = old_words.back();
    // Old text "(old," with new text "new" has the lead "(" and the trail ",", and becomes
    // "(new,".
    const std::string_view lead = first.substr(0, lead_end(first));
    const std::string_view trail = last.substr(trail_start(last));
    if (!words.front().starts_with(lead)) words.front().insert(0, lead);
    if (!words.back().ends_with(trail)) words.back() += trail;
    return words;
}

// Needs an item whose page is set. Each id takes one new word, the last id takes all that remain,
// and an id with no word left is deleted: two ids with "a b c" become "a" and "b c", while three
// ids with "a b" become "a", "b" and a deletion.
void plan_item(const ai::ProposalItem& item, EditPlan& plan) {
    const std::vector<std::string> old_words = words_of(item.old);
    const std::vector<std::string> new_words = new_words_of(item, old_words);
    const std::size_t n = item.word_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::string> new_text;
        if (i + 1 < n) {
            if (i < new_words.size()) new_text = new_words[i];
        } else if (i < new_words.size()) {
            new_text = joined_from(new_words, i);
        }
        // Old words can be matched to ids only when there are as many of one as of the other.
        // Otherwise the expected text stays empty, which makes apply_planned_edits skip its
        // comparison.
        std::string expected = old_words.size() == n ? old_words[i] : std::string();
        // A word that keeps its text needs no edit and so no undo step.
        if (new_text && *new_text == expected) continue;
        plan.edits.push_back({*item.page, item.word_ids[i], std::move(new_text), std::move(expected)});
    }
}

std::uint64_t digital_word_count(const PageWordLayer& layer) {
    return static_cast<std::uint64_t>(
        std::count_if(layer.words.begin(), layer.words.end(), [](const PageWord& word) { return !word.ocr; }));
}

// A word as its kind and its position among the words of that kind.
struct WordPlace {
    bool recognised = false;
    std::uint64_t position = 0;
};

}  // namespace

EditPlan plan_proposal_edits(const ai::ProposalState& proposal, const std::vector<std::uint64_t>& selected,
                             std::uint64_t page_count) {
    // The set drops repeated selections, and an index beyond the items matches nothing in the
    // loop.
    const std::set<std::uint64_t> chosen(selected.begin(), selected.end());
    EditPlan plan;
    for (std::size_t index = 0; index < proposal.items.size(); ++index) {
        if (!chosen.contains(index)) continue;
        const ai::ProposalItem& item = proposal.items[index];
        // Pages count from 0 here: with a page_count of 3, pages 0 to 2 are accepted.
        if (!item.page || *item.page >= page_count) {
            plan.skipped.push_back(fmt::format("«{}»: место не на странице", item.old));
        } else if (item.word_ids.empty()) {
            plan.skipped.push_back(fmt::format("«{}»: слова не найдены", item.old));
        } else {
            plan_item(item, plan);
        }
    }
    // Within a page the higher ids go first, because an edit that adds or removes words would
    // shift the ids after it. The stable sort keeps edits of the same word in planned order.
    std::stable_sort(plan.edits.begin(), plan.edits.end(), [](const PlannedEdit& a, const PlannedEdit& b) {
        if (a.page != b.page) return a.page < b.page;
        return a.word_id > b.word_id;
    });
    return plan;
}

AppliedEdits apply_planned_edits(DocumentServices& services, OpenDocument& document, const EditPlan& plan) {
    AppliedEdits out{0, plan.skipped};
    const std::uint64_t page_before = document.current_page;
    // Marks where the steps of this run begin, so that only they are joined into one undo.
    const std::uint64_t sequence_before = document.edits.word_edit_sequence();

    // Digital words hold the first ids of a page and recognised words follow. With 10 digital
    // words, id 12 is recognised position 2; should the digital count be 11 when its turn comes,
    // it is looked up as id 13. All places are worked out before the first edit, while the ids
    // still mean what the plan meant.
    std::map<std::uint64_t, std::uint64_t> digital_before;
    std::vector<WordPlace> places;
    for (const PlannedEdit& edit : plan.edits) {
        auto [count, fresh] = digital_before.try_emplace(edit.page, 0);
        if (fresh) count->second = digital_word_count(page_word_layer(services, document, edit.page));
        places.push_back(edit.word_id < count->second ? WordPlace{false, edit.word_id}
                                                      : WordPlace{true, edit.word_id - count->second});
    }

    for (std::size_t i = 0; i < plan.edits.size(); ++i) {
        const PlannedEdit& edit = plan.edits[i];
        const std::uint64_t page_number = edit.page + 1;
        // The replace and delete calls below are given no page, so they learn it from
        // current_page.
        document.current_page = edit.page;
        const PageWordLayer layer = page_word_layer(services, document, edit.page);
        const std::uint64_t id = places[i].recognised ? places[i].position + digital_word_count(layer)
                                                      : places[i].position;
        // The texts are compared as search keys, so differences the key ignores do not count as a
        // change. A word that is gone or reads differently is skipped, not overwritten.
        if (!edit.expected_old.empty()) {
            const auto word = std::find_if(layer.words.begin(), layer.words.end(),
                                           [id](const PageWord& w) { return w.id == id; });
            if (word == layer.words.end() ||
                normalize_search_key(word->text) != normalize_search_key(edit.expected_old)) {
                out.skipped.push_back(fmt::format("«{}» на стр. {}: слово изменилось", edit.expected_old, page_number));
                continue;
            }
        }
        // An edit without new text is a deletion.
        auto done = edit.new_text
                        ? replace_word_in_document(services, document, id, *edit.new_text, std::nullopt, TextStyle{})
                        : delete_words_in_document(services, document, {id});
        if (done) ++out.applied;
        else out.skipped.push_back(fmt::format("стр. {}: {}", page_number, done.error().text()));
    }

    // The edits applied go back with one undo.
    document.edits.join_word_steps_after(sequence_before);
    const std::uint64_t pages = document.page_count();
    // The page seen before is restored within the pages there are: page 4 of a document that has 3
    // pages becomes 2. The zero case keeps pages - 1 from wrapping around.
    document.current_page = pages == 0 ? 0 : std::min(page_before, pages - 1);
    return out;
}

}  // namespace velkora
