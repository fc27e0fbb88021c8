// The page commands through velkora-cmd on a page tree with inherited boxes and odd rotations:
// what pdfinfo, pdftotext and qpdf read in the saved files, the undo of each step, and the
// refusals that change nothing.

#include <limits>

#include <gtest/gtest.h>

#include "commands/pages/page_session.hpp"

using namespace velkora::test_support;

namespace {

fs::path page_tree() { return fs::path(VELKORA_PDF_FIXTURE_DIR) / "pages-tree.pdf"; }

// pages-tree.pdf as shown: intermediate nodes hand down boxes and rotations (-90 and 450).
const std::vector<std::string> kTreePages = {"380 x 480 rot 90", "250 x 350 rot 270", "300 x 300 rot 180",
                                             "380 x 480 rot 90", "100 x 100 rot 180", "380 x 480 rot 0"};

// One step on the freshly opened tree, the note its answer must carry and the pages expected after
// saving, in order. `name` also selects the extra check at the end of the loop.
struct SavedCase {
    std::string name;
    Json step;
    std::string note;
    std::vector<std::string> shapes;  // the saved file's pages
};

}  // namespace

TEST(PageCommands, SavedPagesKeepTheirInheritedBoxesAndRotations) {
    // The expected shapes below are built from kTreePages, so the list has to match the fixture
    // before any case means something.
    ASSERT_EQ(page_shapes(page_tree()), kTreePages);
    // Deleting 1 and 3 leaves source pages 0, 2, 4 and 5. The blank page takes the displayed size
    // of page 0: 380 x 480 turned by 90 is seen as 480 x 380, so it gets those sides and no
    // rotation. Rotating adds 90 to the inherited 270, and 360 is reported as 0.
    const SavedCase cases[] = {
        {"delete",
         command("delete_pages", {{"pages", {1, 3}}}),
         "удалено страниц: 2",
         {kTreePages[0], kTreePages[2], kTreePages[4], kTreePages[5]}},
        {"blank",
         command("insert_blank_page", {{"after", 0}}),
         "вставлена пустая страница 2",
         {kTreePages[0], "480 x 380 rot 0", kTreePages[1], kTreePages[2], kTreePages[3], kTreePages[4], kTreePages[5]}},
        {"rotate",
         command("rotate_page", {{"page", 1}, {"delta", 90}}),
         "страница 2 повёрнута на 0°",
         {kTreePages[0], "250 x 350 rot 0", kTreePages[2], kTreePages[3], kTreePages[4], kTreePages[5]}},
        {"reorder",
         command("reorder_pages", {{"order", {5, 4, 3, 2, 1, 0}}}),
         "порядок страниц изменён",
         {kTreePages[5], kTreePages[4], kTreePages[3], kTreePages[2], kTreePages[1], kTreePages[0]}},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto answers = run_session(dir, {open_command(page_tree()), c.step, save_as_command(dir / "out.pdf")});
        // Fatal on purpose: the indexing below would run past the end of a shorter list.
        ASSERT_EQ(answers.size(), 3u);
        const Json view = ok_of(answers[1]);
        EXPECT_EQ(view["note"], c.note);
        EXPECT_EQ(view["canUndo"], true);
        // A single page step on a newly opened file brings the layout number to 1.
        EXPECT_EQ(view["layout"], 1);
        // Called only for its expectation, which fails the test when the save was refused.
        ok_of(answers[2]);
        expect_qpdf_check_passes(dir / "out.pdf", page_tree());
        EXPECT_EQ(page_shapes(dir / "out.pdf"), c.shapes);
        // The CropBoxes of the kept pages come through unchanged.
        const auto boxes = pdfinfo_boxes(dir / "out.pdf");
        // With two earlier pages gone, source page 6 is page 4 of the output; the map is keyed by
        // pdfinfo's page numbers, from 1.
        if (c.name == "delete") {
            EXPECT_EQ(boxes.at(4), pdfinfo_boxes(page_tree()).at(6));
        } else if (c.name == "blank") {
            // The view moves to the inserted page, index 1, right after page 0.
            EXPECT_EQ(view["page"], 1);
        } else if (c.name == "reorder") {
            // Shapes cannot tell source pages 1 and 4 apart, both 380 x 480 rot 90, so the text
            // proves that the content moved with its page.
            EXPECT_NE(pdftotext(dir / "out.pdf", 1, 1).find("page 6"), std::string::npos);
        }
    }
}

