// The steps of a document's edit log: which step is the newest, the restore of a page step's
// snapshot, the page identities, and the records of word edits.

#include <gtest/gtest.h>

#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"

#include "documents_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

WordEdit edit_at(std::uint64_t page, double x, double y) {
    WordEdit edit;
    edit.page = page;
    edit.x = x;
    edit.y = y;
    return edit;
}

// A page operation recorded as the page commands record it, applied to the parsed PDF. The word
// edits of these tests are never applied.
void perform(OpenDocument& document, PageOp op) { ASSERT_TRUE(record_page_step(document, std::move(op))); }

// The word edits of the log, each by its sequence.
std::vector<std::uint64_t> sequences(const OpenDocument& document) {
    std::vector<std::uint64_t> out;
    for (const WordEdit* edit : document.edits.word_edits()) out.push_back(edit->sequence);
    return out;
}

TEST(PageUndo, NewestStepIsTheLastOfTheLog) {
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    const std::uint64_t first = push_word_edit(document, edit_at(0, 10, 10));
    perform(document, {PageOp::Rotate{0, 90}});
    EXPECT_TRUE(document.edits.steps().back().changes_pages());

    push_word_edit(document, edit_at(1, 5, 5));
    EXPECT_FALSE(document.edits.steps().back().changes_pages());
    (void)document.edits.pop();  // the word edit undone
    EXPECT_TRUE(document.edits.steps().back().changes_pages());

    // A re-edit of the word edited before the operation takes the old edit out and records a new
    // one: the log holds as many word edits as before, yet the newest step is the word edit; the
    // operation keeps the old edit for its own undo.
    ASSERT_EQ(document.edits.withdraw(first), 0U);
    push_word_edit(document, edit_at(0, 10, 10));
    EXPECT_EQ(sequences(document), (std::vector<std::uint64_t>{3}));
    EXPECT_FALSE(document.edits.steps().back().changes_pages());
    ASSERT_EQ(document.edits.steps().size(), 2U);
    ASSERT_EQ(document.edits.steps()[0].withdrawn.size(), 1U);
    EXPECT_TRUE(document.edits.steps()[0].withdrawn[0].whole_step);

    (void)document.edits.pop();
    Step operation = document.edits.pop();
    document.edits.restore_withdrawn(operation.withdrawn);
    EXPECT_EQ(sequences(document), (std::vector<std::uint64_t>{first}));
}

TEST(PageUndo, UndoingADeletionBringsThePageStateBack) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    document.current_page = 2;
    document.ocr_pages = {1, 2};
    document.scan_pages = {1};
    document.recognition->lock()->finished_pages = {{1, {{"один", 1, 2, 3, 4, 0}}}, {2, {}}};
    document.recognition->lock()->rules = {{1, {{{10, 20, 300, 21}}, 1.5f}}};
    EnhancedScans scans;
    scans.pages[1] = std::make_shared<const pdf::JpegImage>(pdf::JpegImage{"jpeg", 1, 1, true});
    document.edits.set_enhanced(std::move(scans));
    const pdf::JpegImage* picture = document.edits.enhanced()->pages.at(1).get();

    // Delete page 1, moving the page-keyed state as the delete command does.
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    document.current_page = 1;
    document.ocr_pages = {1};
    document.scan_pages = {};
    document.recognition->lock()->finished_pages = {{1, {}}};
    document.recognition->lock()->rules.clear();
    Edit removal = PageOp{PageOp::Remove{{1}}};
    ASSERT_TRUE(apply_to_document(document, removal, nullptr));
    record_step(document, Step::of(std::move(removal), std::make_shared<const PageOpSnapshot>(std::move(snapshot))));
    ASSERT_EQ(document.page_count(), 2U);
    const std::uint32_t layout = document.layout;
    const std::uint64_t revision = document.revision;

    Step step = document.edits.pop();
    ASSERT_TRUE(undo_page_operation(h.shell, h.documents, document, *step.pages_before));
    EXPECT_EQ(document.page_count(), 3U);
    EXPECT_TRUE(document.edits.empty());
    EXPECT_EQ(document.current_page, 2U);
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(document.scan_pages, (std::vector<std::uint64_t>{1}));
    ASSERT_TRUE(document.edits.enhanced());
    EXPECT_EQ(document.edits.enhanced()->pages.at(1).get(), picture);  // never copied
    {
        auto recognition = document.recognition->lock();
        ASSERT_EQ(recognition->finished_pages.at(1).size(), 1U);
        EXPECT_EQ(recognition->finished_pages.at(1)[0].text, "один");
        ASSERT_TRUE(recognition->rules.contains(1));
        EXPECT_EQ(recognition->rules.at(1).rects.at(0), (pdf::PdfRect{10, 20, 300, 21}));
        EXPECT_EQ(recognition->rules.at(1).skew, 1.5f);
        EXPECT_EQ(recognition->page_identities, (std::vector<std::uint64_t>{0, 1, 2}));
    }
    EXPECT_EQ(document.layout, layout + 1);
    EXPECT_EQ(document.revision, revision + 1);
    EXPECT_EQ(document.note, kPageOperationUndoneText);
}

