// The common body of the page-list commands on records: what moves with its page, which page is
// shown afterwards, and the rollback of a step whose rebuild fails.

#include <gtest/gtest.h>

#include "test_documents.hpp"
#include "test_support.hpp"
#include "velkora/documents/page_index_mapping.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/edits/page_operation.hpp"
#include "velkora/edits/page_undo.hpp"
#include "velkora/words/edit/text_edits.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

RecognizedWord word(std::string text) { return {std::move(text), 10, 10, 20, 20, 0}; }

// Sets the page and no new text. That is enough for tests that move records about, while a rebuild
// that meets such an edit fails.
WordEdit edit_on(std::uint64_t page) {
    WordEdit edit;
    edit.page = page;
    return edit;
}

}  // namespace

TEST(PageOperation, DeletingTheShownPageShowsTheLastSurvivingOne) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 10);
    document.current_page = 2;
    document.edit_groups = {{0, 0}};
    ASSERT_TRUE(perform_page_operation(h.shell, h.state().documents, document, {PageOp::Remove{{2}}},
                                       PageIndexAfterDeletion({2}), {}, "страница 3 удалена"));
    EXPECT_EQ(document.page_count(), 9u);
    // Ten pages less one leave indexes 0 to 8. The shown page itself was removed, so the view goes
    // to the last page, 8, and not to the page that slid into index 2.
    EXPECT_EQ(document.current_page, 8u);
    EXPECT_TRUE(document.edit_groups.empty());
    EXPECT_EQ(document.note, "страница 3 удалена");
    ASSERT_EQ(document.page_undo.size(), 1u);
    // The snapshot keeps the page shown before the operation, so an undo can return to it.
    EXPECT_EQ(document.page_undo.back().current_page, 2u);
    EXPECT_EQ(h.log_lines().back(), "00:00:00 страница 3 удалена");
}

TEST(PageOperation, PageKeyedRecordsMoveWithTheirPages) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 4);
    document.current_page = 3;
    document.ocr_pages = {1, 3};
    document.scan_pages = {3};
    document.enhanced_scans.emplace();
    document.enhanced_scans->pages[3] = std::make_shared<const pdf::JpegImage>();
    document.enhanced_scans->angles = {{1, 0.5f}, {3, 1.5f}};
    record_page_edit(document, PageEdits{{{1, 1, 50, 50}}, std::nullopt, 3, 0});
    {
        // The block ends the lock before the page operation runs, since that operation has to
        // change these same records.
        auto recognition = document.recognition->lock();
        recognition->finished_pages = {{1, {word("один")}}, {3, {word("три")}}};
        recognition->lines = {{3, {}}};
        recognition->rules = {{3, {}}};
        recognition->redaction_areas = {{3, {{1, 1, 50, 50}}}};
    }
    // A blank page before page 2, the added lists appended as they come (repeats kept).
    ASSERT_TRUE(perform_page_operation(h.shell, h.state().documents, document, {PageOp::InsertBlank{1, 100, 100}},
                                       PageIndexAfterInsertion(1, 1), {{4, 0}, {4}}, "вставлена пустая страница 2"));
    // Inserting one page at index 1 moves indexes 1 and up by one, so the shown page 3 becomes 4.
    EXPECT_EQ(document.current_page, 4u);
    // Pages 1 and 3 move to 2 and 4, then the added 4 and 0 join them. The list ends up sorted,
    // with the repeated 4 kept.
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{0, 2, 4, 4}));
    EXPECT_EQ(document.scan_pages, (std::vector<std::uint64_t>{4, 4}));
    EXPECT_TRUE(document.enhanced_scans->pages.contains(4));
    EXPECT_EQ(document.enhanced_scans->angles, (std::map<std::uint64_t, float>{{2, 0.5f}, {4, 1.5f}}));
    ASSERT_EQ(document.page_edits.size(), 1u);
    EXPECT_EQ(document.page_edits[0].page, 4u);
    {
        auto recognition = document.recognition->lock();
        EXPECT_EQ(recognition->finished_pages.at(2)[0].text, "один");
        EXPECT_EQ(recognition->finished_pages.at(4)[0].text, "три");
        EXPECT_TRUE(recognition->lines.contains(4));
        EXPECT_TRUE(recognition->rules.contains(4));
        EXPECT_TRUE(recognition->redaction_areas.contains(4));
        // Identities follow the pages and not their positions: the four old pages keep 0 to 3, and
        // the blank one gets the unused number 4 at index 1.
        EXPECT_EQ(recognition->page_identities, (std::vector<std::uint64_t>{0, 4, 1, 2, 3}));
    }

    // The undo puts every record back on its old page.
    PageOpSnapshot snapshot = std::move(document.page_undo.back());
    // The snapshot was moved out first, so this drops an emptied entry and leaves the undo to own
    // the data.
    document.page_undo.pop_back();
    ASSERT_TRUE(undo_page_operation(h.shell, h.state().documents, document, std::move(snapshot)));
    EXPECT_EQ(document.ocr_pages, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(document.page_edits[0].page, 3u);
    EXPECT_TRUE(document.recognition->lock()->redaction_areas.contains(3));
    EXPECT_EQ(document.current_page, 3u);
}

TEST(PageOperation, WordEditsOfRemovedPagesLeaveTheStack) {
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    // The edits get sequence numbers 1 to 4 in this order. Deleting page 1 drops the second and
    // the fourth, and the edit of page 2 moves to page 1.
    for (std::uint64_t page : {0, 1, 2, 1}) push_word_edit(document, edit_on(page));
    // Called directly, so the records move without a rebuild, which these edits without text would
    // fail.
    move_page_keyed_records(document, PageIndexAfterDeletion({1}));
    ASSERT_EQ(document.text_edits.size(), 2u);
    EXPECT_EQ(document.text_edits[0].page, 0u);
    EXPECT_EQ(document.text_edits[1].page, 1u);
    // The surviving edit keeps its number 3; the gap left by the dropped one is not closed.
    EXPECT_EQ(document.text_edits[1].sequence, 3u);
}

TEST(PageOperation, AFailedRebuildIsRolledBack) {
    Harness h;
    OpenDocument document = make_document(1, "/tmp/a.pdf", 3);
    document.current_page = 2;
    push_word_edit(document, edit_on(0));  // has no text: every rebuild fails
    const std::uint32_t layout = document.layout;
    auto performed = perform_page_operation(h.shell, h.state().documents, document, {PageOp::Remove{{2}}},
                                            PageIndexAfterDeletion({2}), {{0}, {}}, "страница 3 удалена");
    ASSERT_FALSE(performed);
    const std::string failed(kEmptyWordEditText);
    // The edit without text is still in the record when the rollback rebuilds, so the rollback
    // fails for the same reason and both messages are joined.
    EXPECT_EQ(performed.error(), failed + "; откат: " + failed);
    EXPECT_TRUE(document.page_plan.empty());
    EXPECT_TRUE(document.page_undo.empty());
    EXPECT_TRUE(document.ocr_pages.empty());
    EXPECT_EQ(document.current_page, 2u);
    EXPECT_EQ(document.text_edits.size(), 1u);
    EXPECT_EQ(document.page_count(), 3u);
    // The layout number is not put back with the other records: it ends two higher than before the
    // failed operation.
    EXPECT_EQ(document.layout, layout + 2);
    // The note passed in belongs to a successful operation, so a failed one leaves none.
    EXPECT_FALSE(document.note);
}