TEST(PageCommands, UndoTakesEachStepBackToTheOpenedFile) {
    TempDir dir;
    // Later steps work on the result of earlier ones: after the deletion five pages are left, so
    // the order has five entries, and page 0 is the former page 1 with rotation 270, which -90
    // brings to 180. Three steps are followed by four undos, answers 4 to 7, the last of them with
    // nothing left to take back.
    const auto answers = run_session(
        dir,
        {open_command(page_tree()), command("delete_pages", {{"pages", {0}}}),
         command("rotate_page", {{"page", 0}, {"delta", -90}}), command("reorder_pages", {{"order", {4, 3, 2, 1, 0}}}),
         command("undo"), command("undo"), command("undo"), command("undo"), save_as_command(dir / "out.pdf")});
    ASSERT_EQ(answers.size(), 9u);
    EXPECT_EQ(ok_of(answers[1])["note"], "страница 1 удалена");
    EXPECT_EQ(ok_of(answers[2])["note"], "страница 1 повёрнута на 180°");
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(ok_of(answers[i])["note"], "операция над страницами отменена");
    // The first undo takes back only the reordering; the deleted page is still missing.
    EXPECT_EQ(ok_of(answers[4])["pageCount"], 5);
    const Json last = ok_of(answers[6]);
    EXPECT_EQ(last["pageCount"], 6);
    // Undoing the last remaining step also clears the modified mark, not just the page changes.
    EXPECT_EQ(last["modified"], false);
    EXPECT_EQ(last["canUndo"], false);
    EXPECT_EQ(err_of(answers[7]), "Отменять нечего");
    ok_of(answers[8]);
    expect_qpdf_check_passes(dir / "out.pdf", page_tree());
    EXPECT_EQ(pdfinfo_boxes(dir / "out.pdf"), pdfinfo_boxes(page_tree()));
    EXPECT_EQ(pdftotext(dir / "out.pdf"), pdftotext(page_tree()));
}

namespace {

// What a refused command must leave as it was.
Json unchanged_part(const Json& view) {
    // The note is compared too, so a refusal must not show up there; its text belongs in the error
    // answer only.
    return Json{{"revision", view["revision"]}, {"layout", view["layout"]},       {"note", view["note"]},
                {"canUndo", view["canUndo"]},   {"pageCount", view["pageCount"]}, {"page", view["page"]}};
}

}  // namespace

