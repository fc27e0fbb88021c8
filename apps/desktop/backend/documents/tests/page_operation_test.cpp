// The common body of the page-list commands: what moves with its page, which page is shown
// afterwards, and the rollback of a step that fails.

#include "velkora-documents/edits/page_operation.hpp"

#include <gtest/gtest.h>

#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/page_index_mapping.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"

#include "documents_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// The box and the angle are fillers; the tests tell words apart by their text.
RecognizedWord word(std::string text) { return {std::move(text), 10, 10, 20, 20, 0}; }

// The page is given by identity, which in a freshly made document equals its index. The edit is
// left without text, and the rollback test depends on that.
WordEdit edit_on(std::uint64_t page) {
    WordEdit edit;
    edit.page = page;
    return edit;
}

}  // namespace

TEST(PageOperation, DeletingTheShownPageShowsTheLastSurvivingOne) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 10);
    document.current_page = 2;
    // The operation and the mapping are passed separately and have to describe the same change, or
    // the records would move to the wrong pages. The note counts pages from 1, so index 2 is page
    // 3 there.
    ASSERT_TRUE(perform_page_operation(h.shell, h.documents, document, {PageOp::Remove{{2}}},
                                       PageIndexAfterDeletion({2}), {}, "страница 3 удалена"));
    EXPECT_EQ(document.page_count(), 9u);
    // The mapping has no new index for the deleted page, so the view goes to the last of the nine
    // remaining pages, index 8, and not to a neighbour of the old one.
    EXPECT_EQ(document.current_page, 8u);
    EXPECT_EQ(document.note, "страница 3 удалена");
    ASSERT_EQ(document.edits.steps().size(), 1u);
    ASSERT_TRUE(document.edits.steps().back().changes_pages());
    // The step keeps the state from before the deletion, including the page shown then, which an
    // undo needs.
    EXPECT_EQ(document.edits.steps().back().pages_before->current_page, 2u);
    // The harness fixes the clock at 0, which makes the time prefix predictable.
    EXPECT_EQ(h.log_lines().back(), "00:00:00 страница 3 удалена");
}

TEST(PageOperation, PageKeyedRecordsMoveWithTheirPages) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 4);
    document.current_page = 3;
    document.ocr_pages = {1, 3};
    document.scan_pages = {3};
    // Scans and angles in the log are keyed by page identity, whereas the recognition maps filled
    // below are keyed by the current index. The numbers agree until the insertion and differ after
    // it.
    EnhancedScans scans;
    scans.pages[3] = std::make_shared<const pdf::JpegImage>();
    scans.angles = {{1, 0.5f}, {3, 1.5f}};
    document.edits.set_enhanced(std::move(scans));
    document.edits.append(Step::of(PageEdits{{{1, 1, 50, 50}}, std::nullopt, 3}));
    {
        auto recognition = document.recognition->lock();
        recognition->finished_pages = {{1, {word("один")}}, {3, {word("три")}}};
        recognition->lines = {{3, {}}};
        recognition->rules = {{3, {}}};
        recognition->redaction_areas = {{3, {{1, 1, 50, 50}}}};
    }
    // A blank page before page 2, the added lists appended as they come (repeats kept).
    ASSERT_TRUE(perform_page_operation(h.shell, h.documents, document, {PageOp::InsertBlank{1, 100, 100}},
                                       PageIndexAfterInsertion(1, 1), {{4, 0}, {4}}, "вставлена пустая страница 2"));
    EXPECT_EQ(document.current_page, 4u);
    // Old pages 1 and 3 become 2 and 4; with the added 4 and 0 the list is expected in ascending
    // order, the repeated 4 included. The scan list likewise holds the moved page 3 and the added
    // 4.
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{0, 2, 4, 4}));
    EXPECT_EQ(document.scan_pages, (std::vector<std::uint64_t>{4, 4}));
    // The log's records name their pages by identity and go with them unchanged.
    EXPECT_TRUE(document.edits.enhanced()->pages.contains(3));
    EXPECT_EQ(document.edits.enhanced()->angles, (std::map<std::uint64_t, float>{{1, 0.5f}, {3, 1.5f}}));
    // Identity 1 now sits at index 2: the identity stays with the page and only its position
    // changes.
    EXPECT_EQ(page_with_identity(document, 1), 2u);
    EXPECT_EQ(page_with_identity(document, 3), 4u);
    ASSERT_EQ(edits_of<PageEdits>(document).size(), 1u);
    EXPECT_EQ(page_with_identity(document, edits_of<PageEdits>(document)[0]->page), 4u);
    {
        auto recognition = document.recognition->lock();
        EXPECT_EQ(recognition->finished_pages.at(2)[0].text, "один");
        EXPECT_EQ(recognition->finished_pages.at(4)[0].text, "три");
        EXPECT_TRUE(recognition->lines.contains(4));
        EXPECT_TRUE(recognition->rules.contains(4));
        EXPECT_TRUE(recognition->redaction_areas.contains(4));
        // Position is the current index and the value is the identity. The original pages keep 0
        // to 3, and the blank page at index 1 gets 4, a number no other page has.
        EXPECT_EQ(recognition->page_identities, (std::vector<std::uint64_t>{0, 4, 1, 2, 3}));
    }

    // The undo puts every record back on its old page.
    Step step = document.edits.pop();
    // The step was taken off the log first, and it has to outlive this call, which reads the
    // snapshot through it.
    ASSERT_TRUE(undo_page_operation(h.shell, h.documents, document, *step.pages_before));
    // The entries added along with the insertion are gone too, not just moved back.
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(page_with_identity(document, edits_of<PageEdits>(document)[0]->page), 3u);
    EXPECT_TRUE(document.recognition->lock()->redaction_areas.contains(3));
    EXPECT_EQ(document.current_page, 3u);
}

