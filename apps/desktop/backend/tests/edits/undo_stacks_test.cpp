// The two undo stacks of a document: which step is the newest, the restore of a page-operation
// snapshot, the page identities, and the records of word edits.

#include <gtest/gtest.h>

#include "test_documents.hpp"
#include "test_support.hpp"
#include "velkora/app_state.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/edits/page_undo.hpp"
#include "velkora/words/edit/text_edits.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Fields not set here keep their defaults. The word number is therefore 0, which the
// failed-rebuild test below relies on for its error text.
WordEdit edit_at(std::uint64_t page, double x, double y) {
    WordEdit edit;
    edit.page = page;
    edit.x = x;
    edit.y = y;
    return edit;
}

// A page operation as the page commands perform it: snapshot, record, rebuild, push. The word
// edits of these tests name no word of the blank pages, so a document holding some is not
// rebuilt.
void perform(OpenDocument& document, PageOp op) {
    // The snapshot is taken before the operation joins the plan, so it describes the document
    // without that step. Taken one line later, it would hold the very operation it is meant to
    // undo.
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    document.page_plan.push_back(std::move(op));
    if (document.text_edits.empty()) {
        // ASSERT inside a helper only leaves the helper: on a failed rebuild the step is not
        // pushed, and the calling test runs on with a recorded failure.
        ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    }
    push_page_undo(document, std::move(snapshot));
}

PageOpSnapshot pop_page_undo(OpenDocument& document) {
    // The stack must not be empty, as back() has no defined result then. The step is moved out
    // first because pop_back destroys the element.
    PageOpSnapshot snapshot = std::move(document.page_undo.back());
    document.page_undo.pop_back();
    return snapshot;
}

TEST(PageUndo, NewestStepFollowsTheTopWordEdit) {
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    push_word_edit(document, edit_at(0, 10, 10));
    perform(document, {PageOp::Rotate{0, 90}});
    EXPECT_TRUE(page_operation_is_newest(document));

    push_word_edit(document, edit_at(1, 5, 5));
    EXPECT_FALSE(page_operation_is_newest(document));
    document.text_edits.pop_back();  // the word edit undone
    EXPECT_TRUE(page_operation_is_newest(document));

    // A re-edit of the word edited before the operation takes the old edit out and pushes a new
    // one: the stack is as long as before, yet the newest step is the word edit.
    document.text_edits.erase(document.text_edits.begin());
    push_word_edit(document, edit_at(0, 10, 10));
    // Both sides are 1: the operation was recorded over one edit, and one erase plus one push
    // leaves one edit. A check that compared only these lengths would wrongly name the page
    // operation as the newest step.
    EXPECT_EQ(document.text_edits.size(), document.page_undo.back().text_edit_count);
    EXPECT_FALSE(page_operation_is_newest(document));
}

