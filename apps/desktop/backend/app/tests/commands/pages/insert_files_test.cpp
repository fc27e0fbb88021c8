// Inserting the pages of files into the active document, checked with pdftotext and pdfimages.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "commands/pages/page_files_fixtures.hpp"

using namespace velkora::test_support;
using velkora::Json;

namespace {

// The position counts from 0. Starting from Json::array() keeps an empty list an array; a default
// Json would be sent as null.
velkora::CommandResult insert(Harness& h, const std::vector<fs::path>& paths, std::uint64_t at) {
    Json list = Json::array();
    for (const fs::path& path : paths) list.push_back(path.string());
    return h.call("insert_files", {{"paths", list}, {"at", at}});
}

// The page counts from 1, as pdftotext expects; the final "-" sends the text to standard output.
std::string page_text(const fs::path& pdf, int page) {
    const std::string number = std::to_string(page);
    return run_tool("pdftotext -f " + number + " -l " + number + " " + quoted(pdf) + " -", false).out;
}

// (page, width) of every picture pdfimages lists.
std::vector<std::pair<int, int>> pictures(const fs::path& pdf) {
    std::vector<std::pair<int, int>> found;
    const std::vector<std::string> lines = lines_of(run_tool("pdfimages -list " + quoted(pdf), false).out);
    // The first two lines are the column titles and a rule of dashes.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        // The row starts with page, picture number, type and width. Number and type are read just
        // to reach the width.
        int page = 0, number = 0, width = 0;
        std::string type;
        row >> page >> number >> type >> width;
        found.emplace_back(page, width);
    }
    return found;
}

}  // namespace

TEST(InsertFiles, FilesGoInAtThePositionAndOneUndoTakesThemOut) {
    Harness h;
    TempDir dir;
    open_file(h, fixture("text.pdf"));
    // Two scanned pages and one photo go in at index 1, between the two pages of the open file.
    auto view = insert(h, {fixture("scan.pdf"), fixture("photo-300dpi.jpg")}, 1);
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ((*view)["pageCount"], 5);
    // The view moves to the first inserted page. The pages to recognise also count from 0, so 1 to
    // 3 are exactly the new ones.
    EXPECT_EQ((*view)["page"], 1);
    EXPECT_EQ((*view)["note"], "вставлено страниц: 3 из 2 файлов");
    EXPECT_EQ((*view)["ocr"]["pagesToRecognize"], Json({1, 2, 3}));

    // Extracting every page writes the document as it stands now.
    ASSERT_TRUE(h.call("extract_pages", {{"pages", {0, 1, 2, 3, 4}}, {"path", (dir / "all.pdf").string()}}));
    // The old first page stays in front, and the old second page moves behind the three new ones
    // to place 5.
    EXPECT_NE(page_text(dir / "all.pdf", 1).find("Page 1 line 1:"), std::string::npos);
    EXPECT_NE(page_text(dir / "all.pdf", 5).find("Page 2 line 1:"), std::string::npos);
    EXPECT_EQ(pictures(dir / "all.pdf"), (std::vector<std::pair<int, int>>{{2, 1654}, {3, 1654}, {4, 3000}}));

    auto undone = h.call("undo");
    ASSERT_TRUE(undone.has_value()) << undone.error();
    // One undo removes the pages of both files, and no further step remains.
    EXPECT_EQ((*undone)["pageCount"], 2);
    EXPECT_EQ((*undone)["canUndo"], false);
}

// The extension decides, in any letter case; a file without one is a PDF. One file is one
// undo step with its own note.
TEST(InsertFiles, ExtensionsInCapitalsAndNoneAtAll) {
    TempDir dir;
    // Copies under new names, so the contents stay valid and the name is the one thing that
    // changes.
    fs::copy_file(fixture("photo-300dpi.jpg"), dir / "PHOTO.JPG");
    fs::copy_file(fixture("fax-3.tif"), dir / "FAX.TIFF");
    fs::copy_file(fixture("text.pdf"), dir / "TEXT.PDF");
    fs::copy_file(fixture("text.pdf"), dir / "text");
    const struct {
        const char* name;
        int pages;
        bool scanned;
    } cases[] = {{"PHOTO.JPG", 1, true}, {"FAX.TIFF", 3, true}, {"TEXT.PDF", 2, false}, {"text", 2, false}};
    for (const auto& c : cases) {
        // A fresh harness for each case, so that page counts and the undo history start from the
        // same three pages.
        Harness h;
        open_file(h, page_fixture("pages-3.pdf"));
        // Position 99 lies past the end and is taken as the end: the first new page gets index 3
        // after pages 0 to 2.
        auto view = insert(h, {dir / c.name}, 99);
        ASSERT_TRUE(view.has_value()) << c.name << ": " << view.error();
        EXPECT_EQ((*view)["pageCount"], 3 + c.pages) << c.name;
        EXPECT_EQ((*view)["page"], 3) << c.name;
        EXPECT_EQ((*view)["note"], "вставлено страниц: " + std::to_string(c.pages)) << c.name;
        // Each picture page waits for recognition, three for the TIFF; pages of a PDF with text do
        // not.
        EXPECT_EQ((*view)["ocr"]["pagesToRecognize"].size(), c.scanned ? static_cast<std::size_t>(c.pages) : 0u)
            << c.name;
        auto undone = h.call("undo");
        ASSERT_TRUE(undone.has_value()) << undone.error();
        EXPECT_EQ((*undone)["pageCount"], 3) << c.name;
    }
}

TEST(InsertFiles, FailuresLeaveTheDocumentAsItWas) {
    Harness h;
    // The open document is checked before the list, so an empty list gives this error too.
    EXPECT_EQ(insert(h, {}, 0).error(), "Файл не открыт");
    EXPECT_EQ(insert(h, {fixture("text.pdf")}, 0).error(), "Файл не открыт");
    open_file(h, page_fixture("pages-3.pdf"));
    // Page 2 is not where a document opens, and the cases insert at 0, so a partial insertion
    // would move it or change the count.
    ASSERT_TRUE(h.call("go_to_page", {{"page", 2}}).has_value());
    const fs::path missing = fs::path(VELKORA_PAGE_FIXTURES) / "missing.pdf";
    // In the second case the first file is good and the next is missing. The good one must not be
    // inserted either.
    const struct {
        std::vector<fs::path> paths;
        std::string error;
    } cases[] = {
        {{}, "Нечего вставлять"},
        {{fixture("text.pdf"), missing}, "Не прочитать «" + missing.string() + "»: нет такого файла или папки"},
        {{fixture("encrypted.pdf")},
         "Не удалось открыть «" + fixture("encrypted.pdf").string() + "»: файл защищён паролем"},
    };
    for (const auto& c : cases) {
        auto inserted = insert(h, c.paths, 0);
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(inserted.error(), c.error);
        auto view = h.call("refresh");
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ((*view)["pageCount"], 3);
        EXPECT_EQ((*view)["page"], 2);
        // A failed insertion leaves no undo step, which would otherwise undo nothing.
        EXPECT_EQ((*view)["canUndo"], false);
    }
}
