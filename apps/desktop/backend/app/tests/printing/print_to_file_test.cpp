// Printing to a PDF file: the self-test's command over the real renderer, checked with qpdf,
// pdfinfo, pdfimages and pdftoppm, and its failures, which leave the target as it was.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "printing/print_fixtures.hpp"
#include "app_fixture.hpp"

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
    receipt >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >> x_ppi;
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
