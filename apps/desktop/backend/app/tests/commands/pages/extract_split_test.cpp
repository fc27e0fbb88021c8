// Extracting pages and splitting documents into files, checked with qpdf, mutool and pdftotext.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "velkora-documents/pages/page_files.hpp"
#include "velkora-app/commands/document_arguments.hpp"

#include "app_fixture.hpp"
#include "commands/pages/page_files_fixtures.hpp"

using namespace velkora::test_support;
using velkora::Json;

namespace {

// Page indices count from 0 and their order is the order of the pages in the new file.
velkora::CommandResult extract(Harness& h, Json pages, const fs::path& path) {
    return h.call("extract_pages", {{"pages", std::move(pages)}, {"path", path.string()}});
}

// The rule is passed as raw JSON, so the failure test can also send malformed ones. The base is
// the start of each part's file name, without a folder or extension.
velkora::CommandResult split(Harness& h, Json rule, const fs::path& dir, const std::string& base) {
    return h.call("split_document", {{"rule", std::move(rule)}, {"dir", dir.string()}, {"base", base}});
}

// Sorted, because the order of a directory listing is unspecified and the tests compare whole
// lists.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ExtractPages, CopiesThePagesInTheOrderAsked) {
    Harness h;
    TempDir dir;
    open_file(h, page_fixture("pages-3.pdf"));
    // Index 2 is the third page and index 0 the first, so the text must read third, then first; a
    // copy in document order would fail.
    auto written = extract(h, {2, 0}, dir / "out.pdf");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, Json((dir / "out.pdf").string()));
    expect_qpdf_clean(dir / "out.pdf");
    EXPECT_EQ(pdftotext_words(dir / "out.pdf"), (std::vector<std::string>{"third", "page", "first", "page"}));
    EXPECT_TRUE(logged(h, "извлечено страниц: 2 в новый файл"));

    // Pages past the end are dropped; an existing file is replaced whole.
    ASSERT_TRUE(extract(h, {0, 7}, dir / "out.pdf").has_value());
    EXPECT_EQ(qpdf_pages(dir / "out.pdf"), 1);
    EXPECT_TRUE(logged(h, "извлечено страниц: 1 в новый файл"));
}

// The pages as shown: unsaved rotations and removals are in the file, numbered after them.
TEST(ExtractPages, TakesTheDocumentAsItStands) {
    Harness h;
    TempDir dir;
    open_file(h, page_fixture("pages-3.pdf"));
    // The rotation is not saved. It has to reach the file from the document in memory.
    ASSERT_TRUE(h.call("rotate_page", {{"page", 0}, {"delta", 90}}).has_value());
    ASSERT_TRUE(h.call("delete_pages", {{"pages", {1}}}).has_value());
    // After the removal index 1 is the former third page and index 0 the rotated first one. The
    // second page's words must not appear, and the 90 degrees must be on the second page of the
    // output.
    ASSERT_TRUE(extract(h, {1, 0}, dir / "shown.pdf").has_value());
    EXPECT_EQ(pdftotext_words(dir / "shown.pdf"), (std::vector<std::string>{"third", "page", "first", "page"}));
    // With a page range pdfinfo prints the rotation of each page in it, which the text check
    // cannot see.
    const ToolRun info = run_tool("pdfinfo -f 1 -l 2 " + quoted(dir / "shown.pdf"), false);
    EXPECT_NE(info.out.find("Page    1 rot:   0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    2 rot:   90"), std::string::npos) << info.out;
}

TEST(ExtractPages, KeepsTheBookmarksThatLeadIntoThePages) {
    Harness h;
    TempDir dir;
    open_file(h, kTasn1Manual);
    // Indices 17 and 24 are pages 18 and 25 of the manual; in the new file they become pages 1 and
    // 2, and the bookmarks must be renumbered to match.
    ASSERT_TRUE(extract(h, {17, 24}, dir / "functions.pdf").has_value());
    const Json outline = qpdf_outlines(dir / "functions.pdf");
    ASSERT_EQ(outline.size(), 1u) << outline.dump();
    EXPECT_EQ(outline[0]["title"], "4 Function reference");
    // The parent's own page was not taken, so it leads nowhere. It stays because entries under it
    // lead into the extracted pages.
    EXPECT_TRUE(outline[0]["destpageposfrom1"].is_null());
    ASSERT_EQ(outline[0]["kids"].size(), 2u);
    EXPECT_EQ(outline[0]["kids"][0]["title"], "DER functions");
    EXPECT_EQ(outline[0]["kids"][0]["destpageposfrom1"], 1);
    EXPECT_EQ(outline[0]["kids"][1]["title"], "Error handling functions");
    EXPECT_EQ(outline[0]["kids"][1]["destpageposfrom1"], 2);
    // A second reader checks the same tree: mutool shows the missing destination as (null) and the
    // kids one level deeper.
    const ToolRun shown = run_tool("mutool show " + quoted(dir / "functions.pdf") + " outline", false);
    EXPECT_EQ(shown.out,
              "+\t\"4 Function reference\"\t(null)\n"
              "|\t\t\"DER functions\"\t#page=1&view=Fit\n"
              "|\t\t\"Error handling functions\"\t#page=2&view=Fit\n");

    // No bookmark leads to this page, so the file has no outline at all, not an empty parent.
    ASSERT_TRUE(extract(h, {2}, dir / "one.pdf").has_value());
    EXPECT_TRUE(qpdf_outlines(dir / "one.pdf").empty());
}