TEST(PageCommands, RefusalsChangeNothing) {
    struct Refusal {
        Json call;
        std::string error;
    };
    // Every call meets a document of two pages. Page 9 is ignored in a deletion, which leaves
    // nothing selected, while {0, 1, 1} covers both pages despite its length of three. The
    // smallest 64-bit value leaves -8 after division by 90, so it is refused like 45. An order
    // must name each page once: a repeat, a gap, an index out of range and an extra entry get the
    // same message.
    const Refusal refusals[] = {
        {command("delete_pages", {{"pages", {9}}}), "Не выбраны страницы"},
        {command("delete_pages", {{"pages", Json::array()}}), "Не выбраны страницы"},
        {command("delete_pages", {{"pages", {0, 1, 1}}}), "Нельзя удалить все страницы документа"},
        {command("rotate_page", {{"page", 9}, {"delta", 90}}), "страницы с номером 9 нет: в документе 2 стр."},
        {command("rotate_page", {{"page", 1}, {"delta", 45}}), "Страницу можно повернуть только на угол, кратный 90°"},
        {command("rotate_page", {{"page", 1}, {"delta", std::numeric_limits<std::int64_t>::min()}}),
         "Страницу можно повернуть только на угол, кратный 90°"},
        {command("reorder_pages", {{"order", {0, 0}}}), "порядок страниц неполный"},
        {command("reorder_pages", {{"order", {0}}}), "порядок страниц неполный"},
        {command("reorder_pages", {{"order", {0, 2}}}), "порядок страниц неполный"},
        {command("reorder_pages", {{"order", {0, 1, 2}}}), "порядок страниц неполный"},
        {command("undo"), "Отменять нечего"},
    };
    TempDir dir;
    std::vector<Json> calls;
    // Without a tab every document command answers the same.
    for (const char* name : {"delete_pages", "insert_blank_page", "rotate_page", "reorder_pages", "undo"})
        calls.push_back(command(name, {{"pages", {0}}, {"page", 0}, {"delta", 90}, {"order", {0}}}));
    // Five calls without a tab come first, so the opening is answer 5.
    calls.push_back(open_command(fixture("text.pdf")));
    // A refresh after each refusal fetches the view again, since the error answer carries none.
    // Refusal i is therefore answer 6 + 2i and its refresh 7 + 2i.
    for (const Refusal& r : refusals) {
        calls.push_back(r.call);
        calls.push_back(command("refresh"));
    }
    const auto answers = run_session(dir, calls);
    ASSERT_EQ(answers.size(), calls.size());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(err_of(answers[i]), "Файл не открыт");
    // All refusals are measured against this one view, so a change slipping through in one would
    // show in the refreshes after it as well.
    const Json opened = unchanged_part(ok_of(answers[5]));
    for (std::size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(velkora::dump_json(refusals[i].call));
        EXPECT_EQ(err_of(answers[6 + 2 * i]), refusals[i].error);
        EXPECT_EQ(unchanged_part(ok_of(answers[7 + 2 * i])), opened);
    }
}

TEST(PageCommands, RotationsAndBlankPagesAtTheEdges) {
    TempDir dir;
    // Near the signed 64-bit limit, a quarter turn more than a whole number of turns.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 360 * 360 - 270;
    // Page 0 goes from 0 by -90 to 270 and back by 90 to 0. Page 1 goes by 450 to 90, then by
    // `huge`, which equals 90 modulo 360, to 180. An `after` beyond the last page appends, and a
    // missing one inserts at the front.
    const auto answers = run_session(
        dir,
        {open_command(fixture("text.pdf")), command("rotate_page", {{"page", 0}, {"delta", -90}}),
         command("rotate_page", {{"page", 0}, {"delta", 90}}), command("rotate_page", {{"page", 1}, {"delta", 450}}),
         command("rotate_page", {{"page", 1}, {"delta", huge}}),
         command("insert_blank_page", {{"after", std::numeric_limits<std::uint64_t>::max()}}),
         command("insert_blank_page", Json::object()), save_as_command(dir / "out.pdf")});
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(ok_of(answers[1])["note"], "страница 1 повёрнута на 270°");
    EXPECT_EQ(ok_of(answers[2])["note"], "страница 1 повёрнута на 0°");
    EXPECT_EQ(ok_of(answers[3])["note"], "страница 2 повёрнута на 90°");
    // A delta near the 64-bit limit is reduced first, so the sum cannot overflow.
    EXPECT_EQ(ok_of(answers[4])["note"], "страница 2 повёрнута на 180°");
    // Sized like page 2 as shown, turned by 180: across and down as they are.
    const Json appended = ok_of(answers[5]);
    EXPECT_EQ(appended["note"], "вставлена пустая страница 3");
    EXPECT_EQ(appended["page"], 2);
    const Json first = ok_of(answers[6]);
    EXPECT_EQ(first["note"], "вставлена пустая страница 1");
    EXPECT_EQ(first["page"], 0);
    EXPECT_EQ(first["pageCount"], 4);
    ok_of(answers[7]);
    expect_qpdf_check_passes(dir / "out.pdf", fixture("text.pdf"));
    // The front and back pages are the blank ones, both unrotated; between them stand the two
    // original pages, the second keeping its 180.
    EXPECT_EQ(page_shapes(dir / "out.pdf"),
              (std::vector<std::string>{"595.276 x 841.89 rot 0", "595.276 x 841.89 rot 0", "595.276 x 841.89 rot 180",
                                        "595.276 x 841.89 rot 0"}));
}
