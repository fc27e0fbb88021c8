// Printing to a PDF file: the self-test's command over the real renderer, checked with qpdf,
// pdfinfo, pdfimages and pdftoppm, and its failures, which leave the target as it was.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-image/rotations.hpp"

#include "app_fixture.hpp"
#include "commands/printing/print_fixtures.hpp"

namespace velkora::test_support {
namespace {

Json path_args(const fs::path& path) { return Json{{"path", path.string()}}; }

struct PrintingHarness {
    TempDir dir;
    Harness h{{"velkora", "--samoproverka", dir.path().string()}, {}, engines_with_pdfium()};

    void open(const std::string& fixture_name) {
        ASSERT_TRUE(h.call("open_document", path_args(print_fixture(fixture_name))).has_value());
    }
};

TEST(PrintToFile, TheSelftestPrinterFitsTurnsAndCentresEveryPageOnA4) {
    PrintingHarness run;
    run.open("print-shapes.pdf");
    const fs::path out = run.dir / "printed.pdf";
    ASSERT_EQ(run.h.call("selftest_print_file", path_args(out)), Json(nullptr));
    EXPECT_EQ(run.h.log_lines().back(), "00:00:00 самопроверка: печать в файл, страниц 4");

    const ToolRun check = run_tool("qpdf --check " + quoted(out));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const ToolRun info = run_tool("pdfinfo -f 1 -l 4 " + quoted(out));
    EXPECT_NE(info.out.find("Pages:           4"), std::string::npos) << info.out;
    for (int page = 1; page <= 4; ++page) {
        EXPECT_NE(info.out.find("Page    " + std::to_string(page) + " size:  595.276 x 841.89 pts (A4)"),
                  std::string::npos)
            << info.out;
    }

    // One picture a page; the receipt's 80 mm at 300 pixels an inch. cairo keeps the pictures
    // of these black-and-white pages as grey ones, the others as RGB.
    const std::vector<std::string> images = lines_of(run_tool("pdfimages -list " + quoted(out)).out);
    ASSERT_EQ(images.size(), 6u) << run_tool("pdfimages -list " + quoted(out)).out;
    for (std::size_t row = 2; row < images.size(); ++row) {
        EXPECT_TRUE(images[row].find(" rgb ") != std::string::npos || images[row].find(" gray ") != std::string::npos)
            << images[row];
        EXPECT_EQ(std::stoi(images[row].substr(0, 4)), static_cast<int>(row - 1)) << images[row];
    }
    std::istringstream receipt(images[4]);
    std::string page, number, type, width, height, color, comp, bpc, enc, interp, object, id, x_ppi;
    receipt >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >>
        x_ppi;
    EXPECT_EQ(width, "945") << images[4];
    EXPECT_EQ(x_ppi, "300") << images[4];

    const auto pages = pages_at_72_dpi(out);
    ASSERT_EQ(pages.size(), 4u);
    std::vector<DarkBox> boxes;
    for (const auto& picture : pages) {
        // A4 at 72 dpi: pdftoppm rounds 595.3 × 841.9 points up.
        ASSERT_EQ(picture.width, 596u);
        ASSERT_EQ(picture.height, 842u);
        const auto box = dark_box(picture);
        ASSERT_TRUE(box.has_value());
        boxes.push_back(*box);
    }
    // The 40 mm square (113 pt) of the portrait page stays at the top-left corner.
    EXPECT_LE(boxes[0].left, 1);
    EXPECT_LE(boxes[0].top, 1);
    EXPECT_NEAR(boxes[0].width(), 113, 2);
    // The landscape page is turned clockwise: its top-left corner goes to the top right.
    EXPECT_GE(boxes[1].right, static_cast<int>(pages[1].width) - 3);
    EXPECT_LE(boxes[1].top, 1);
    EXPECT_NEAR(boxes[1].width(), 113, 2);
    EXPECT_NEAR(boxes[1].height(), 113, 2);
    // The receipt keeps its size and is centred within a pixel.
    EXPECT_NEAR(boxes[2].width(), 227, 2);
    EXPECT_NEAR(boxes[2].height(), 567, 2);
    const int last_column = static_cast<int>(pages[2].width) - 1;
    const int last_row = static_cast<int>(pages[2].height) - 1;
    EXPECT_LE(std::abs(boxes[2].left - (last_column - boxes[2].right)), 1);
    EXPECT_LE(std::abs(boxes[2].top - (last_row - boxes[2].bottom)), 1);
    // The square page is upright and centred: its corner square sits 97.6 and 221 pt in.
    EXPECT_NEAR(boxes[3].left, 98, 1);
    EXPECT_NEAR(boxes[3].top, 221, 1);
    EXPECT_NEAR(boxes[3].width(), 100, 2);
}

// Where the 40 mm corner square of print-turned.pdf lies on a page picture (113 pixels at 72 dpi).
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight, None };

Corner corner_of(const velkora::testing::Picture& picture) {
    const auto box = dark_box(picture);
    if (!box || std::abs(box->width() - 113) > 3 || std::abs(box->height() - 113) > 3) return Corner::None;
    const bool left = box->left <= 2;
    const bool top = box->top <= 2;
    const bool right = box->right >= static_cast<int>(picture.width) - 3;
    const bool bottom = box->bottom >= static_cast<int>(picture.height) - 3;
    if (top && left) return Corner::TopLeft;
    if (top && right) return Corner::TopRight;
    if (bottom && left) return Corner::BottomLeft;
    if (bottom && right) return Corner::BottomRight;
    return Corner::None;
}

// Pages rotated by 0, 90, 180 and 270 degrees in the file and by turns made in the program,
// printed to a file: each printed A4 sheet is the page as pdftoppm draws it from the document as
// saved, a page lying on its side turned back by the quarter it was rotated by, so that what it
// draws reads upright (the corner square at the top left) and is never upside down; a page
// standing upside down of itself prints as it shows.
TEST(PrintToFile, EveryPagePrintsAsItShowsWhateverItsRotationAndTurns) {
    PrintingHarness run;
    run.open("print-turned.pdf");
    for (int page = 4; page < 8; ++page) {
        ASSERT_TRUE(run.h.call("rotate_page", Json{{"page", page}, {"delta", 90}}).has_value()) << page;
    }
    const fs::path saved = run.dir / "saved.pdf";
    ASSERT_TRUE(run.h.call("save_as", path_args(saved)).has_value());
    const fs::path out = run.dir / "printed.pdf";
    ASSERT_EQ(run.h.call("selftest_print_file", path_args(out)), Json(nullptr));

    // The rotation of each page, and the quarter turns clockwise that bring a page lying on its
    // side onto the portrait sheet.
    const std::vector<int> rotations = {0, 90, 180, 270, 90, 180, 270, 0, 90};
    const std::vector<unsigned> turns = {0, 3, 0, 1, 3, 0, 1, 0, 0};
    const std::vector<Corner> upright = {Corner::TopLeft, Corner::TopLeft, Corner::BottomRight,
                                         Corner::TopLeft, Corner::TopLeft, Corner::BottomRight,
                                         Corner::TopLeft, Corner::TopLeft, Corner::TopRight};
    std::vector<int> saved_rotations;
    for (const std::string& line : lines_of(run_tool("pdfinfo -f 1 -l 9 " + quoted(saved)).out)) {
        if (const auto at = line.find(" rot: "); line.starts_with("Page") && at != std::string::npos)
            saved_rotations.push_back(std::stoi(line.substr(at + 6)));
    }
    ASSERT_EQ(saved_rotations, rotations);
    const auto shown = pages_at_72_dpi(saved);
    const auto printed = pages_at_72_dpi(out);
    ASSERT_EQ(shown.size(), rotations.size());
    ASSERT_EQ(printed.size(), rotations.size());
    for (std::size_t page = 0; page < printed.size(); ++page) {
        const velkora::testing::Picture own = image::rotated_clockwise(shown[page], turns[page]);
        ASSERT_EQ(printed[page].width, own.width) << page + 1;
        ASSERT_EQ(printed[page].height, own.height) << page + 1;
        const auto sheet = dark_box(printed[page]);
        const auto expected = dark_box(own);
        ASSERT_TRUE(sheet && expected) << page + 1;
        EXPECT_NEAR(sheet->left, expected->left, 2) << page + 1;
        EXPECT_NEAR(sheet->top, expected->top, 2) << page + 1;
        EXPECT_NEAR(sheet->right, expected->right, 2) << page + 1;
        EXPECT_NEAR(sheet->bottom, expected->bottom, 2) << page + 1;
        EXPECT_EQ(corner_of(printed[page]), upright[page]) << page + 1;
    }
}

TEST(PrintDocument, TheChosenPagesOfAConfirmedDialogPrintOnce) {
    PrintingHarness run;
    EXPECT_EQ(run.h.call("print_document").error(), "Файл не открыт");
    EXPECT_TRUE(run.h.shell.print_requests().empty());
    run.open("print-shapes.pdf");

    // Cancelled: nothing printed.
    EXPECT_EQ(run.h.call("print_document"), Json(nullptr));
    EXPECT_EQ(run.h.shell.print_requests(), (std::vector<PrintDialogRequest>{{"print-shapes.pdf", 4}}));
    EXPECT_EQ(run.h.log_lines().back(), "00:00:00 печать «print-shapes.pdf»: страниц 4");

    // Pages 3 to 1, then 2 to 3; and a range naming no page of the document.
    const fs::path out = run.dir / "chosen.pdf";
    const fs::path none = run.dir / "none.pdf";
    PrintChoice choice;
    choice.destination = PrintToFile{out};
    choice.ranges = std::vector<PageRange>{{2, 0}, {1, 2}};
    run.h.shell.answer_print_dialog(choice);
    EXPECT_EQ(run.h.call("print_document"), Json(nullptr));
    choice.destination = PrintToFile{none};
    choice.ranges = std::vector<PageRange>{{7, 9}};
    run.h.shell.answer_print_dialog(choice);
    EXPECT_EQ(run.h.call("print_document"), Json(nullptr));
    // Odd and even sheets, the last first: places in the list of the ranges, not page numbers.
    struct Ordered {
        std::optional<std::vector<PageRange>> ranges;
        PageSet page_set;
        bool reverse;
        std::vector<int> shapes;
    };
    const std::vector<Ordered> ordered = {
        {std::nullopt, PageSet::Even, true, {4, 2}},
        {std::nullopt, PageSet::Odd, false, {1, 3}},
        {std::nullopt, PageSet::All, true, {4, 3, 2, 1}},
        {std::vector<PageRange>{{2, 0}, {1, 2}}, PageSet::Odd, true, {3, 3, 1}},  // of 1, 2, 3, 2, 3
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        choice.destination = PrintToFile{run.dir / fmt::format("ordered-{}.pdf", i)};
        choice.ranges = ordered[i].ranges;
        choice.page_set = ordered[i].page_set;
        choice.reverse = ordered[i].reverse;
        run.h.shell.answer_print_dialog(choice);
        EXPECT_EQ(run.h.call("print_document"), Json(nullptr));
    }
    run.h.state().work.jobs.wait_all();

    EXPECT_EQ(pdf_page_count(out), 5);
    EXPECT_EQ(printed_shapes(out), (std::vector<int>{1, 2, 3, 2, 3}));
    EXPECT_EQ(run_tool("qpdf --check " + quoted(out)).exit_code, 0);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(printed_shapes(run.dir / fmt::format("ordered-{}.pdf", i)), ordered[i].shapes) << i;
    }
    EXPECT_FALSE(fs::exists(none));
    EXPECT_FALSE(fs::exists(run.dir / "printed.pdf"));
}

