// Documents in sessions of their own: a save works on the document that was active when it
// started, the window thread's commands answer while a document is busy, and a document that
// closed while a command waited for it is not touched. Orders are forced with latches (the save
// hook parks a save with its document locked), never with timing.

#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

struct Sessions {
    Harness h;
    TempDir dir;

    std::uint64_t open_copy(const std::string& fixture_name, const std::string& as) {
        fs::copy_file(fixture(fixture_name), dir / as);
        return open(dir / as);
    }
    std::uint64_t open(const fs::path& path) {
        auto view = h.call("open_document", Json{{"path", path.string()}});
        EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
        return view ? (*view)["id"].get<std::uint64_t>() : 0;
    }
    // Starts a command and answers its future without waiting for it.
    std::future<CommandResult> start(std::string_view name, Json args = Json::object()) {
        auto answered = std::make_shared<std::promise<CommandResult>>();
        auto future = answered->get_future();
        h.dispatcher->dispatch(name, std::move(args),
                               [answered](CommandResult r) { answered->set_value(std::move(r)); });
        return future;
    }
    // Makes every save park, with its document locked, until `resume` counts down.
    void park_saves(std::latch& parked, std::latch& resume) {
        h.state().documents.before_save_write = [&parked, &resume] {
            parked.count_down();
            resume.wait();
        };
    }
};

std::string text_of(const fs::path& pdf) { return run_tool("pdftotext " + quoted(pdf) + " -", false).out; }

}  // namespace

// The landed save took the path of the active tab, let go of the tabs and then saved whatever
// tab was active by then: a tab switch in between wrote the other tab's pages over this file.
TEST(DocumentSessions, SaveWritesTheDocumentThatWasActiveWhenItStarted) {
    Sessions s;
    const std::uint64_t a = s.open_copy("text.pdf", "a.pdf");
    const std::uint64_t b = s.open_copy("russian.pdf", "b.pdf");
    ASSERT_TRUE(s.h.call("activate_document", Json{{"id", a}}));
    std::latch parked(1), resume(1);
    s.park_saves(parked, resume);

    auto saved = s.start("save");
    parked.wait();
    auto switched = s.h.call("activate_document", Json{{"id", b}});
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ((*switched)["id"], b);
    resume.count_down();

    const CommandResult view = saved.get();
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["id"], a);
    EXPECT_EQ(text_of(s.dir / "a.pdf"), text_of(fixture("text.pdf")));
    EXPECT_EQ(text_of(s.dir / "b.pdf"), text_of(fixture("russian.pdf")));
    const Json tabs = s.h.call("document_tabs").value();
    EXPECT_EQ(tabs[0]["path"], (s.dir / "a.pdf").string());
    EXPECT_EQ(tabs[1]["path"], (s.dir / "b.pdf").string());
    EXPECT_EQ(tabs[1]["active"], true);
}

// While a save of a 1,000-page document holds it, the window thread's commands answer at once,
// and so do commands on another tab; none of them waits for the save.
TEST(DocumentSessions, WindowCommandsAnswerWhileASaveHoldsItsDocument) {
    Sessions s;
    write_text(s.dir / "big.pdf", pages_pdf(1000));
    const std::uint64_t big = s.open(s.dir / "big.pdf");
    const std::uint64_t other = s.open_copy("text.pdf", "other.pdf");
    ASSERT_TRUE(s.h.call("activate_document", Json{{"id", big}}));
    std::latch parked(1), resume(1);
    s.park_saves(parked, resume);

    auto saved = s.start("save_as", Json{{"path", (s.dir / "copy.pdf").string()}});
    parked.wait();
    const Json tabs = s.h.call("document_tabs").value();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0]["id"], big);
    EXPECT_EQ(tabs[0]["active"], true);
    EXPECT_EQ(s.h.call("set_page", Json{{"page", 500}}).value(), Json(nullptr));
    EXPECT_EQ(s.h.call("set_page", Json{{"page", 1000}}).error(), "Страницы 1001 нет");
    EXPECT_EQ(s.h.call("unsaved_documents").value(), Json::array());
    EXPECT_EQ(s.h.call("open_document_paths").value().size(), 2u);
    ASSERT_TRUE(s.h.call("activate_document", Json{{"id", other}}));
    const Json found = answer_json(s.h.call("search", Json{{"query", "brown fox"}}));
    EXPECT_FALSE(found["hits"].empty());
    EXPECT_TRUE(s.h.call("page_text", Json{{"page", 1}}));
    resume.count_down();

    const CommandResult view = saved.get();
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["id"], big);
    EXPECT_EQ((*view)["path"], (s.dir / "copy.pdf").string());
    // The page asked for while the save held the document is the page it shows afterwards.
    EXPECT_EQ(s.h.call("activate_document", Json{{"id", big}}).value()["page"], 500);
    EXPECT_EQ(run_tool("qpdf --show-npages " + quoted(s.dir / "copy.pdf")).out, "1000\n");
}

// A command that waited for a document which was closed meanwhile answers the text of a closed
// document and leaves it alone.
TEST(DocumentSessions, ADocumentClosedWhileACommandWaitsIsNotTouched) {
    const SharedSession session = session_of(make_document(1, "/a.pdf", 2));
    std::optional<std::expected<DocumentLock, AppError>> waited;
    std::thread waiter;
    {
        DocumentLock closing(session);
        waiter = std::thread([&] { waited.emplace(lock_session(session, ErrorKind::DocumentClosed)); });
        closing.close();
    }
    waiter.join();
    ASSERT_TRUE(waited.has_value());
    ASSERT_FALSE(waited->has_value());
    EXPECT_EQ(waited->error(), "Документ закрыт");
    // set_page's page is not applied to a closed document either.
    session->request_page(1);
    EXPECT_EQ(DocumentLock(session)->current_page, 0u);
}

// Closing waits for the command that holds the document: the save finishes and answers, and the
// tab is gone afterwards.
TEST(DocumentSessions, ClosingWaitsForTheSaveThatHoldsTheDocument) {
    Sessions s;
    const std::uint64_t a = s.open_copy("text.pdf", "a.pdf");
    std::latch parked(1), resume(1);
    s.park_saves(parked, resume);
    auto saved = s.start("save_as", Json{{"path", (s.dir / "saved.pdf").string()}});
    parked.wait();
    auto closed = s.start("close_document", Json{{"id", a}});
    resume.count_down();
    const CommandResult view = saved.get();
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["path"], (s.dir / "saved.pdf").string());
    EXPECT_EQ(closed.get().value(), Json(nullptr));
    EXPECT_EQ(s.h.call("document_tabs").value(), Json::array());
    EXPECT_EQ(text_of(s.dir / "saved.pdf"), text_of(fixture("text.pdf")));
}
