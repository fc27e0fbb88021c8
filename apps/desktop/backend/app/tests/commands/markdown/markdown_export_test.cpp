// The export_markdown command: the join of digital and recognised pages, the fallback to the
// recognised words, the log line and the file written whole or not at all.

#include "velkora-documents/markdown/markdown_export.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A PDF whose pages show the given lines of Helvetica text; an empty text leaves a page blank.
// `stream_entries` go into the content stream's dictionary of page `entries_page` (from 0), or
// of every page without one.
std::string text_pages_pdf(const std::vector<std::string>& texts, std::string_view stream_entries = "",
                           std::optional<std::size_t> entries_page = std::nullopt) {
    // Position in this list gives the object number, counted from 1: the catalog is object 1, the
    // page tree object 2, the font object 3. Object 2 stays empty for now, because its Kids are
    // known only after the loop.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& text : texts) {
        // Each text adds two objects, the page and then its content stream. With three objects in
        // the list the first page is object 4 and its content 5; the second page is object 6 and
        // its content 7.
        const std::size_t page = objects.size() + 1;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(
            fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                        "/Resources << /Font << /F1 3 0 R >> >> >>",
                        page + 1));
        // The text goes into a PDF literal string without escaping, so a backslash or an unpaired
        // parenthesis in it would break the page. A blank page gets an empty stream, not a missing
        // one.
        const std::string content = text.empty() ? "" : fmt::format("BT /F1 14 Tf 72 700 Td ({}) Tj ET", text);
        // The page object is already in the list here, so the size is 4 for the first page and (4
        // - 3) / 2 gives 0; for the second it is 6 and the integer division gives 1. Moving this
        // line above the push would change the result.
        const bool with_entries = !entries_page || *entries_page == (objects.size() - 3) / 2;
        objects.push_back(fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", content.size(),
                                      with_entries ? stream_entries : "", content));
    }
    // Fills the place kept for object 2, now that the page references and their count are known.
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, texts.size());
    return build_pdf(objects);
}

// Recognised words, one line each, of the current generation.
void recognise(OpenDocument& document, std::uint64_t page, const std::vector<std::string>& lines) {
    // Fills the results under their lock, the way a finished recognition would look: words per
    // page, and lines that point at those words by index.
    auto results = document.recognition->lock();
    // The export takes the recognised lines as current when the two generations agree; the stale
    // test below sets them apart on purpose.
    results->generation = document.recognition_generation;
    std::vector<RecognizedWord>& words = results->finished_pages[page];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines go down the page 30 points apart, from 700 for the first to 670 for the second, so
        // that they do not overlap.
        const double y = 700.0 - 30.0 * static_cast<double>(i);
        // The width is 8 points per byte, not per letter. «второй скан» is 21 bytes in UTF-8, so
        // its box ends at 72 + 168 = 240.
        words.push_back(RecognizedWord{lines[i], 72, y, 72 + 8.0 * static_cast<double>(lines[i].size()), y + 14, 0});
        // The line refers to its word by index, so the word has to be added first; size() - 1 is
        // the word from the statement above.
        results->lines[page].push_back(RecognizedLine{{words.size() - 1}, 0.95f, LineRole::Body});
    }
}

// Puts a prepared document straight into the open list, without the open command, so that a test
// can set scan pages and recognition results beforehand.
struct ExportHarness {
    Harness h;
    TempDir dir;

    void open(OpenDocument document) {
        auto docs = h.state().documents.open_documents.lock();
        docs->documents.push_back(session_of(std::move(document)));
        // The first document in the list is made active, whichever was added last, so one harness
        // serves one document.
        docs->active = 0;
    }
    CommandResult export_to(const fs::path& path) { return h.call("export_markdown", {{"path", path.string()}}); }
    // Goes through the whole log and keeps the latest match, so after several exports it answers
    // for the last one. What stands before "markdown: " is cut off, which lets tests compare the
    // full message; without a match the result is empty.
    std::string last_markdown_log() {
        std::string found;
        for (const std::string& line : h.log_lines())
            if (line.find("markdown: ") != std::string::npos) found = line.substr(line.find("markdown: "));
        return found;
    }
};