TEST(PageOperation, WordEditsOfRemovedPagesLeaveTheShownEdits) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    // The four edits get the sequence numbers 1 to 4 in this order, two of them on page 1.
    for (std::uint64_t page : {0, 1, 2, 1}) push_word_edit(document, edit_on(page));
    ASSERT_TRUE(
        record_page_operation(h.shell, h.documents, document, {PageOp::Remove{{1}}}, PageIndexAfterDeletion({1})));
    const std::vector<const WordEdit*> shown = shown_word_edits(document);
    // Both edits of the removed page drop out, leaving those of pages 0 and 2.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(page_with_identity(document, shown[0]->page), 0u);
    // The second edit left is the one on identity 2, whose page has moved up to index 1. It keeps
    // sequence number 3: hiding other edits does not renumber it.
    EXPECT_EQ(page_with_identity(document, shown[1]->page), 1u);
    EXPECT_EQ(shown[1]->sequence, 3u);
}

TEST(PageOperation, AFailedOperationIsRolledBack) {
    DocumentsHarness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    document.current_page = 2;
    push_word_edit(document, edit_on(0));  // has no text: every rebuild fails
    const std::uint32_t layout = document.layout;
    // Removing every page is refused, which starts the rollback. The added list {0} is there to
    // show that a failed operation leaves nothing behind in ocr_pages.
    auto performed = perform_page_operation(h.shell, h.documents, document, {PageOp::Remove{{0, 1, 2}}},
                                            PageIndexAfterDeletion({0, 1, 2}), {{0}, {}}, "удалено страниц: 3");
    ASSERT_FALSE(performed);
    // Two failures end up in one message: the refused removal, then the rollback's own rebuild,
    // which stops at the word edit without text. The checks below show that the document's records
    // are put back even so.
    EXPECT_EQ(performed.error(),
              fmt::format("правка не выполнена: нельзя удалить все страницы; откат: {}", kEmptyWordEditText));
    EXPECT_TRUE(edits_of<PageOp>(document).empty());
    EXPECT_TRUE(document.ocr_pages.empty());
    EXPECT_EQ(document.current_page, 2u);
    // Only the failed page step leaves the log; the word edit recorded before it stays.
    EXPECT_EQ(document.edits.word_edits().size(), 1u);
    EXPECT_EQ(document.page_count(), 3u);
    // The layout number is not set back with the rest: it ends two higher than before, although
    // the pages are the same again.
    EXPECT_EQ(document.layout, layout + 2);
    EXPECT_FALSE(document.note);
}
