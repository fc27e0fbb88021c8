// The tab commands: opening, listing, switching, paging and closing, with the active-index rule
// and the window title.

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// These tests drive the tab commands through the harness and check what each leaves behind: the
// list of tabs, the active one, the window title and the last log line. The fixture writes small
// PDFs of a chosen page count and opens them, and each opening adds a tab at the end and makes it
// active. Ids come from one counter that comparisons share, so tests keep the ids they are given.
// Some tests also reach into the session behind a tab, to see what closing does to a document that
// other work still refers to.
struct Tabs {
    Harness h;
    TempDir dir;

    // Writes a PDF of `pages` pages named `name` and opens it; answers the new tab's id.
    std::uint64_t open(const std::string& name, std::size_t pages = 1) {
        write_text(dir / name, pages_pdf(pages));
        auto view = h.call("open_document", Json{{"path", (dir / name).string()}, {"password", nullptr}});
        EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
        return view ? (*view)["id"].get<std::uint64_t>() : 0;
    }
    Json tabs() { return h.call("document_tabs").value(); }
    std::uint64_t active_id() {
        for (const Json& tab : tabs())
            if (tab["active"] == true) return tab["id"].get<std::uint64_t>();
        // No tab has id 0, as the counter starts at 1, so 0 stands for no active tab.
        return 0;
    }
};

}  // namespace

TEST(Tabs, OpeningAppendsAnActiveTabWithAFreshId) {
    Tabs t;
    const std::uint64_t a = t.open("a.pdf");
    // Opening the same path again does not return to the first tab; it adds a second one with its
    // own id.
    const std::uint64_t again = t.open("a.pdf");
    EXPECT_EQ(again, a + 1);
    // Comparisons draw from the same counter.
    const std::uint64_t comparison = t.h.state().documents.take_next_id();
    EXPECT_EQ(comparison, again + 1);
    // The ids run 1, 2, 3 for the comparison and 4 here, so there are three tabs and a gap in
    // their ids.
    EXPECT_EQ(t.open("b.pdf", 3), comparison + 1);

    const Json tabs = t.tabs();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(dump_json(tabs[0]), R"({"id":1,"fileName":"a.pdf","path":")" + (t.dir / "a.pdf").string() +
                                      R"(","modified":false,"active":false})");
    EXPECT_EQ(tabs[2]["active"], true);
    EXPECT_EQ(t.h.shell.window_title(), "b.pdf");
}

TEST(Tabs, ActivateAndTitle) {
    Tabs t;
    const std::uint64_t a = t.open("a.pdf");
    // Opening b.pdf makes it active, so activating the first tab below is a real switch.
    t.open("b.pdf");
    auto view = t.h.call("activate_document", Json{{"id", a}});
    ASSERT_TRUE(view);
    EXPECT_EQ((*view)["id"], a);
    EXPECT_EQ(t.active_id(), a);
    EXPECT_EQ(t.h.shell.window_title(), "a.pdf");
    EXPECT_EQ(t.h.call("activate_document", Json{{"id", 99}}).error(), "Такой вкладки нет");
}

TEST(Tabs, ClosingKeepsOrMovesTheActiveTab) {
    struct Case {
        const char* name;
        int active;  // index into A, B, C activated before closing
        int closed;
        int expected_active;  // index into A, B, C
    };
    // Closing another tab keeps the active document, even when its index shifts: with A closed, C
    // moves from 2 to 1. Closing the active tab shows the one that takes its index, or the new
    // last tab: A gives way to B, and C, having nothing after it, also to B.
    const Case cases[] = {
        {"C active, close A", 2, 0, 2}, {"C active, close C", 2, 2, 1}, {"A active, close A", 0, 0, 1},
        {"A active, close B", 0, 1, 0}, {"B active, close C", 1, 2, 1},
    };
    for (const Case& c : cases) {
        Tabs t;
        // A braced list is evaluated from left to right, so the tabs are opened in the order A, B,
        // C and the indexes in the cases fit.
        const std::uint64_t ids[] = {t.open("A.pdf"), t.open("B.pdf"), t.open("C.pdf")};
        ASSERT_TRUE(t.h.call("activate_document", Json{{"id", ids[c.active]}}));
        auto view = t.h.call("close_document", Json{{"id", ids[c.closed]}});
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ((*view)["id"], ids[c.expected_active]) << c.name;
        EXPECT_EQ(t.active_id(), ids[c.expected_active]) << c.name;
        EXPECT_EQ(t.tabs().size(), 2u) << c.name;
        EXPECT_EQ(t.h.shell.window_title(), std::string(1, "ABC"[c.expected_active]) + ".pdf") << c.name;
    }
}

