// Merging open documents and files into a new tab, checked with qpdf, mutool and pdfinfo.

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/pages/page_files.hpp"

#include "app_fixture.hpp"
#include "commands/pages/page_files_fixtures.hpp"
#include "commands/pages/page_session.hpp"

using namespace velkora::test_support;
using velkora::Json;

namespace {

constexpr const char* kNotSavedText = "Документ ещё не сохранён в PDF: выберите «Сохранить как…»";

// The two kinds of source the command takes: a path on disk, or the id of a document already open.
Json file_source(const fs::path& path) { return {{"kind", "file"}, {"path", path.string()}}; }
Json tab_source(std::uint64_t id) { return {{"kind", "document"}, {"id", id}}; }

velkora::CommandResult merge(Harness& h, Json sources, const std::string& name = "Объединённый") {
    return h.call("merge_files", {{"sources", std::move(sources)}, {"name", name}});
}

// Saves the active tab, a file the outside readers read without a complaint.
void save_as(Harness& h, const fs::path& path) {
    // An ASSERT in a helper ends the helper, not the test that called it; the checks after the
    // call still run.
    auto saved = h.call("save_as", {{"path", path.string()}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(reader_complaints(path), "");
}

}  // namespace

TEST(MergeFiles, TabAndFileBecomeANewTabWithOneBookmarkPerSource) {
    TempDir dir;
    const fs::path saved = dir / "merged.pdf";
    // The whole exchange goes through one session, with one answer per command. The opened
    // document has id 1, which the merge uses as its first source; the plain save must fail before
    // save_as gives the tab a file.
    const std::vector<Json> answers = run_session(
        dir, {{{"cmd", "open_document"}, {"args", {{"path", kMimeSpec.string()}}}},
              {{"cmd", "merge_files"},
               {"args", {{"sources", {tab_source(1), file_source(kTasn1Manual)}}, {"name", "Объединённый"}}}},
              {{"cmd", "save"}, {"args", Json::object()}},
              {{"cmd", "document_tabs"}, {"args", Json::object()}},
              {{"cmd", "save_as"}, {"args", {{"path", saved.string()}}}}});
    ASSERT_EQ(answers.size(), 5u);
    const Json& view = answers[1]["ok"];
    // 17 pages of the first source and 36 of the second, which is why the second bookmark leads to
    // page 18.
    EXPECT_EQ(view["pageCount"], 53);
    EXPECT_EQ(view["path"], "Объединённый");
    EXPECT_EQ(view["needsSaveAs"], true);
    EXPECT_EQ(view["modified"], true);
    EXPECT_EQ(answers[2]["err"], kNotSavedText);
    const Json& tabs = answers[3]["ok"];
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[1]["id"], view["id"]);
    EXPECT_EQ(tabs[1]["active"], true);
    ASSERT_TRUE(answers[4].contains("ok")) << answers[4].dump();
    EXPECT_EQ(answers[4]["ok"]["needsSaveAs"], false);

    expect_qpdf_clean(saved);
    EXPECT_EQ(qpdf_pages(saved), 53);
    const Json outline = qpdf_outlines(saved);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0]["title"], "shared-mime-info-spec");
    EXPECT_EQ(outline[0]["destpageposfrom1"], 1);
    EXPECT_EQ(outline[1]["title"], "libtasn1");
    EXPECT_EQ(outline[1]["destpageposfrom1"], 18);
    // The entries for the sources are closed, so a reader shows two lines, not the whole tree.
    for (const Json& entry : outline) EXPECT_EQ(entry["open"], false);
    // Each source's own bookmarks hang below its entry with none lost.
    EXPECT_EQ(outline_entries(outline[0]["kids"]), 24u);
    EXPECT_EQ(outline_entries(outline[1]["kids"]), 21u);
    EXPECT_EQ(outline[0]["kids"][0]["title"], "1. Introduction");
    EXPECT_EQ(outline[1]["kids"][0]["title"], "1 Introduction");
    // This chapter is on page 4 of the manual; 17 pages go before it, so 17 + 4 = 21.
    EXPECT_EQ(outline[1]["kids"][0]["destpageposfrom1"], 21);

    // mutool starts a line with a sign and puts one tab per level after it. A top entry has its
    // quote at index 2, a deeper one another tab. The length check keeps the index inside short
    // lines.
    const std::vector<std::string> shown = lines_of(run_tool("mutool show " + quoted(saved) + " outline", false).out);
    std::vector<std::string> top;
    for (const std::string& line : shown)
        if (line.size() > 2 && line[2] != '\t') top.push_back(line);
    EXPECT_EQ(top, (std::vector<std::string>{"+\t\"shared-mime-info-spec\"\t#page=1&view=Fit",
                                             "+\t\"libtasn1\"\t#page=18&view=Fit"}));
    EXPECT_EQ(shown.size(), 2u + 24u + 21u);
}

