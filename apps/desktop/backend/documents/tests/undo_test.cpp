// The undo of the newest step of the edit log: steps of several word edits, recognised words put
// back, the order of page steps and word steps, and a failed rebuild that leaves everything as it
// was. A word edit without a text cannot be replayed, so a rebuild that still has one fails; the
// tests use that as their failing rebuild.

#include "velkora-documents/edits/undo.hpp"

#include <gtest/gtest.h>

#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"

#include "documents_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

WordEdit edit_on(std::uint64_t page) {
    WordEdit edit;
    edit.page = page;
    return edit;
}

// A correction of recognised word `index` of `page`, which read `old_text` before.
WordEdit scan_edit(std::uint64_t page, std::uint64_t index, std::string old_text) {
    WordEdit edit = edit_on(page);
    edit.scan.emplace();
    edit.scan->index = index;
    edit.scan->old_word = RecognizedWord{std::move(old_text), 1, 1, 9, 9, 0};
    return edit;
}

// A rotation of page 0 recorded as the rotate command records it.
void rotate_first_page(OpenDocument& document) { ASSERT_TRUE(record_page_step(document, {PageOp::Rotate{0, 90}})); }

// Several word edits recorded as one step, none of them applied.
void record_word_step(OpenDocument& document, std::vector<WordEdit> edits) {
    Step step;
    for (WordEdit& edit : edits) step.edits.emplace_back(std::in_place_type<WordEdit>, std::move(edit));
    record_step(document, std::move(step));
}

std::size_t page_steps(const OpenDocument& document) {
    return static_cast<std::size_t>(std::ranges::count_if(document.edits.steps(), &Step::changes_pages));
}

std::vector<std::string> recognised_texts(const OpenDocument& document, std::uint64_t page) {
    std::vector<std::string> texts;
    for (const RecognizedWord& word : document.recognition->lock()->finished_pages.at(page)) texts.push_back(word.text);
    return texts;
}

}  // namespace

TEST(Undo, NothingToUndoOnAFreshDocument) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    auto undone = undo_newest_step(h.shell, h.documents, document);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().kind(), ErrorKind::NothingToUndo);
    EXPECT_EQ(undone.error(), "Отменять нечего");
}

TEST(Undo, AGroupGoesInOneStepAndRecognisedWordsReadAsBefore) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    document.recognition->lock()->finished_pages[1] = {{"новое", 1, 1, 9, 9, 0}, {"тоже", 1, 1, 9, 9, 0}};
    record_word_step(document, {scan_edit(1, 0, "старое"), edit_on(0), scan_edit(1, 1, "прежнее")});
    document.note = "подставлен шрифт";
    const std::uint64_t revision = document.revision;

    ASSERT_TRUE(undo_newest_step(h.shell, h.documents, document));
    EXPECT_TRUE(document.edits.empty());
    EXPECT_EQ(recognised_texts(document, 1), (std::vector<std::string>{"старое", "прежнее"}));
    EXPECT_FALSE(document.note);
    EXPECT_EQ(document.revision, revision + 1);
}

TEST(Undo, AFailedWordUndoLeavesEverythingAsItWas) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    document.recognition->lock()->finished_pages[1] = {{"новое", 1, 1, 9, 9, 0}};
    record_word_step(document, {edit_on(0), edit_on(0), edit_on(0)});
    push_word_edit(document, scan_edit(1, 0, "старое"));  // after the batch: undone alone
    document.note = "заметка";
    const pdf::PdfDocument* pdf = document.pdf.get();

    auto undone = undo_newest_step(h.shell, h.documents, document);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), kEmptyWordEditText);
    EXPECT_EQ(document.edits.word_edits().size(), 4u);
    ASSERT_EQ(document.edits.steps().size(), 2u);
    EXPECT_EQ(document.edits.steps()[0].edits.size(), 3u);
    EXPECT_EQ(recognised_texts(document, 1), (std::vector<std::string>{"новое"}));
    EXPECT_EQ(document.note, "заметка");
    EXPECT_EQ(document.pdf.get(), pdf);
}

TEST(Undo, TheNewerStackGoesFirst) {
    DocumentsHarness h;
    // Rotate, then edit a word: the word goes first, then the rotation.
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    rotate_first_page(document);
    push_word_edit(document, edit_on(1));
    ASSERT_TRUE(undo_newest_step(h.shell, h.documents, document));
    EXPECT_TRUE(document.edits.word_edits().empty());
    EXPECT_EQ(page_steps(document), 1u);
    ASSERT_TRUE(undo_newest_step(h.shell, h.documents, document));
    EXPECT_EQ(page_steps(document), 0u);
    EXPECT_EQ(document.pdf->pages[0].rotate, 0);
    EXPECT_EQ(document.note, kPageOperationUndoneText);
}

TEST(Undo, APageStepStaysTheNewestAfterAReEditIsUndone) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    const std::uint64_t first = push_word_edit(document, edit_on(1));
    rotate_first_page(document);
    // A re-edit of the word edited before the step: its old edit leaves, a new one comes on top.
    document.edits.withdraw(first);
    push_word_edit(document, edit_on(1));
    ASSERT_TRUE(undo_newest_step(h.shell, h.documents, document));
    EXPECT_TRUE(document.edits.word_edits().empty());
    // The rotation is the newest step again; its undo brings back the first edit, which cannot
    // be replayed, so it fails with that text and keeps the step.
    auto undone = undo_newest_step(h.shell, h.documents, document);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), kEmptyWordEditText);
    EXPECT_EQ(page_steps(document), 1u);
}

TEST(Undo, AFailedPageUndoKeepsTheStepAndTheRecords) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    push_word_edit(document, edit_on(1));  // every rebuild now fails
    rotate_first_page(document);
    document.current_page = 1;
    document.note = "страница 1 повёрнута на 90°";
    const std::shared_ptr<const PageOpSnapshot> step = document.edits.steps().back().pages_before;

    auto undone = undo_newest_step(h.shell, h.documents, document);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), kEmptyWordEditText);
    ASSERT_EQ(page_steps(document), 1u);
    EXPECT_EQ(document.edits.steps().back().pages_before, step);
    ASSERT_EQ(edits_of<PageOp>(document).size(), 1u);
    EXPECT_EQ(document.current_page, 1u);
    EXPECT_EQ(document.note, "страница 1 повёрнута на 90°");
}