TEST(ExtractPages, WritesAnOpenedEncryptedDocumentInTheClear) {
    Harness h;
    TempDir dir;
    open_file(h, fixture("encrypted.pdf"), "секрет");
    ASSERT_TRUE(extract(h, {1}, dir / "plain.pdf").has_value());
    // No password is given to qpdf here, nor to pdftotext below.
    const ToolRun shown = run_tool("qpdf --show-encryption " + quoted(dir / "plain.pdf"));
    EXPECT_NE(shown.out.find("File is not encrypted"), std::string::npos) << shown.out;
    // The second word on the page is its number, so "2" shows that index 1 took the second page.
    EXPECT_EQ(pdftotext_words(dir / "plain.pdf")[1], "2");
}

TEST(ExtractPages, FailuresWriteNothing) {
    Harness h;
    TempDir dir;
    EXPECT_EQ(extract(h, {0}, dir / "x.pdf").error(), "Файл не открыт");
    open_file(h, page_fixture("pages-3.pdf"));
    // Pages past the end are dropped first; with nothing left the error is the same as for an
    // empty list.
    EXPECT_EQ(extract(h, {5}, dir / "x.pdf").error(), "Не выбраны страницы");
    EXPECT_EQ(extract(h, Json::array(), dir / "x.pdf").error(), "Не выбраны страницы");
    fs::create_directory(dir / "folder.pdf");
    EXPECT_EQ(extract(h, {0}, dir / "folder.pdf").error(), "Это не обычный файл: «folder.pdf»");
    // The folder made by the test is the one entry, so none of the failed calls left a file,
    // temporary ones included.
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"folder.pdf"});
    EXPECT_FALSE(logged(h, "извлечено страниц: 1 в новый файл"));
}