TEST(PageUndo, UndoingADeletionBringsThePageStateBack) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    // Page numbers count from 0, so this is the last of the three pages. After page 1 is deleted,
    // the same page is number 1.
    document.current_page = 2;
    document.ocr_pages = {1, 2};
    document.scan_pages = {1};
    // Page 1 is finished with one word, page 2 is finished with none. An empty list is a result of
    // its own and differs from a page that has no entry.
    document.recognition->lock()->finished_pages = {{1, {{"один", 1, 2, 3, 4, 0}}}, {2, {}}};
    document.recognition->lock()->rules = {{1, {{{10, 20, 300, 21}}, 1.5f}}};
    document.enhanced_scans.emplace();
    document.enhanced_scans->pages[1] =
        std::make_shared<const pdf::JpegImage>(pdf::JpegImage{"jpeg", 1, 1, true});

    // Delete page 1, moving the page-keyed state as the delete command does.
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    // The snapshot shares the picture instead of copying its bytes: both maps point to one
    // JpegImage. That shared ownership keeps the picture alive when the document drops its own map
    // below.
    EXPECT_EQ(snapshot.enhanced_scans->pages.at(1).get(), document.enhanced_scans->pages.at(1).get());
    // Removing page 1 turns old page 2 into page 1. Hence the current page goes from 2 to 1, the
    // list {1, 2} shrinks to {1}, and the empty word list moves from key 2 to key 1, while the
    // rules and the enhanced picture of the removed page disappear.
    document.page_plan.push_back({PageOp::Remove{{1}}});
    document.current_page = 1;
    document.ocr_pages = {1};
    document.scan_pages = {};
    document.enhanced_scans.reset();
    document.recognition->lock()->finished_pages = {{1, {}}};
    document.recognition->lock()->rules.clear();
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    push_page_undo(document, std::move(snapshot));
    ASSERT_EQ(document.page_count(), 2U);
    // Both counters are read after the deletion. The undo has to raise each by exactly one from
    // here: it is a further change to the document, so the counters do not fall back to the values
    // they had before the deletion.
    const std::uint32_t layout = document.layout;
    const std::uint64_t revision = document.revision;

    // The step has left the stack before the undo starts, since arguments are evaluated before the
    // call. The function thus owns the snapshot and sees a stack without it.
    ASSERT_TRUE(undo_page_operation(h.shell, h.state().documents, document, pop_page_undo(document)));
    EXPECT_EQ(document.page_count(), 3U);
    EXPECT_TRUE(document.page_plan.empty());
    EXPECT_EQ(document.current_page, 2U);
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(document.scan_pages, (std::vector<std::uint64_t>{1}));
    ASSERT_TRUE(document.enhanced_scans);
    EXPECT_EQ(document.enhanced_scans->pages.at(1)->bytes, "jpeg");
    {
        auto recognition = document.recognition->lock();
        ASSERT_EQ(recognition->finished_pages.at(1).size(), 1U);
        EXPECT_EQ(recognition->finished_pages.at(1)[0].text, "один");
        ASSERT_TRUE(recognition->rules.contains(1));
        EXPECT_EQ(recognition->rules.at(1).rects.at(0), (pdf::PdfRect{10, 20, 300, 21}));
        EXPECT_EQ(recognition->rules.at(1).skew, 1.5f);
        // The restored page has its old identity 1 back and not a fresh 3, because with an empty
        // plan the identities are simply the original page numbers.
        EXPECT_EQ(recognition->page_identities, (std::vector<std::uint64_t>{0, 1, 2}));
    }
    EXPECT_EQ(document.layout, layout + 1);
    EXPECT_EQ(document.revision, revision + 1);
    EXPECT_EQ(document.note, kPageOperationUndoneText);
}

TEST(PageUndo, FailedRebuildKeepsTheRestoredRecordsAndThePdf) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    WordEdit unreplayable = edit_at(0, 1, 1);  // the blank page has no word 0
    unreplayable.text = "x";
    push_word_edit(document, std::move(unreplayable));
    // This snapshot holds the edit that cannot be replayed. The list is cleared right after it,
    // since perform rebuilds only a document without word edits; the rotation then succeeds, and
    // the failure comes from restoring the edit.
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    document.text_edits.clear();
    perform(document, {PageOp::Rotate{1, 270}});
    document.note = "до отмены";
    // The address is kept to show that a failed undo leaves the very same PDF object in place, not
    // an equal one built again.
    const pdf::PdfDocument* before = document.pdf.get();

    auto undone = undo_page_operation(h.shell, h.state().documents, document, std::move(snapshot));
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), "правка не выполнена: слова с номером 0 нет");
    EXPECT_EQ(document.pdf.get(), before);
    EXPECT_TRUE(document.page_plan.empty());
    // The records are already those of the snapshot, with an empty plan and one edit, although the
    // rebuild failed. Only the PDF and the note stay as they were.
    EXPECT_EQ(document.text_edits.size(), 1U);
    EXPECT_EQ(document.note, "до отмены");
}