// The merged tab has no file of its own, also when its name looks like one.
TEST(MergeFiles, ANameEndingInPdfIsNoFileToSaveTo) {
    Harness h;
    TempDir dir;
    const fs::path named = dir / "merged.pdf";
    // The name is a full path that could be written to, so a save that trusted the name would
    // create the file.
    auto view = merge(h, {file_source(fixture("text.pdf")), file_source(page_fixture("pages-3.pdf"))}, named.string());
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ((*view)["needsSaveAs"], true);
    EXPECT_EQ((*view)["modified"], true);
    EXPECT_EQ(h.call("save").error(), kNotSavedText);
    EXPECT_FALSE(fs::exists(named));
    // The list shows just the last part of the name, without the folder.
    EXPECT_EQ(h.call("unsaved_documents").value(), Json({"merged.pdf"}));
    save_as(h, named);
    EXPECT_EQ(qpdf_pages(named), 5);
    // After save_as the tab has a file, so the plain save that failed above now works.
    EXPECT_TRUE(h.call("save").has_value());
    EXPECT_TRUE(logged(h, "объединено файлов: 2, страниц 5"));
}

TEST(MergeFiles, FormsKeepEveryField) {
    Harness h;
    TempDir dir;
    ASSERT_TRUE(
        merge(h, {file_source(page_fixture("form-a.pdf")), file_source(page_fixture("form-b.pdf"))}).has_value());
    save_as(h, dir / "forms.pdf");
    const Json form = qpdf_acroform(dir / "forms.pdf");
    ASSERT_EQ(form["fields"].size(), 2u) << form.dump();
    // Fields with the same full name count as one field in a PDF form and would share a value. The
    // second one therefore gets the suffix _2 and keeps its own value and page.
    EXPECT_EQ(form["fields"][0]["fullname"], "X");
    EXPECT_EQ(form["fields"][0]["pageposfrom1"], 1);
    EXPECT_EQ(form["fields"][1]["fullname"], "X_2");
    EXPECT_EQ(form["fields"][1]["pageposfrom1"], 2);
    EXPECT_EQ(form["fields"][1]["value"], "u:form B");
}

// Titles are the file names without their last extension; a name that is not ASCII is stored
// as UTF-16BE after FE FF. A picture gives one page per picture.
TEST(MergeFiles, TitlesComeFromTheSourceNames) {
    Harness h;
    TempDir dir;
    // Two dots in the name: the title loses ".pdf" and keeps ".2024".
    fs::copy_file(fixture("text.pdf"), dir / "Отчёт.2024.pdf");
    // With nothing before the extension the title is empty, but the source still gets its
    // bookmark.
    fs::copy_file(page_fixture("pages-3.pdf"), dir / ".pdf");
    ASSERT_TRUE(merge(h, {file_source(dir / "Отчёт.2024.pdf"), file_source(fixture("photo-300dpi.jpg")),
                          file_source(dir / ".pdf")})
                    .has_value());
    save_as(h, dir / "merged.pdf");
    const Json outline = qpdf_outlines(dir / "merged.pdf");
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[0]["title"], "Отчёт.2024");
    EXPECT_EQ(outline[1]["title"], "photo-300dpi");
    // The first source has two pages, so the picture is page 3 and the last source starts at page
    // 4.
    EXPECT_EQ(outline[1]["destpageposfrom1"], 3);
    EXPECT_EQ(outline[2]["title"], "");
    EXPECT_EQ(outline[2]["destpageposfrom1"], 4);
    const ToolRun info = run_tool("pdfinfo -f 3 -l 3 " + quoted(dir / "merged.pdf"), false);
    // The picture is 3000 pixels wide; at 300 dpi that is 10 inches, or 720 points.
    EXPECT_NE(info.out.find(" 720 x 960 pts"), std::string::npos) << info.out;

    // qpdf decodes titles before printing them, so the stored bytes are read with the project's
    // own parser.
    auto parsed = velkora::pdf::load_pdf_document(read_text(dir / "merged.pdf"));
    ASSERT_TRUE(parsed.has_value());
    const auto items = velkora::pdf::collect_outline(**parsed);
    ASSERT_EQ(items.size(), 3u);
    const char utf16[] = {'\xFE', '\xFF', 0x04, 0x1E, 0x04, 0x42, 0x04, 0x47, 0x04, 0x51, 0x04,
                          0x42,   0,      '.',  0,    '2',  0,    '0',  0,    '2',  0,    '4'};
    // The length is given because the text holds zero bytes, the high halves of the dot and the
    // digits; a plain C string would stop at the first.
    EXPECT_EQ(items[0].title, std::string(utf16, sizeof utf16));
    EXPECT_EQ(items[1].title, "photo-300dpi");
}