TEST(SplitParts, CutsByRuleAndLabelsByPageNumbers) {
    using velkora::SplitRule;
    // The kind is left at its default, which cuts the document into parts of a fixed size.
    auto every = [](std::uint64_t size) {
        SplitRule rule;
        rule.size = size;
        return rule;
    };
    // Ranges count pages from 1 and include both ends.
    auto ranges = [](std::vector<std::pair<std::uint64_t, std::uint64_t>> list) {
        SplitRule rule;
        rule.kind = SplitRule::Kind::Ranges;
        rule.ranges = std::move(list);
        return rule;
    };
    // Ten pages by 3 give 1–3, 4–6, 7–9 and a last part of one page, labelled without a dash. In
    // the ranges, {0, 2} starts at 1, {8, 15} ends at 10, and {11, 12} and {5, 4} hold no page and
    // are dropped. Overlapping and repeated ranges stay, in the order given.
    const struct {
        SplitRule rule;
        std::uint64_t pages;
        std::vector<std::string> labels;
    } cases[] = {
        {every(3), 10, {"стр. 1–3", "стр. 4–6", "стр. 7–9", "стр. 10"}},
        {every(20), 10, {"стр. 1–10"}},
        {ranges({{0, 2}, {8, 15}, {11, 12}, {5, 4}}), 10, {"стр. 1–2", "стр. 8–10"}},
        {ranges({{3, 3}, {2, 4}, {2, 4}}), 10, {"стр. 3", "стр. 2–4", "стр. 2–4"}},
    };
    for (const auto& c : cases) {
        auto parts = velkora::split_parts(c.rule, c.pages);
        ASSERT_TRUE(parts.has_value()) << parts.error();
        std::vector<std::string> labels;
        for (const auto& part : *parts) labels.push_back(velkora::part_label(part));
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_EQ(velkora::split_parts(every(0), 10).error(), "Размер части — хотя бы одна страница");
    // A document without pages gives no parts under either rule, and that is an error, not an
    // empty list.
    for (const SplitRule& none : {every(4), ranges({})})
        EXPECT_EQ(velkora::split_parts(none, 0).error(), "Ни одной части: проверьте диапазоны");
    // A single range past the last page is dropped like any other, which leaves nothing to write.
    EXPECT_EQ(velkora::split_parts(ranges({{11, 12}}), 10).error(), "Ни одной части: проверьте диапазоны");
}

TEST(SplitDocument, WritesEveryPartUnderItsName) {
    Harness h;
    TempDir dir;
    open_file(h, kTasn1Manual);
    // The manual has 36 pages, so parts of 10 give three full ones and a last one of 6.
    auto written = split(h, {{"kind", "every"}, {"size", 10}}, dir.path(), "libtasn1");
    ASSERT_TRUE(written.has_value()) << written.error();
    const std::vector<std::string> names = {"libtasn1 (стр. 1–10).pdf", "libtasn1 (стр. 11–20).pdf",
                                            "libtasn1 (стр. 21–30).pdf", "libtasn1 (стр. 31–36).pdf"};
    const int pages[] = {10, 10, 10, 6};
    ASSERT_EQ(written->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The answer lists full paths in the order of the parts.
        EXPECT_EQ((*written)[i], (dir / names[i]).string());
        EXPECT_EQ(qpdf_pages(dir / names[i]), pages[i]);
    }
    expect_qpdf_clean(dir / names[3]);
    // Each part keeps the bookmarks that lead into it.
    const Json outline = qpdf_outlines(dir / names[0]);
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline[0]["title"], "1 Introduction");
    // The first part starts at page 1 of the manual, so its bookmarks keep their page numbers.
    EXPECT_EQ(outline[0]["destpageposfrom1"], 4);
    EXPECT_TRUE(logged(h, "документ разделён на 4 файлов"));

    TempDir ranged;
    // The file opened last becomes the active document, and the split works on that one. A folder
    // of its own keeps the first four parts out of the listing.
    open_file(h, page_fixture("pages-10.pdf"));
    // The same ranges as in the SplitParts test, here through the command: two files come out of
    // four ranges.
    written = split(h, {{"kind", "ranges"}, {"ranges", {{0, 2}, {8, 15}, {11, 12}, {5, 4}}}}, ranged.path(), "p");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(files_in(ranged.path()), (std::vector<std::string>{"p (стр. 1–2).pdf", "p (стр. 8–10).pdf"}));
    EXPECT_EQ(pdftotext_words(ranged / "p (стр. 8–10).pdf"),
              (std::vector<std::string>{"page", "8", "page", "9", "page", "10"}));
}

// Anything at a name, a dangling link included, sends the part on to the next counter.
TEST(SplitDocument, NeverReplacesWhatIsThere) {
    Harness h;
    TempDir dir;
    open_file(h, page_fixture("pages-10.pdf"));
    // The plain name and counter 2 are taken by files, and counter 4 by a link further down. The
    // first part therefore gets 3; the second finds 3 taken by the first and 4 by the link, and
    // gets 5.
    write_text(dir / "Отчёт (стр. 2–4).pdf", "first");
    write_text(dir / "Отчёт (стр. 2–4) 2.pdf", "second");
    // Narrower permissions than a new file usually gets, so that copying them to the new part
    // would show in the last check.
    fs::permissions(dir / "Отчёт (стр. 2–4).pdf", fs::perms::owner_read | fs::perms::owner_write);
    // The link's target does not exist. A check that follows links would report this name as free.
    fs::create_symlink(dir / "nowhere", dir / "Отчёт (стр. 2–4) 4.pdf");
    auto written = split(h, {{"kind", "ranges"}, {"ranges", {{2, 4}, {2, 4}}}}, dir.path(), "Отчёт");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, Json({(dir / "Отчёт (стр. 2–4) 3.pdf").string(), (dir / "Отчёт (стр. 2–4) 5.pdf").string()}));
    EXPECT_EQ(read_text(dir / "Отчёт (стр. 2–4).pdf"), "first");
    EXPECT_EQ(read_text(dir / "Отчёт (стр. 2–4) 2.pdf"), "second");
    EXPECT_TRUE(fs::is_symlink(dir / "Отчёт (стр. 2–4) 4.pdf"));
    // Nothing was written through the link either; that would have created its target.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // Pages 2 to 4 with both ends make three pages.
    EXPECT_EQ(qpdf_pages(dir / "Отчёт (стр. 2–4) 5.pdf"), 3);
    // A new part is a file of its own, not a copy of the taken one's permissions.
    EXPECT_EQ(fs::status(dir / "Отчёт (стр. 2–4) 3.pdf").permissions(),
              fs::status(dir / "Отчёт (стр. 2–4) 2.pdf").permissions());
}