TEST(ExportMarkdown, RecognisedScansJoinTheDigitalPagesAsOneBlock) {
    ExportHarness e;
    OpenDocument document = make_document(1, "/tmp/a.pdf", text_pages_pdf({"Page one", "", "Page three", ""}));
    // Scan pages count from 0 here, while the comments in the written file count from 1: 1 and 3
    // become "Page 2" and "Page 4".
    document.scan_pages = {1, 3};
    recognise(document, 1, {"второй скан"});
    recognise(document, 3, {"четвёртый скан"});
    e.open(std::move(document));

    const fs::path target = e.dir / "out.md";
    const CommandResult answer = e.export_to(target);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json(target.string()));
    // The recognised pages form one block, placed before the first digital page that follows the
    // first scan. That is why page 4 stands ahead of page 3 in the expected text.
    const std::string expected =
        "\n<!-- Page 1 -->\n\nPage one\n\n"
        "\n<!-- Page 2 -->\n\nвторой скан\n\n\n<!-- Page 4 -->\n\nчетвёртый скан\n\n"
        "\n<!-- Page 3 -->\n\nPage three\n\n";
    EXPECT_EQ(read_text(target), expected);
    // The size in the log is in bytes, as std::string::size() gives it; the Cyrillic letters count
    // as two each.
    EXPECT_EQ(e.last_markdown_log(), fmt::format("markdown: сканов 2, цифровых 2, линий 0, простой раскладкой стр. [], "
                                                 "{} байт",
                                                 expected.size()));
}

TEST(ExportMarkdown, JoinOrderOfDigitalPagesAndTheRecognisedBlock) {
    // Each piece ends in a space and a line feed, so the cases show where the join trims and where
    // it leaves the text alone. These page numbers count from 1, unlike the scans, which count
    // from 0.
    const auto digital = [](std::vector<std::uint64_t> pages) {
        std::vector<DigitalMarkdown> out;
        for (const std::uint64_t page : pages) out.push_back({page, fmt::format("D{} \n", page)});
        return out;
    };
    struct Case {
        std::vector<std::uint64_t> digital, scans;
        std::string expected;
    };
    // In the first case scans 1 and 3 are pages 2 and 4. The first of them lies between D1 and D3,
    // so R goes there and page 4 has no effect on the place.
    const Case cases[] = {
        {{1, 3}, {1, 3}, "D1\n\nR\n\nD3\n\n"},  // scans 2 and 4 before the first digital page after 2
        {{2, 3}, {0}, "R\n\nD2\n\nD3\n\n"},     // a scan on page 1 comes first
        {{1, 2}, {2}, "D1\n\nD2\n\nR\n"},       // a last scan ends with one line feed
        {{1, 2}, {}, "D1\n\nD2\n\n"},           // no scans: the digital pages trimmed
        {{}, {0}, "R \n"},                      // no digital page: R as it is
    };
    for (const Case& c : cases) EXPECT_EQ(join_markdown_pieces(digital(c.digital), c.scans, "R \n"), c.expected);
}

TEST(ExportMarkdown, StaleRecognitionFallsBackToTheRecognisedWords) {
    ExportHarness e;
    OpenDocument document = make_document(1, "/tmp/scan.pdf", text_pages_pdf({"", ""}));
    document.scan_pages = {0, 1};
    {
        // The lock is held just for this block; the export below needs the same results.
        auto results = document.recognition->lock();
        // One generation ahead of the document, so these results do not count as its current
        // recognition. The words of the second page differ in height: «строка» sits 3 points above
        // «первая» and still joins its line, while «вторая», 20 points lower, starts a new one.
        results->generation = document.recognition_generation + 1;
        results->finished_pages[1] = {RecognizedWord{"первая", 72, 700, 120, 714, 0},
                                      RecognizedWord{"строка", 130, 703, 180, 717, 0},
                                      RecognizedWord{"вторая", 72, 680, 120, 694, 0}};
    }
    e.open(std::move(document));
    const fs::path target = e.dir / "scan.md";
    ASSERT_TRUE(e.export_to(target));
    // The first page has no words and gets no heading. The fallback writes its own "## Страница"
    // heading in place of the page comment, and the log counts neither scans nor digital pages.
    const std::string expected = "\n\n## Страница 2\n\n\nпервая строка\nвторая";
    EXPECT_EQ(read_text(target), expected);
    EXPECT_EQ(
        e.last_markdown_log(),
        fmt::format("markdown: сканов 0, цифровых 0, линий 0, простой раскладкой стр. [], {} байт", expected.size()));

    // Nothing recognised yet and no digital page: an empty file.
    const SharedSession scan = e.h.state().documents.open_documents.lock()->documents[0];
    // The session is shared with the open list, so the next export sees the words gone. It still
    // succeeds and replaces the text written before with an empty file.
    with_document(scan, [](OpenDocument& d) { d.recognition->lock()->finished_pages.clear(); });
    ASSERT_TRUE(e.export_to(target));
    EXPECT_EQ(read_text(target), "");
}

