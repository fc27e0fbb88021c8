#pragma once
// Proposed word edits carried into a document as ordinary word edits, one undo step for the
// batch. An item's old and new texts are split into words; its word ids take the new words in
// turn, the last id the rest of them, and ids without a new word are deleted. The punctuation
// before the first old word and after the last one (the page's words, as the item holds them:
// «Северный ветер», for the words Северный ветер) stays around the new text, unless the new text
// has it there itself; an empty new text deletes the words with it. A word whose text no longer
// matches the proposal is left alone, and so is one whose new text equals its old.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkora-ai/proposal.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

struct PlannedEdit {
    std::uint64_t page = 0;
    std::uint64_t word_id = 0;            // in the page's word layer as the proposal saw it
    std::optional<std::string> new_text;  // none: delete the word
    std::string expected_old;             // the old word it should carry; empty when not known
};

struct EditPlan {
    std::vector<PlannedEdit> edits;  // page ascending, then word id descending (stable)
    std::vector<std::string> skipped;
};

// The plan of the items at the selected positions (repeats and positions past the end do
// nothing). Skipped: "«{old}»: место не на странице" for an item without a page or with a page at
// or past `page_count`, "«{old}»: слова не найдены" for one without word ids.
EditPlan plan_proposal_edits(const ai::ProposalState& proposal, const std::vector<std::uint64_t>& selected,
                             std::uint64_t page_count);

struct AppliedEdits {
    std::uint64_t applied = 0;
    std::vector<std::string> skipped;
};

// Makes the planned edits on the locked document, each on its page's present word layer (a
// recognised word keeps its place among the recognised words when digital words before it go),
// and records the batch as one edit group. The current page is put back afterwards (the last page
// when the document lost pages). Skipped: "«{word}» на стр. {n}: слово изменилось", "стр. {n}:
// {error}".
AppliedEdits apply_planned_edits(DocumentServices& services, OpenDocument& document, const EditPlan& plan);

}  // namespace velkora
