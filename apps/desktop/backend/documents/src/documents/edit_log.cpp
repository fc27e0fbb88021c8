/*
 * Keeps a document's edits as a list of steps, with the checkpoints a replay can start from, and
 * works out which page each identity stands for. Appending numbers the word edits; popping,
 * withdrawing and joining rearrange steps and drop the checkpoints that counted a changed one. A
 * checkpoint's `steps` is the number of leading steps its PDF already contains, so it holds only
 * while those steps stay as they were. Page identities are not stored with the document but
 * derived from its PDF's page count and the page operations in the log, so both must describe the
 * same state.
 */
#include "velkora-documents/edit_log.hpp"

#include <algorithm>
#include <iterator>

#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/edits/edit_kinds.hpp"
#include "velkora-documents/open_document.hpp"

namespace velkora {
namespace {

const WordEdit* word_edit_of(const Edit& edit) { return std::get_if<WordEdit>(&edit); }

// An empty step is refused explicitly, since all_of would accept it.
bool holds_only_word_edits_after(const Step& step, std::uint64_t sequence) {
    if (step.changes_pages() || step.edits.empty()) return false;
    return std::ranges::all_of(step.edits, [sequence](const Edit& edit) {
        const WordEdit* word = word_edit_of(edit);
        return word != nullptr && word->sequence > sequence;
    });
}

}  // namespace

Step Step::of(Edit edit, std::shared_ptr<const PageOpSnapshot> pages_before) {
    Step step;
    step.edits.push_back(std::move(edit));
    step.pages_before = std::move(pages_before);
    return step;
}

// With 3 source pages the identities are 0, 1, 2 and `next_free` is 3, so an added page never
// shares a number with a source page.
PageIdentities PageIdentities::of_source(std::uint64_t count) {
    PageIdentities identities;
    identities.pages.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) identities.pages[i] = i;
    identities.next_free = count;
    return identities;
}

std::optional<std::uint64_t> PageIdentities::index_of(std::uint64_t identity) const {
    const auto found = std::ranges::find(pages, identity);
    if (found == pages.end()) return std::nullopt;
    return static_cast<std::uint64_t>(found - pages.begin());
}

// The error names the identity asked for, not an index, beside the present page count.
std::expected<std::uint64_t, AppError> EditTarget::page_of(std::uint64_t identity) const {
    if (const auto index = pages.index_of(identity)) return *index;
    return std::unexpected(from_pdf_error(pdf::PdfError::no_such_page(identity, pdf.pages.size())));
}

// Oldest step first. The pointers lead into the log's own steps, so use them before the log
// changes.
std::vector<const WordEdit*> EditLog::word_edits() const {
    std::vector<const WordEdit*> edits;
    for (const Step& step : steps_)
        for (const Edit& edit : step.edits)
            if (const WordEdit* word = word_edit_of(edit)) edits.push_back(word);
    return edits;
}

bool EditLog::removes_pages() const {
    return std::ranges::any_of(steps_, [](const Step& step) {
        return std::ranges::any_of(step.edits, [](const Edit& edit) {
            const auto* op = std::get_if<PageOp>(&edit);
            return op != nullptr && std::holds_alternative<PageOp::Remove>(op->op);
        });
    });
}

bool EditLog::redacts() const {
    return std::ranges::any_of(steps_, [](const Step& step) {
        return std::ranges::any_of(step.edits,
                                   [](const Edit& edit) { return std::holds_alternative<PageEdits>(edit); });
    });
}

// With the counter at 7, a step of two word edits gets 8 and 9. Popping or clearing does not lower
// the counter, so a number is not given twice.
void EditLog::append(Step step) {
    for (Edit& edit : step.edits)
        if (auto* word = std::get_if<WordEdit>(&edit)) word->sequence = ++word_edit_sequence_;
    steps_.push_back(std::move(step));
}

// The log must not be empty. Checkpoints containing the popped step go with it.
Step EditLog::pop() {
    Step step = std::move(steps_.back());
    steps_.pop_back();
    drop_checkpoints_after(steps_.size());
    return step;
}