TEST(ExportMarkdown, FailuresWriteNothingAndKeepTheOldFile) {
    ExportHarness e;
    const fs::path target = e.dir / "kept.md";
    write_text(target, "old text");
    // With no document open the command fails before it touches the target.
    EXPECT_EQ(e.export_to(target).error(), "Файл не открыт");
    EXPECT_EQ(read_text(target), "old text");

    e.open(make_document(2, "/tmp/a.pdf", text_pages_pdf({"Page one"})));
    const fs::path missing = e.dir / "no-such-folder" / "out.md";
    // Just the start of the message is compared, since the reason after the colon comes from the
    // failed write.
    EXPECT_TRUE(
        e.export_to(missing).error().text().starts_with(fmt::format("Не удалось записать «{}»: ", missing.string())));
    // The export does not create missing folders on the way to its target.
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // A folder as the target is not replaced; no temporary file is left beside it.
    fs::create_directory(e.dir / "folder.md");
    EXPECT_EQ(e.export_to(e.dir / "folder.md").error(), "Это не обычный файл: «folder.md»");
    EXPECT_TRUE(fs::is_directory(e.dir / "folder.md"));

    // An existing file is replaced whole.
    ASSERT_TRUE(e.export_to(target));
    EXPECT_EQ(read_text(target), "\n<!-- Page 1 -->\n\nPage one\n\n");
    // The order of a directory listing is unspecified, so the names are sorted. Exactly two
    // entries also show that the successful export left no temporary file behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(e.dir.path())) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"folder.md", "kept.md"}));
}

// A page whose content cannot be read does not stop the export: it stands as a comment that
// says why, and the answer counts the pages left out.
TEST(ExportMarkdown, AnUnreadablePageIsLeftOutWithItsReason) {
    ExportHarness e;
    // Index 1 puts the filter entry on the second page alone. The pages around it stay readable
    // and must come out in full.
    e.open(make_document(1, "/tmp/a.pdf",
                         text_pages_pdf({"Page one", "Page two", "Page three"}, "/Filter /LZWDecode", 1)));
    const fs::path target = e.dir / "out.md";
    const CommandResult answer = e.export_to(target);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, target.string() + " (не прочитано страниц: 1)");
    EXPECT_EQ(read_text(target),
              "\n<!-- Page 1 -->\n\nPage one\n\n"
              "\n<!-- Page 2: не прочитана: фильтр потока не поддерживается: LZWDecode -->\n\n"
              "\n<!-- Page 3 -->\n\nPage three\n\n");
    // The log line may start with other text, so its end is compared; it numbers the page from 1,
    // like the file.
    EXPECT_TRUE(std::ranges::any_of(
        e.h.log_lines(), [](const std::string& line) { return line.ends_with("markdown: не прочитаны стр. [2]"); }));
}

TEST(ExportMarkdown, ReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ExportHarness e;
    e.open(make_document(1, "/tmp/a.pdf", text_pages_pdf({"Page one"})));
    const fs::path folder = e.dir / "locked";
    fs::create_directory(folder);
    write_text(folder / "out.md", "old text");
    // Without write permission on the folder no new entry can be made in it. The file keeps its
    // own permissions, so writing into it directly would have worked; the failure shows that the
    // new text goes through a separate file.
    chmod(folder.c_str(), 0555);
    // An EXPECT lets the test go on after a mismatch, so the permissions below are put back in
    // either case.
    EXPECT_TRUE(e.export_to(folder / "out.md").error().text().starts_with("Не удалось записать «"));
    // Entries of a folder without write permission cannot be removed, so it comes back before the
    // temporary directory is cleaned up.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(read_text(folder / "out.md"), "old text");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