TEST(PrintToFile, FailuresKeepTheOldFile) {
    PrintingHarness run;
    const fs::path out = run.dir / "printed.pdf";
    write_text(out, "old");
    EXPECT_EQ(run.h.call("selftest_print_file", path_args(out)).error(), "Файл не открыт");
    run.open("print-shapes.pdf");
    // A folder in the place of the file: the safe writer's text.
    const auto folder = run.h.call("selftest_print_file", path_args(run.dir.path()));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), fmt::format("Это не обычный файл: «{}»", run.dir.path().filename().string()));
    // A folder that cannot be written.
    const fs::path locked = run.dir / "locked";
    fs::create_directories(locked);
    write_text(locked / "printed.pdf", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) != 0) {
        EXPECT_FALSE(run.h.call("selftest_print_file", path_args(locked / "printed.pdf")));
        EXPECT_EQ(read_text(locked / "printed.pdf"), "old");
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(read_text(out), "old");
}

TEST(PrintToFile, APageThatFailsToRenderStopsThePrintingAndWritesNothing) {
    PrintingHarness run;
    run.open("huge-second-page.pdf");
    const fs::path out = run.dir / "printed.pdf";
    write_text(out, "old");
    const auto printed = run.h.call("selftest_print_file", path_args(out));
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().kind(), ErrorKind::Render) << printed.error();
    EXPECT_EQ(read_text(out), "old");
}

TEST(PrintToFile, WithoutTheRendererNothingIsWritten) {
    TempDir dir;
    Harness h{{"velkora"}};  // every engine missing
    ASSERT_TRUE(h.call("open_document", path_args(print_fixture("print-shapes.pdf"))).has_value());
    const fs::path out = dir / "printed.pdf";
    write_text(out, "old");
    EXPECT_EQ(h.call("selftest_print_file", path_args(out)).error(), "Движок отрисовки не загружен");
    EXPECT_EQ(read_text(out), "old");
}

}  // namespace
}  // namespace velkora::test_support