TEST(PageUndo, FailedRebuildKeepsTheRestoredRecordsAndThePdf) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 2);
    WordEdit unreplayable = edit_at(0, 1, 1);  // the blank page has no word 0
    unreplayable.text = "x";
    push_word_edit(document, std::move(unreplayable));
    perform(document, {PageOp::Rotate{1, 270}});
    document.current_page = 1;
    document.note = "до отмены";
    const pdf::PdfDocument* before = document.pdf.get();

    Step step = document.edits.pop();
    auto undone = undo_page_operation(h.shell, h.documents, document, *step.pages_before);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), "правка не выполнена: слова с номером 0 нет");
    EXPECT_EQ(document.pdf.get(), before);
    EXPECT_TRUE(edits_of<PageOp>(document).empty());
    EXPECT_EQ(document.edits.word_edits().size(), 1U);
    EXPECT_EQ(document.current_page, 0U);  // restored
    EXPECT_EQ(document.note, "до отмены");
}

TEST(PageUndo, IdentitiesFollowThePlan) {
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);  // identities 0 1 2
    const auto source = std::make_shared<const std::string>(pages_pdf(2));
    for (PageOp op : {PageOp{PageOp::InsertBlank{1, 10, 10}},      // 0 3 1 2
                      PageOp{PageOp::Reorder{{3, 2, 1, 0}}},       // 2 1 3 0
                      PageOp{PageOp::Remove{{1}}},                 // 2 3 0
                      PageOp{PageOp::Import{{0, 1}, source, 99}},  // 2 3 0 4 5
                      PageOp{PageOp::Rotate{0, 90}}})
        document.edits.append(Step::of(std::move(op)));
    // The page count the identities are counted back from: 3 + 1 - 1 + 2.
    document.pdf = pdf::load_pdf_document(pages_pdf(5)).value();
    EXPECT_EQ(page_identity_list(document), (std::vector<std::uint64_t>{2, 3, 0, 4, 5}));
    EXPECT_EQ(page_identities(document).next_free, 6U);
}

TEST(TextEdits, SameWordWithinHalfAPoint) {
    const WordEdit edits[] = {edit_at(0, 100, 200), edit_at(1, 100, 200), edit_at(0, 300, 50)};
    const std::vector<const WordEdit*> listed = {&edits[0], &edits[1], &edits[2]};
    EXPECT_EQ(find_last_at_position(listed, 0, 100.4, 199.6), 0U);
    EXPECT_EQ(find_last_at_position(listed, 0, 100.5, 200), std::nullopt);
    EXPECT_EQ(find_last_at_position(listed, 0, 100, 199.5), std::nullopt);
    EXPECT_EQ(find_last_at_position(listed, 1, 100, 200), 1U);
    const WordEdit again[] = {edit_at(0, 100, 200), edit_at(0, 100.2, 200.2)};
    EXPECT_EQ(find_last_at_position(std::vector<const WordEdit*>{&again[0], &again[1]}, 0, 100, 200),
              1U);  // the newest
}

TEST(TextEdits, RecordingSetsTheNoteTheLogAndTheSequence) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 1);
    document.note = "прежняя";
    WordEdit edit = edit_at(0, 1, 1);
    edit.word = 4;
    EXPECT_EQ(record_word_edit(h.documents, document, edit, FaceChoice{"pt-serif", "PT Serif"}), 1U);
    EXPECT_EQ(document.note, "подставлен шрифт PT Serif");
    EXPECT_EQ(h.log_lines().back(), "00:00:00 правка: стр. 1 слово 4 набрано шрифтом PT Serif (pt-serif)");

    EXPECT_EQ(record_word_edit(h.documents, document, edit, std::nullopt), 2U);
    EXPECT_FALSE(document.note);
    (void)document.edits.pop();
    // A sequence is never given twice, not even after an undo.
    EXPECT_EQ(push_word_edit(document, edit), 3U);
    EXPECT_EQ(document.edits.word_edits().back()->sequence, 3U);
}

TEST(TextEdits, TextLayerWordIsCoveredAndEditable) {
    std::vector<pdf::PdfWord> words(4);
    for (std::uint32_t i = 0; i < words.size(); ++i) words[i].id = i;
    words[1].hidden = true;                      // covered, not editable
    words[2].editable = true;                    // editable, visible
    words[3].hidden = words[3].editable = true;  // a text-layer word
    EXPECT_EQ(find_word_by_index(words, 1), nullptr);
    EXPECT_EQ(find_word_by_index(words, 2), nullptr);
    EXPECT_EQ(find_word_by_index(words, 3), &words[3]);
    EXPECT_EQ(find_word_by_index(words, 9), nullptr);
}

}  // namespace
