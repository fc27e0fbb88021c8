#pragma once
// The edit log of an open document: everything done to it since it was opened or last saved.
//
// A document is never edited in place. Its source bytes stay as they were opened, and its log
// holds the changes as steps, one per user action (one undo takes one step back), each a list of
// edits oldest first. The edits of a step are applied to the parsed PDF as they are made, and a
// replay of the steps in order onto a fresh parse of the source bytes gives the same PDF, byte
// for byte. Each kind of edit has one `apply`, declared by its own folder: page operations and
// redactions in velkora-documents/edits/edit_kinds.hpp, word edits (digital and on scans) in
// velkora-documents/words/edit/edit_kinds.hpp. The enhanced pictures of scans lie under every step: while
// they are switched on, each goes into its page as soon as the page exists, before any edit of it.
//
// Pages are named by their identity: a page of the source bytes keeps its index there, each page
// a step adds takes the next free number, and an identity stays with its page while pages move.
// Word edits, redactions and enhanced pictures name their page so; a page operation names pages
// by their index in the page list the earlier steps left.
//
// Every few steps the log keeps a checkpoint, the parsed document after those steps (sharing the
// changed objects with the document), so that a change that needs a replay (an undo, a new edit
// of a word edited before) costs the steps since the checkpoint before it, not the history.
//
// Threads: the log belongs to its OpenDocument and is read and changed under the document's lock
// only. Checkpoints are never changed once kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/edits/page_records.hpp"
#include "velkora-documents/edits/page_snapshot.hpp"
#include "velkora-documents/enhancement_state.hpp"
#include "velkora-documents/fonts.hpp"
#include "velkora-documents/words/edit/word_edit.hpp"

namespace velkora {

struct OpenDocument;

// One recorded change.
using Edit = std::variant<PageOp, PageEdits, WordEdit>;

// A word edit of an earlier step taken out by a new edit of the same word while a later step
// changed pages: the undo of that page step puts it back where it was.
struct WithdrawnEdit {
    WordEdit edit;
    std::size_t step = 0;      // the position of its step in the log
    std::size_t position = 0;  // its position among the step's edits
    bool whole_step = false;   // it was the step's only edit, and the step left with it
};

// The edits of one user action, which one undo takes back together.
struct Step {
    std::vector<Edit> edits;
    // Set for a step that changes pages (page operations and redactions): the page-keyed state
    // outside the log as it was before the step, which its undo puts back. Shared by the copies
    // of the log, never changed.
    std::shared_ptr<const PageOpSnapshot> pages_before;
    // The word edits of earlier steps taken out while this was the newest step that changes
    // pages, in the order they were taken.
    std::vector<WithdrawnEdit> withdrawn;

    bool changes_pages() const { return pages_before != nullptr; }

    // A step of one edit; with `pages_before`, one that changes pages.
    static Step of(Edit edit, std::shared_ptr<const PageOpSnapshot> pages_before = nullptr);
};

// The identity of each current page, and the identity the next added page takes.
struct PageIdentities {
    std::vector<std::uint64_t> pages;
    std::uint64_t next_free = 0;

    // The pages of a parse of the source bytes: identities 0 to count − 1.
    static PageIdentities of_source(std::uint64_t count);
    // The current index of the page with this identity, or none when it is gone.
    std::optional<std::uint64_t> index_of(std::uint64_t identity) const;
};

// The parsed document an edit goes into, with the identities of its pages as they stand.
struct EditTarget {
    pdf::PdfDocument& pdf;
    PageIdentities& pages;

    // The index of the page with this identity. Error: the PDF error of a missing page.
    std::expected<std::uint64_t, AppError> page_of(std::uint64_t identity) const;
};

// What applying an edit may use.
struct EditServices {
    const FontSet* fonts = nullptr;  // none when the font set did not load
};

// What a replay keeps of what it reads. Reusing: fonts, page interpretations and the data of
// changed streams serve every later step for as long as none of the objects they were read from
// changes, and changed streams are compressed once, when their bytes are first needed. Plain:
// every step reads afresh and compresses what it changes at once. Both give the same PDF, byte
// for byte; Plain is there to show it.
enum class ReplayReads : std::uint8_t { Reusing, Plain };

// The parsed document after the first `steps` steps of the log, with its page identities.
struct Checkpoint {
    std::size_t steps = 0;
    std::shared_ptr<const pdf::PdfDocument> pdf;
    PageIdentities pages;
};

class EditLog {
public:
    // A checkpoint is kept once this many steps lie past the newest one.
    static constexpr std::size_t kStepsPerCheckpoint = 8;
    // At most this many are kept: beyond it every second one of the older half goes, so that
    // they thin out towards the start of the log.
    static constexpr std::size_t kMaxCheckpoints = 16;

    const std::vector<Step>& steps() const { return steps_; }
    bool empty() const { return steps_.empty(); }
    // Every word edit of the log, oldest first; the pointers live until the log changes.
    std::vector<const WordEdit*> word_edits() const;
    // The sequence of the last word edit recorded (0: none yet): never lowered, not even by an
    // undo or a new edit of a word.
    std::uint64_t word_edit_sequence() const { return word_edit_sequence_; }
    // Whether a step removes pages; whether one redacts a page.
    bool removes_pages() const;
    bool redacts() const;