TEST(PageUndo, IdentitiesFollowThePlan) {
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);  // identities 0 1 2
    const auto source = std::make_shared<const std::string>(pages_pdf(2));
    document.page_plan = {{PageOp::InsertBlank{1, 10, 10}},       // 0 3 1 2
                          {PageOp::Reorder{{3, 2, 1, 0}}},         // 2 1 3 0
                          {PageOp::Remove{{1}}},                   // 2 3 0
                          {PageOp::Import{{0, 1}, source, 99}},    // 2 3 0 4 5
                          {PageOp::Rotate{0, 90}}};
    // The page count the identities are counted back from: 3 + 1 - 1 + 2.
    document.pdf = pdf::load_pdf_document(pages_pdf(5)).value();
    // The first new identity is 3, the number of original pages, so the blank page gets 3 and the
    // two imported pages get 4 and 5. Identity 1 leaves with its page and is not handed out again;
    // the rotation changes no identity.
    EXPECT_EQ(page_identity_list(document), (std::vector<std::uint64_t>{2, 3, 0, 4, 5}));
}

TEST(TextEdits, SameWordWithinHalfAPoint) {
    const std::vector<WordEdit> edits = {edit_at(0, 100, 200), edit_at(1, 100, 200), edit_at(0, 300, 50)};
    // The answer is an index into the list. Entry 1 has the same position on another page and
    // entry 2 lies elsewhere on page 0, so only entry 0 fits, with both coordinates off by 0.4.
    EXPECT_EQ(find_last_at_position(edits, 0, 100.4, 199.6), 0U);
    // The limit is exclusive and holds for each axis alone: a distance of exactly 0.5 in x, or in
    // y on the next line, is already another word.
    EXPECT_EQ(find_last_at_position(edits, 0, 100.5, 200), std::nullopt);
    EXPECT_EQ(find_last_at_position(edits, 0, 100, 199.5), std::nullopt);
    EXPECT_EQ(find_last_at_position(edits, 1, 100, 200), 1U);
    const std::vector<WordEdit> again = {edit_at(0, 100, 200), edit_at(0, 100.2, 200.2)};
    EXPECT_EQ(find_last_at_position(again, 0, 100, 200), 1U);  // the newest
}

TEST(TextEdits, RecordingSetsTheNoteTheLogAndTheSequence) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 1);
    document.note = "прежняя";
    WordEdit edit = edit_at(0, 1, 1);
    edit.word = 4;
    EXPECT_EQ(record_word_edit(h.state().documents, document, edit, FaceChoice{"pt-serif", "PT Serif"}), 1U);
    EXPECT_EQ(document.note, "подставлен шрифт PT Serif");
    // The log counts pages from 1, so page 0 appears as 1, while the word number 4 is written
    // unchanged.
    EXPECT_EQ(h.log_lines().back(), "00:00:00 правка: стр. 1 слово 4 набрано шрифтом PT Serif (pt-serif)");

    EXPECT_EQ(record_word_edit(h.state().documents, document, edit, std::nullopt), 2U);
    // An edit without a substituted face clears the note, so the message about the previous edit
    // does not linger.
    EXPECT_FALSE(document.note);
    // The pop leaves sequence 1 on top. A number derived from the top entry or from the stack
    // length would be 2 again, so the next push can only give 3 if the count is kept apart from
    // the stack.
    document.text_edits.pop_back();
    // A sequence is never given twice, not even after an undo.
    EXPECT_EQ(push_word_edit(document, edit), 3U);
    EXPECT_EQ(document.text_edits.back().sequence, 3U);
}

TEST(TextEdits, TextLayerWordIsCoveredAndEditable) {
    std::vector<pdf::PdfWord> words(4);
    // Each id equals its position, so the indexes below name the same word by either reading. Word
    // 0 keeps both flags at their defaults.
    for (std::uint32_t i = 0; i < words.size(); ++i) words[i].id = i;
    words[1].hidden = true;                           // covered, not editable
    words[2].editable = true;                         // editable, visible
    words[3].hidden = words[3].editable = true;       // a text-layer word
    EXPECT_EQ(find_word_by_index(words, 1), nullptr);
    EXPECT_EQ(find_word_by_index(words, 2), nullptr);
    EXPECT_EQ(find_word_by_index(words, 3), &words[3]);
    // An index past the last word gives a null pointer, the same answer as a word that lacks one
    // of the two flags.
    EXPECT_EQ(find_word_by_index(words, 9), nullptr);
}

}  // namespace