TEST(MergeFiles, ATabOpenedWithItsPasswordMergesInTheClear) {
    Harness h;
    TempDir dir;
    const std::uint64_t id = open_file(h, fixture("encrypted.pdf"), "секрет");
    // The open tab needs no password again. The same file given as a path is refused in
    // FailuresAddNoTab.
    ASSERT_TRUE(merge(h, {tab_source(id), file_source(fixture("text.pdf"))}).has_value());
    save_as(h, dir / "merged.pdf");
    const ToolRun shown = run_tool("qpdf --show-encryption " + quoted(dir / "merged.pdf"));
    EXPECT_NE(shown.out.find("File is not encrypted"), std::string::npos) << shown.out;
    EXPECT_EQ(qpdf_pages(dir / "merged.pdf"), 4);
}

// A closed tab that a comparison still reads is a source like any other.
TEST(MergeFiles, TakesAHiddenDocument) {
    Harness h;
    auto built = velkora::build_open_document(h.shell, h.state().documents, fixture("text.pdf"),
                                              fixture_bytes("text.pdf"));
    ASSERT_TRUE(built.has_value());
    // The id is read before the document is moved away.
    const std::uint64_t id = built->id;
    velkora::add_hidden(h.state().documents, std::move(*built));
    // The same document may stand twice among the sources; its two pages are then taken twice.
    auto view = merge(h, {tab_source(id), tab_source(id)});
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ((*view)["pageCount"], 4);
}

TEST(MergeFiles, FailuresAddNoTab) {
    Harness h;
    const std::uint64_t closed = open_file(h, fixture("text.pdf"));
    // The second tab stays open after the first is closed, so the count at the end is one, not
    // zero.
    open_file(h, fixture("text.pdf"));
    ASSERT_TRUE(h.call("close_document", {{"id", closed}}).has_value());
    const Json text = file_source(fixture("text.pdf"));
    const std::string missing = (fs::path(VELKORA_PAGE_FIXTURES) / "missing.pdf").string();
    // The number of sources is checked before they are opened: a lone file that is not a PDF gets
    // the error about the count. Order does not matter for a bad source, which fails the merge as
    // the first or the second.
    const struct {
        Json sources;
        std::string error;
    } cases[] = {
        {Json::array(), "Для объединения нужно хотя бы два файла"},
        {{file_source(fixture("not-a-pdf.pdf"))}, "Для объединения нужно хотя бы два файла"},
        {{tab_source(closed), text}, "Вкладка закрыта"},
        {{text, file_source(missing)}, "Не прочитать «" + missing + "»: нет такого файла или папки"},
        {{file_source(fixture("encrypted.pdf")), text}, "Не удалось открыть «encrypted.pdf»: файл защищён паролем"},
        {{{{"kind", "disk"}}, text},
         "invalid args `sources` for command `merge_files`: unknown variant `disk`, expected `document` or `file`"},
        {{{{"kind", "document"}}, text}, "invalid args `sources` for command `merge_files`: missing field `id`"},
    };
    for (const auto& c : cases) {
        auto merged = merge(h, c.sources);
        ASSERT_FALSE(merged.has_value()) << c.sources.dump();
        EXPECT_EQ(merged.error(), c.error);
    }
    auto broken = merge(h, {file_source(fixture("not-a-pdf.pdf")), text});
    ASSERT_FALSE(broken.has_value());
    // The reason after the colon comes from the PDF parser, so just the start is compared.
    EXPECT_TRUE(broken.error().text().starts_with("Не удалось открыть «not-a-pdf.pdf»: ")) << broken.error();
    EXPECT_EQ(h.call("document_tabs").value().size(), 1u);
    // "объединено" is the word the success message starts with in the test above; no failed merge
    // may log it.
    for (const std::string& line : h.log_lines()) EXPECT_EQ(line.find("объединено"), std::string::npos) << line;
}

TEST(MergeFiles, SourceNamesArePathsWithoutAFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/Отчёт.pdf", "Отчёт.pdf"}, {"/a/..", "/a/.."}, {"..", ".."}, {"/", "/"}};
    // When the path ends in ".." or is the root there is no file name to show, so the path itself
    // is returned.
    for (const auto& [path, name] : cases) EXPECT_EQ(velkora::source_name(path), name) << path;
}