// Unlike append, leaves the sequences alone, so a popped step returns with the numbers it had.
void EditLog::put_back(Step step) { steps_.push_back(std::move(step)); }

std::optional<std::size_t> EditLog::withdraw(std::uint64_t sequence) {
    for (std::size_t at = 0; at < steps_.size(); ++at) {
        std::vector<Edit>& edits = steps_[at].edits;
        const auto found = std::ranges::find_if(edits, [sequence](const Edit& edit) {
            const WordEdit* word = word_edit_of(edit);
            return word != nullptr && word->sequence == sequence;
        });
        if (found == edits.end()) continue;
        // Position and content are taken before the erase, which invalidates `found`.
        WithdrawnEdit withdrawn{std::get<WordEdit>(std::move(*found)), at,
                                static_cast<std::size_t>(found - edits.begin()), false};
        edits.erase(found);
        // The newest later step that changes pages, found before an emptied step leaves.
        std::optional<std::size_t> keeper;
        for (std::size_t later = at + 1; later < steps_.size(); ++later)
            if (steps_[later].changes_pages()) keeper = later;
        if (edits.empty()) {
            withdrawn.whole_step = true;
            steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(at));
            // `keeper` lies after the erased step, so its index moves down by one: with step 2
            // erased, keeper 5 becomes 4.
            if (keeper) --*keeper;
        }
        // The later page step carries the record restore_withdrawn needs; without such a step the
        // edit is simply gone.
        if (keeper) steps_[*keeper].withdrawn.push_back(std::move(withdrawn));
        // A checkpoint of exactly `at` steps ends before the changed one and stays valid.
        drop_checkpoints_after(at);
        return at;
    }
    return std::nullopt;
}

// Goes backwards because each position was noted after the earlier withdrawals. From steps A, B,
// C, withdrawing A and then B notes position 0 twice; putting B back first and then A gives A, B,
// C again, while the forward order would give B, A, C.
void EditLog::restore_withdrawn(const std::vector<WithdrawnEdit>& withdrawn) {
    for (auto it = withdrawn.rbegin(); it != withdrawn.rend(); ++it) {
        const auto at = static_cast<std::ptrdiff_t>(it->step);
        if (it->whole_step) {
            Step step;
            step.edits.push_back(it->edit);
            steps_.insert(steps_.begin() + at, std::move(step));
        } else {
            std::vector<Edit>& edits = steps_[it->step].edits;
            edits.insert(edits.begin() + static_cast<std::ptrdiff_t>(it->position), it->edit);
        }
        drop_checkpoints_after(it->step);
    }
}

void EditLog::join_steps_from(std::size_t first) {
    if (first + 1 >= steps_.size()) return;
    Step& joined = steps_[first];
    for (std::size_t at = first + 1; at < steps_.size(); ++at) {
        Step& later = steps_[at];
        std::ranges::move(later.edits, std::back_inserter(joined.edits));
        std::ranges::move(later.withdrawn, std::back_inserter(joined.withdrawn));
        // The earliest snapshot wins, as the joined step must lead back to the state before its
        // first page change.
        if (!joined.pages_before) joined.pages_before = std::move(later.pages_before);
    }
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(first) + 1, steps_.end());
    drop_checkpoints_after(first);
}

// Walks back from the top and stops at the first step that does not qualify: with steps numbered
// 3, 5, 6 and `sequence` 4, the last two become one.
void EditLog::join_word_steps_after(std::uint64_t sequence) {
    std::size_t first = steps_.size();
    while (first > 0 && holds_only_word_edits_after(steps_[first - 1], sequence)) --first;
    join_steps_from(first);
}

void EditLog::clear() {
    steps_.clear();
    enhanced_.reset();
    enhancement_applied_ = false;
    checkpoints_.clear();
}

void EditLog::set_enhanced(std::optional<EnhancedScans> scans) {
    enhanced_ = std::move(scans);
    // Checkpoint PDFs already contain the earlier pictures, so none can be reused.
    checkpoints_.clear();
}