// Every page a part, written together: each part is a whole file that qpdf and pdftotext read,
// with its page's text; a FIFO at one part's name is never opened (the part takes the next
// name), and no temporary file is left.
TEST(SplitDocument, EveryPageBecomesAWholeFileReadBackByOutsideTools) {
    Harness h;
    TempDir dir;
    open_file(h, page_fixture("pages-10.pdf"));
    const fs::path fifo = dir / "p (стр. 4).pdf";
    // Opening a FIFO for reading blocks until a writer comes, so code that looked into the
    // existing file would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto written = split(h, {{"kind", "every"}, {"size", 1}}, dir.path(), "p");
    ASSERT_TRUE(written.has_value()) << written.error();
    ASSERT_EQ(written->size(), 10u);
    // The fourth part is the one whose name the FIFO holds; its neighbours keep their plain names.
    EXPECT_EQ((*written)[3], (dir / "p (стр. 4) 2.pdf").string());
    EXPECT_TRUE(fs::is_fifo(fifo));
    for (int page = 1; page <= 10; ++page) {
        const fs::path part = (*written)[page - 1].get<std::string>();
        expect_qpdf_clean(part);
        EXPECT_EQ(pdftotext_words(part), (std::vector<std::string>{"page", std::to_string(page)})) << part;
    }
    // Ten parts and the FIFO.
    EXPECT_EQ(files_in(dir.path()).size(), 11u);
    for (const std::string& name : files_in(dir.path())) EXPECT_FALSE(name.ends_with(".velkora-tmp")) << name;
    EXPECT_TRUE(logged(h, "документ разделён на 10 файлов"));
}

TEST(SplitDocument, FailuresWriteNothing) {
    Harness h;
    TempDir dir;
    const Json every10 = {{"kind", "every"}, {"size", 10}};
    EXPECT_EQ(split(h, every10, dir.path(), "x").error(), "Файл не открыт");
    open_file(h, page_fixture("pages-10.pdf"));
    // The folder is not created for the test, and the split must not create it either.
    const std::string missing = (dir / "missing").string();
    // The cases fall into four groups: a part size of zero, base names that are not a plain file
    // name, ranges without a page and a missing folder, and then rules that do not parse. The
    // string with a zero byte is built with its length, since a plain literal would end at "a".
    const struct {
        Json rule;
        std::string dir, base, error;
    } cases[] = {
        {{{"kind", "every"}, {"size", 0}}, dir.path(), "x", "Размер части — хотя бы одна страница"},
        {every10, dir.path(), "../x", "Недопустимое имя частей: «../x»"},
        {every10, dir.path(), "..", "Недопустимое имя частей: «..»"},
        {every10, dir.path(), ".", "Недопустимое имя частей: «.»"},
        {every10, dir.path(), std::string("a\0b", 3), "Недопустимое имя частей: «" + std::string("a\0b", 3) + "»"},
        {{{"kind", "ranges"}, {"ranges", Json::array()}}, dir.path(), "x", "Ни одной части: проверьте диапазоны"},
        {{{"kind", "ranges"}, {"ranges", {{11, 20}}}}, dir.path(), "x", "Ни одной части: проверьте диапазоны"},
        {every10, missing, "x", "Не удалось записать «" + missing + "/x (стр. 1–10).pdf»: нет такого файла или папки"},
        {{{"kind", "every"}},
         dir.path(),
         "x",
         "invalid args `rule` for command `split_document`: missing field `size`"},
        {{{"kind", "pages"}},
         dir.path(),
         "x",
         "invalid args `rule` for command `split_document`: unknown variant `pages`, expected `every` or `ranges`"},
        {{{"kind", "ranges"}, {"ranges", {{1, 2, 3}}}},
         dir.path(),
         "x",
         "invalid args `rule` for command `split_document`: invalid length 3, expected a tuple of size 2"},
        {{{"kind", "every"}, {"size", -1}},
         dir.path(),
         "x",
         "invalid args `rule` for command `split_document`: invalid value: integer `-1`, expected u64"},
    };
    for (const auto& c : cases) {
        auto written = split(h, c.rule, c.dir, c.base);
        ASSERT_FALSE(written.has_value()) << c.rule.dump();
        EXPECT_EQ(written.error(), c.error);
    }
    // Checked once after the loop, so one leftover from any case would show, "../x" aside, whose
    // file would have landed outside this folder.
    EXPECT_TRUE(files_in(dir.path()).empty());
    // Ten pages in parts of 10 make one part, so this is the message a wrongly reported success
    // would have logged.
    EXPECT_FALSE(logged(h, "документ разделён на 1 файлов"));
}