TEST(Tabs, ClosingTheLastTab) {
    Tabs t;
    const std::uint64_t a = t.open("a.pdf");
    const SharedSession session = t.h.state().documents.open_documents.lock()->find_tab(a);
    ASSERT_NE(session, nullptr);
    // The shared recognition state is taken before the close, so it can still be read once the tab
    // is gone.
    const SharedRecognitionState recognition = with_document(
        session, [](OpenDocument& document) { return document.recognition; });
    EXPECT_EQ(recognition->lock()->generation, a);

    // With no tab left there is no view to answer, so the result is null and the title goes back
    // to the application's own.
    EXPECT_EQ(t.h.call("close_document", Json{{"id", a}}).value(), Json(nullptr));
    EXPECT_EQ(t.h.shell.window_title(), "Велкора");
    EXPECT_EQ(t.tabs(), Json::array());
    // A running recognition of the document sees generation 0 and stops.
    EXPECT_EQ(recognition->lock()->generation, 0u);
    EXPECT_EQ(t.h.log_lines().back(), "00:00:00 закрыт «a.pdf», вкладок осталось 0");
    EXPECT_EQ(t.h.call("close_document", Json{{"id", a}}).error(), "Такой вкладки нет");
}

TEST(Tabs, ADocumentAComparisonReadsIsKeptHidden) {
    Tabs t;
    const std::uint64_t a = t.open("a.pdf");
    const std::uint64_t b = t.open("b.pdf");
    auto session = std::make_shared<CompareSession>(CompareFields{});
    // The comparison names the document as its b side, and that reference alone makes the close
    // below hide the document instead of dropping it.
    session->fields.lock()->b.doc_id = a;
    t.h.state().work.comparisons.lock()->emplace(t.h.state().documents.take_next_id(), session);

    auto view = t.h.call("close_document", Json{{"id", a}});
    ASSERT_TRUE(view);
    EXPECT_EQ((*view)["id"], b);
    EXPECT_EQ(t.h.log_lines().back(), "00:00:00 закрыт «a.pdf» (скрыт: источник сравнения), вкладок осталось 1");
    EXPECT_EQ(t.tabs().size(), 1u);
    // The comparison learns that its source was closed and records the id as one it holds.
    EXPECT_TRUE(session->fields.lock()->b.closed);
    EXPECT_EQ(session->fields.lock()->held_document_ids, std::vector<std::uint64_t>{a});
    SharedSession hidden;
    {
        auto docs = t.h.state().documents.open_documents.lock();
        ASSERT_EQ(docs->hidden.size(), 1u);
        // The pointer is copied out so that the document is visited below without the lock on the
        // open documents.
        hidden = docs->hidden[0];
    }
    // Unlike a plain close, hiding leaves the generation at the document's id, so a recognition of
    // it is not told to stop.
    EXPECT_EQ(with_document(hidden, [](OpenDocument& d) { return d.recognition; })->lock()->generation, a);
    // Still reachable by id for the comparison's pages.
    EXPECT_TRUE(t.h.call("page_render_of", Json{{"id", a}, {"page", 0}}));
    EXPECT_EQ(t.h.call("activate_document", Json{{"id", a}}).error(), "Такой вкладки нет");
}

TEST(Tabs, Paging) {
    Tabs t;
    for (const char* command : {"go_to_page", "set_page"})
        EXPECT_EQ(t.h.call(command, Json{{"page", 0}}).error(), "Файл не открыт") << command;
    EXPECT_EQ(t.h.call("refresh").error(), "Файл не открыт");

    const std::uint64_t id = t.open("a.pdf", 3);
    with_document(t.h.state().documents.open_documents.lock()->find_tab(id),
                  [](OpenDocument& document) { document.note = "заметка"; });
    // set_page answers null and leaves the note alone, which the refresh after it shows;
    // go_to_page further down answers the view and clears the note.
    EXPECT_EQ(t.h.call("set_page", Json{{"page", 2}}).value(), Json(nullptr));
    Json view = t.h.call("refresh").value();
    EXPECT_EQ(view["page"], 2);
    EXPECT_EQ(view["note"], "заметка");

    // Pages count from zero, so index 3 is past the end of three pages and is reported as page 4.
    EXPECT_EQ(t.h.call("go_to_page", Json{{"page", 3}}).error(), "Страницы 4 нет");
    EXPECT_EQ(t.h.call("set_page", Json{{"page", 3}}).error(), "Страницы 4 нет");
    view = t.h.call("go_to_page", Json{{"page", 1}}).value();
    EXPECT_EQ(view["page"], 1);
    EXPECT_EQ(view["note"], nullptr);
}