void EditLog::set_enhancement_applied(bool applied) {
    enhancement_applied_ = applied;
    checkpoints_.clear();
}

void EditLog::forget_enhanced_from(std::uint64_t identity) {
    if (!enhanced_) return;
    enhanced_->pages.erase(enhanced_->pages.lower_bound(identity), enhanced_->pages.end());
    enhanced_->angles.erase(enhanced_->angles.lower_bound(identity), enhanced_->angles.end());
}

void EditLog::change_word_edits(const std::function<void(WordEdit&)>& change) {
    for (Step& step : steps_)
        for (Edit& edit : step.edits)
            if (auto* word = std::get_if<WordEdit>(&edit)) change(*word);
    checkpoints_.clear();
}

void EditLog::keep_checkpoints(std::vector<Checkpoint> later) {
    // Step counts must rise strictly and stay within the log; steps_past_checkpoint subtracts the
    // last one unsigned.
    for (Checkpoint& checkpoint : later)
        if (checkpoint.steps <= steps_.size() && (checkpoints_.empty() || checkpoint.steps > checkpoints_.back().steps))
            checkpoints_.push_back(std::move(checkpoint));
    if (checkpoints_.size() <= kMaxCheckpoints) return;
    // Thins the older half to every second checkpoint: of nine, positions 1, 3 and 4 to 8 stay,
    // the newest always among them.
    const std::size_t older = checkpoints_.size() / 2;
    std::vector<Checkpoint> kept;
    for (std::size_t at = 0; at < checkpoints_.size(); ++at)
        if (at >= older || at % 2 == 1) kept.push_back(std::move(checkpoints_[at]));
    checkpoints_ = std::move(kept);
}

std::size_t EditLog::steps_past_checkpoint() const {
    return steps_.size() - (checkpoints_.empty() ? 0 : checkpoints_.back().steps);
}

void EditLog::drop_checkpoints_after(std::size_t steps) {
    std::erase_if(checkpoints_, [steps](const Checkpoint& checkpoint) { return checkpoint.steps > steps; });
}

// Takes the logged changes back off the present count to find the source pages: 7 pages now, after
// 3 added and 1 removed, means 5. The operations are then followed again from identities 0 to 4.
PageIdentities page_identities(const OpenDocument& document) {
    std::int64_t source_pages = static_cast<std::int64_t>(document.page_count());
    for (const Step& step : document.edits.steps())
        for (const Edit& edit : step.edits)
            if (const auto* op = std::get_if<PageOp>(&edit)) source_pages -= page_count_change(*op);
    PageIdentities identities = PageIdentities::of_source(
        static_cast<std::uint64_t>(std::max<std::int64_t>(source_pages, 0)));
    for (const Step& step : document.edits.steps())
        for (const Edit& edit : step.edits)
            if (const auto* op = std::get_if<PageOp>(&edit)) follow_pages(identities, *op);
    return identities;
}

std::vector<std::uint64_t> page_identity_list(const OpenDocument& document) { return page_identities(document).pages; }

// An index past the last page is answered unchanged.
std::uint64_t page_identity(const OpenDocument& document, std::uint64_t page) {
    const std::vector<std::uint64_t> identities = page_identity_list(document);
    return page < identities.size() ? identities[page] : page;
}

std::optional<std::uint64_t> page_with_identity(const OpenDocument& document, std::uint64_t identity) {
    return page_identities(document).index_of(identity);
}

// `page` of a word edit is an identity, so edits whose page has been removed find no index and are
// left out, though they stay in the log.
std::vector<const WordEdit*> shown_word_edits(const OpenDocument& document) {
    const PageIdentities identities = page_identities(document);
    std::vector<const WordEdit*> shown = document.edits.word_edits();
    std::erase_if(shown, [&identities](const WordEdit* edit) { return !identities.index_of(edit->page); });
    return shown;
}

}  // namespace velkora