    // Appends a step; its word edits take the next sequences, one after another.
    void append(Step step);
    // Takes the newest step off; the log must hold one.
    Step pop();
    // Puts a step that pop took off back on top, its sequences as they were.
    void put_back(Step step);
    // Takes word edit `sequence` out of its step, the step out of the log when nothing is left
    // in it; the newest later step that changes pages keeps it for its undo. Answers the position
    // its step had, or none when no edit has this sequence.
    std::optional<std::size_t> withdraw(std::uint64_t sequence);
    // Puts withdrawn edits back where they were, the last taken first.
    void restore_withdrawn(const std::vector<WithdrawnEdit>& withdrawn);
    // Joins the steps from position `first` on into one: their edits in order, the page state
    // of the first of them.
    void join_steps_from(std::size_t first);
    // Joins the newest steps whose word edits all came after word edit `sequence`, and that hold
    // nothing else, into one.
    void join_word_steps_after(std::uint64_t sequence);
    // Empties the log; the sequence goes on.
    void clear();

    // The enhanced pictures of the last finished enhancement run, by page identity, and whether
    // they are switched on. Changing either makes every checkpoint void.
    const std::optional<EnhancedScans>& enhanced() const { return enhanced_; }
    bool enhancement_applied() const { return enhancement_applied_; }
    void set_enhanced(std::optional<EnhancedScans> scans);
    void set_enhancement_applied(bool applied);
    // Forgets the pictures of identities from `identity` on: pages no step makes any more.
    void forget_enhanced_from(std::uint64_t identity);
    // Changes every word edit in place; every checkpoint is void afterwards.
    void change_word_edits(const std::function<void(WordEdit&)>& change);

    // The newest checkpoint, or null.
    const Checkpoint* newest_checkpoint() const { return checkpoints_.empty() ? nullptr : &checkpoints_.back(); }
    // Keeps checkpoints made after the newest one, ascending.
    void keep_checkpoints(std::vector<Checkpoint> later);
    // How many steps lie past the newest checkpoint (all of them without one).
    std::size_t steps_past_checkpoint() const;

private:
    void drop_checkpoints_after(std::size_t steps);

    std::vector<Step> steps_;
    std::uint64_t word_edit_sequence_ = 0;
    std::optional<EnhancedScans> enhanced_;
    bool enhancement_applied_ = false;
    std::vector<Checkpoint> checkpoints_;  // ascending; each holds fewer steps than the log or all
};

// The identities of the document's current pages, from its page count and the page operations
// of its log alone.
PageIdentities page_identities(const OpenDocument& document);
std::vector<std::uint64_t> page_identity_list(const OpenDocument& document);
// The identity of current page `page`; `page` itself past the last page.
std::uint64_t page_identity(const OpenDocument& document, std::uint64_t page);
// The current index of the page with this identity, or none when it is gone.
std::optional<std::uint64_t> page_with_identity(const OpenDocument& document, std::uint64_t identity);
// The word edits of the log whose page the document still has, oldest first.
std::vector<const WordEdit*> shown_word_edits(const OpenDocument& document);

// Applies `edit` to a copy of the document's parsed PDF, which takes its place when it succeeds,
// and raises the revision; nothing is recorded. Error: that of the edit's apply; the parsed PDF
// then stays as it was.
std::expected<void, AppError> apply_to_document(OpenDocument& document, const Edit& edit, const FontSet* fonts);

// Appends a step whose edits the document's parsed PDF carries already, and keeps a checkpoint
// of it when it is due.
void record_step(OpenDocument& document, Step step);

// Raises `revision` by one first (also when the rebuild then fails), then replays the log from
// its newest checkpoint, or from the source bytes without one. On success the replay becomes
// `pdf` and its checkpoints are kept; on the first failure `pdf` stays as it was. Error: that
// of the first failing edit.
std::expected<void, AppError> rebuild_document_pdf(OpenDocument& document, const FontSet* fonts);

// The same from the source bytes, past every checkpoint and keeping none, reading as `reads`
// says: what a rebuild must give.
std::expected<void, AppError> replay_from_source(OpenDocument& document, const FontSet* fonts, ReplayReads reads);

// Runs `change` on the document as it would be without word edit `sequence`: for the call its
// log lacks the edit and its parsed PDF is that log replayed (from the last checkpoint before
// the edit's step; the revision rises). When `change` succeeds the document keeps both, with
// what `change` recorded; when it fails, or the replay does, the document has the log and the
// PDF it had. Error: that of the replay or of `change`.
std::expected<void, AppError> change_without_word_edit(OpenDocument& document, std::uint64_t sequence,
                                                       const FontSet* fonts,
                                                       const std::function<std::expected<void, AppError>()>& change);
// The same without several word edits at once, the log replayed once.
std::expected<void, AppError> change_without_word_edits(OpenDocument& document,
                                                        std::span<const std::uint64_t> sequences, const FontSet* fonts,
                                                        const std::function<std::expected<void, AppError>()>& change);

// What the undo of `step` puts back beside the replay, its newest edit first (the recognised
// words that scan edits printed over or erased).
void take_back_edits(OpenDocument& document, const Step& step);

}  // namespace velkora
