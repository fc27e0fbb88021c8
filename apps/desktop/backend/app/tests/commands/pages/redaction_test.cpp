// Redaction through velkora-cmd: a word of a digital page, a word of a page turned by 90, a word
// of a scan's text layer, a word of a whole-page scan and words of forms drawn more than once,
// each blacked out and saved, then read with pdftotext, pdftoppm, pdfimages and tesseract.

#include <regex>

#include <gtest/gtest.h>

#include "commands/pages/page_session.hpp"

using namespace velkora::test_support;

namespace {

// The `nth` (from 0) word of the view reading `text`, in the view's order.
Json view_word(const Json& view, const std::string& text, int nth = 0) {
    for (const Json& word : view["words"])
        if (word["text"] == text && nth-- == 0) return word;
    ADD_FAILURE() << "no word " << text;
    return Json{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}};
}

// The word's box widened by half a point on every side, as the search hits are sent.
Json widened(const Json& word) {
    return Json::array({word["x"].get<double>() - 0.5, word["y"].get<double>() - 0.5, word["w"].get<double>() + 1.0,
                        word["h"].get<double>() + 1.0});
}

Json redact(std::uint64_t page, Json areas) {
    return command("redact_areas", {{"page", page}, {"areas", std::move(areas)}});
}

struct BoxedWord {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<BoxedWord> pdftotext_words(const fs::path& pdf) {
    TempDir dir;
    EXPECT_EQ(velkora::testing::run_tool_to_file({"pdftotext", "-bbox", pdf.string(), "-"}, dir / "words.html"), 0);
    const std::string html = read_text(dir / "words.html");
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<BoxedWord> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

// Page `page` (from 1) as pdftoppm draws it at `dpi`, turned as shown.
velkora::testing::Picture pdftoppm_page(const fs::path& pdf, int page, int dpi) {
    TempDir dir;
    const std::string number = std::to_string(page);
    const auto drawn = velkora::testing::run_tool({"pdftoppm", "-r", std::to_string(dpi), "-f", number, "-l", number,
                                                   "-singlefile", pdf.string(), (dir / "page").string()});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.output;
    auto picture = velkora::testing::read_ppm(dir / "page.ppm");
    EXPECT_TRUE(picture.has_value());
    return picture.value_or(velkora::testing::Picture{});
}

// Whether every pixel of the view-frame box (points, y upwards), drawn at 72 dots per inch and
// shrunk by a pixel on each side, is black.
bool black_under(const velkora::testing::Picture& page, const Json& box) {
    const double x = box[0], y = box[1], w = box[2], h = box[3];
    for (int row = static_cast<int>(page.height - (y + h)) + 1; row < static_cast<int>(page.height - y) - 1; ++row)
        for (int col = static_cast<int>(x) + 1; col < static_cast<int>(x + w) - 1; ++col)
            for (int c = 0; c < 3; ++c)
                if (page.samples[(static_cast<std::size_t>(row) * page.width + col) * 3 + c] > 40) return false;
    return true;
}

std::string tesseract_text(const fs::path& pdf) {
    TempDir dir;
    const auto drawn = velkora::testing::run_tool(
        {"pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-png", "-singlefile", pdf.string(), (dir / "page").string()});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.output;
    EXPECT_EQ(velkora::testing::run_tool_to_file(
                  {"env", "OMP_THREAD_LIMIT=1", "tesseract", (dir / "page.png").string(), "-", "-l", "eng"},
                  dir / "text.txt"),
              0);
    return read_text(dir / "text.txt");
}

fs::path redaction_fixture(const std::string& name) { return fs::path(VELKORA_PDF_REDACTION_FIXTURES) / name; }

std::size_t count_of(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

// Whether the two pictures hold the same pixels in the box (points, y upwards, at 72 dpi).
bool same_pixels_in(const velkora::testing::Picture& a, const velkora::testing::Picture& b, double x0, double y0,
                    double x1, double y1) {
    if (a.width != b.width || a.height != b.height) return false;
    for (auto row = static_cast<std::size_t>(a.height - y1); row < static_cast<std::size_t>(a.height - y0); ++row)
        for (auto col = static_cast<std::size_t>(x0); col < static_cast<std::size_t>(x1); ++col)
            for (std::size_t c = 0; c < 3; ++c)
                if (a.samples[(row * a.width + col) * 3 + c] != b.samples[(row * b.width + col) * 3 + c]) return false;
    return true;
}

// Opens `source` in one run and the saved file in another: the word of page 1 (the first of the
// view reading `text`) blacked out and saved as `out`. Answers the box.
Json redact_first_word_and_save(const TempDir& dir, const fs::path& source, const std::string& text,
                                const fs::path& out) {
    const auto opened = run_session(dir, {open_command(source)});
    if (opened.size() != 1u) return Json::array();
    const Json box = widened(view_word(ok_of(opened[0]), text));
    const auto answers = run_session(dir, {open_command(source), redact(0, Json::array({box})), save_as_command(out)});
    EXPECT_EQ(answers.size(), 3u);
    for (const Json& answer : answers) ok_of(answer);
    expect_qpdf_check_passes(out, source);
    EXPECT_TRUE(black_under(pdftoppm_page(out, 1, 72), box));
    return box;
}

}  // namespace

TEST(Redaction, AWordOfATextPageLeavesTheFileAndNothingElseMoves) {
    TempDir dir;
    const fs::path original = fixture("text.pdf");
    const auto opened = run_session(dir, {open_command(original)});
    ASSERT_EQ(opened.size(), 1u);
    const Json box = widened(view_word(ok_of(opened[0]), "brown", 2));
    const auto answers = run_session(
        dir, {open_command(original), redact(0, Json::array({box})), save_as_command(dir / "out.pdf")});
    ASSERT_EQ(answers.size(), 3u);
    const Json view = ok_of(answers[1]);
    EXPECT_EQ(view["note"], "затёрто: при сохранении содержимое удалится из файла; до сохранения — ⌘Z");
    EXPECT_EQ(view["layout"], 1);
    EXPECT_EQ(view["canUndo"], true);
    ok_of(answers[2]);
    expect_qpdf_check_passes(dir / "out.pdf", original);

    // Read in content order: the gap the word leaves splits the line into blocks otherwise.
    std::string expected = pdftotext(original, 0, 0, true);
    const std::string line = "Page 1 line 3: the quick brown fox jumps.";
    expected.replace(expected.find(line), line.size(), "Page 1 line 3: the quick fox jumps.");
    EXPECT_EQ(pdftotext(dir / "out.pdf", 0, 0, true), expected);

    std::vector<BoxedWord> before = pdftotext_words(original);
    const std::vector<BoxedWord> after = pdftotext_words(dir / "out.pdf");
    const auto brown = std::find_if(before.begin(), before.end(),
                                    [n = 0](const BoxedWord& w) mutable { return w.text == "brown" && n++ == 2; });
    ASSERT_NE(brown, before.end());
    before.erase(brown);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].text, before[i].text) << i;
        EXPECT_NEAR(after[i].x0, before[i].x0, 0.01) << i;
        EXPECT_NEAR(after[i].y0, before[i].y0, 0.01) << i;
        EXPECT_NEAR(after[i].x1, before[i].x1, 0.01) << i;
        EXPECT_NEAR(after[i].y1, before[i].y1, 0.01) << i;
    }
    EXPECT_TRUE(black_under(pdftoppm_page(dir / "out.pdf", 1, 72), box));
    EXPECT_FALSE(black_under(pdftoppm_page(original, 1, 72), box));
}

TEST(Redaction, OnATurnedPageTheBoxLiesUnderWhatTheViewShowed) {
    TempDir dir;
    const fs::path original = fixture("rotated.pdf");
    const auto opened = run_session(dir, {open_command(original)});
    ASSERT_EQ(opened.size(), 1u);
    // Lines 1 to 9 of the fixture lie beyond its MediaBox; line 12 is on the page.
    const Json box = widened(view_word(ok_of(opened[0]), "brown", 11));
    const auto answers = run_session(
        dir, {open_command(original), redact(0, Json::array({box})), save_as_command(dir / "out.pdf")});
    ASSERT_EQ(answers.size(), 3u);
    ok_of(answers[1]);
    ok_of(answers[2]);
    expect_qpdf_check_passes(dir / "out.pdf", original);
    EXPECT_TRUE(black_under(pdftoppm_page(dir / "out.pdf", 1, 72), box));
    const std::string text = pdftotext(dir / "out.pdf");
    EXPECT_EQ(text.find("line 12: the quick brown"), std::string::npos) << text;
    EXPECT_NE(text.find("line 11: the quick brown fox"), std::string::npos) << text;
    EXPECT_NE(text.find("line 13: the quick brown fox"), std::string::npos) << text;
}

TEST(Redaction, TextLayerWordsUnderTheAreasGoWithTheSamples) {
    TempDir dir;
    const fs::path original = fixture("scan-layer.pdf");
    const auto opened = run_session(dir, {open_command(original)});
    ASSERT_EQ(opened.size(), 1u);
    const Json box = widened(view_word(ok_of(opened[0]), "Hello"));
    const auto answers = run_session(
        dir, {open_command(original), redact(0, Json::array({box})), save_as_command(dir / "out.pdf")});
    ASSERT_EQ(answers.size(), 3u);
    ok_of(answers[2]);
    expect_qpdf_check_passes(dir / "out.pdf", original);
    const std::string text = pdftotext(dir / "out.pdf");
    EXPECT_EQ(text.find("Hello"), std::string::npos) << text;
    EXPECT_NE(text.find("world"), std::string::npos) << text;

    // The page keeps its one picture, its samples under the word blanked.
    ASSERT_EQ(
        velkora::testing::run_tool({"pdfimages", "-png", (dir / "out.pdf").string(), (dir / "im").string()}).exit_code,
        0);
    ASSERT_EQ(velkora::testing::run_tool(
                  {"convert", (dir / "im-000.png").string(), "-depth", "8", "ppm:" + (dir / "im.ppm").string()})
                  .exit_code,
              0);
    auto picture = velkora::testing::read_ppm(dir / "im.ppm");
    ASSERT_TRUE(picture);
    const double scale = picture->width / ok_of(opened[0])["widthPt"].get<double>();  // pixels per point
    const Json in_pixels = Json::array({box[0].get<double>() * scale, box[1].get<double>() * scale,
                                        box[2].get<double>() * scale, box[3].get<double>() * scale});
    EXPECT_TRUE(black_under(*picture, in_pixels));
}

namespace {

// The box of `text` in tesseract's reading of page 1 of `pdf` drawn at 100 dots per inch, in the
// view frame of a page `height` points high.
Json tesseract_box(const fs::path& pdf, const std::string& text, double height) {
    TempDir dir;
    EXPECT_EQ(velkora::testing::run_tool({"pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-png", "-singlefile",
                                          pdf.string(), (dir / "page").string()})
                  .exit_code,
              0);
    EXPECT_EQ(velkora::testing::run_tool_to_file(
                  {"env", "OMP_THREAD_LIMIT=1", "tesseract", (dir / "page.png").string(), "-", "-l", "eng", "tsv"},
                  dir / "words.tsv"),
              0);
    for (const std::string& line : lines_of(read_text(dir / "words.tsv"))) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 12 || cells[11] != text) continue;
        const double point = 72.0 / 100.0;
        const double left = std::stod(cells[6]) * point, top = std::stod(cells[7]) * point;
        const double w = std::stod(cells[8]) * point, h = std::stod(cells[9]) * point;
        return Json::array({left - 2, height - top - h - 2, w + 4, h + 4});
    }
    ADD_FAILURE() << "tesseract did not read " << text;
    return Json::array({0, 0, 0, 0});
}

}  // namespace

TEST(Redaction, AWholePageScanGetsANewPictureThatUndoTakesBack) {
    TempDir dir;
    const fs::path original = fixture("scan.pdf");
    ASSERT_NE(tesseract_text(original).find("Hello"), std::string::npos);
    const Json box = tesseract_box(original, "Hello", 842.04);
    const auto answers = run_session(
        dir,
        {open_command(original), redact(0, Json::array({box})), save_as_command(dir / "out.pdf"),
         open_command(original), redact(0, Json::array({box})), command("undo"), save_as_command(dir / "undone.pdf")});
    ASSERT_EQ(answers.size(), 7u);
    ok_of(answers[2]);
    expect_qpdf_check_passes(dir / "out.pdf", original);
    const auto images = velkora::testing::run_tool(
        {"pdfimages", "-list", "-f", "1", "-l", "1", (dir / "out.pdf").string()});
    const auto rows = lines_of(images.output);
    // One picture, the old grey one gone: the render, blacked out and then blanked again by the
    // burn-in, which keeps blanked pictures as Flate samples.
    ASSERT_EQ(rows.size(), 3u) << images.output;  // two heading lines, one picture
    EXPECT_TRUE(std::regex_search(rows[2], std::regex(R"(image +1654 +2339 +rgb +3 +8 )"))) << rows[2];
    const std::string read = tesseract_text(dir / "out.pdf");
    EXPECT_EQ(read.find("Hello"), std::string::npos) << read;
    EXPECT_NE(read.find("world"), std::string::npos) << read;

    EXPECT_EQ(ok_of(answers[5])["note"], "операция над страницами отменена");
    ok_of(answers[6]);
    EXPECT_NE(tesseract_text(dir / "undone.pdf").find("Hello"), std::string::npos);
    const auto undone_images = velkora::testing::run_tool(
        {"pdfimages", "-list", "-f", "1", "-l", "1", (dir / "undone.pdf").string()});
    EXPECT_NE(undone_images.output.find("gray"), std::string::npos) << undone_images.output;
}

namespace {

// The raw bytes of every stream object of `pdf`, as qpdf lists and shows them.
std::vector<std::string> stream_bytes(const fs::path& pdf) {
    TempDir dir;
    std::vector<std::string> out;
    const auto xref = velkora::testing::run_tool({"qpdf", "--show-xref", pdf.string()});
    const std::regex entry(R"((\d+)/0: )");
    for (std::sregex_iterator it(xref.output.begin(), xref.output.end(), entry), end; it != end; ++it) {
        const fs::path data = dir / "stream";
        if (velkora::testing::run_tool_to_file(
                {"qpdf", "--show-object=" + (*it)[1].str(), "--raw-stream-data", pdf.string()}, data) == 0)
            out.push_back(read_text(data));
    }
    return out;
}

}  // namespace

// Pictures named by the page tree for every page (as LibreOffice and scanners write them): a
// redacted scan keeps nothing of its old picture in the file, the other pages keep theirs.
TEST(Redaction, AReplacedScanLeavesNoCopyInResourcesItSharedWithOtherPages) {
    TempDir dir;
    const fs::path original = fixture("shared-scans.pdf");
    const fs::path out = dir / "out.pdf";
    const auto before = velkora::testing::run_tool({"qpdf", "--show-object=4", "--raw-stream-data", original.string()});
    ASSERT_EQ(before.exit_code, 0);
    const std::string page_two_picture = before.output;
    ASSERT_GT(page_two_picture.size(), 1000u);
    const auto answers = run_session(
        dir,
        {open_command(original), redact(1, Json::array({Json::array({100, 700, 300, 60})})), save_as_command(out)});
    ok_of(answers[1]);
    ok_of(answers[2]);
    expect_qpdf_check_passes(out, original);
    const auto images = velkora::testing::run_tool({"pdfimages", "-list", out.string()});
    const auto rows = lines_of(images.output);
    ASSERT_EQ(rows.size(), 5u) << images.output;  // two heading lines, one picture a page
    EXPECT_TRUE(std::regex_search(rows[2], std::regex(R"(^ +1 +0 image +1240 +1754 +gray )"))) << rows[2];
    EXPECT_TRUE(std::regex_search(rows[3], std::regex(R"(^ +2 +1 image )"))) << rows[3];
    EXPECT_TRUE(std::regex_search(rows[4], std::regex(R"(^ +3 +2 image +1000 +1414 +gray )"))) << rows[4];
    for (const std::string& bytes : stream_bytes(out)) EXPECT_NE(bytes, page_two_picture);
}

// Page 1 draws one stamp form at (72, 650) and at (72, 410), page 2 once: redacting the top
// stamp's word leaves the bottom one and page 2 as they were, and, opened again in another run,
// the bottom one goes too.
TEST(Redaction, AFormDrawnTwiceOnAPageLosesTheWordOnlyInTheDrawingUnderTheArea) {
    TempDir dir;
    const fs::path source = redaction_fixture("reportlab-stamp-twice.pdf");
    const fs::path once = dir / "once.pdf", twice = dir / "twice.pdf";
    const Json top = redact_first_word_and_save(dir, source, "Печать", once);
    ASSERT_GT(top[1].get<double>(), 600);
    EXPECT_EQ(count_of(pdftotext(once, 1, 1), "Печать"), 1u);
    EXPECT_EQ(count_of(pdftotext(once, 1, 1), "Заверено"), 2u);
    EXPECT_TRUE(same_pixels_in(pdftoppm_page(once, 1, 72), pdftoppm_page(source, 1, 72), 60, 400, 260, 470))
        << "the bottom stamp changed";
    EXPECT_EQ(pdftotext(once, 2, 2), pdftotext(source, 2, 2));
    EXPECT_EQ(pdftoppm_page(once, 2, 72).samples, pdftoppm_page(source, 2, 72).samples);

    const Json bottom = redact_first_word_and_save(dir, once, "Печать", twice);
    ASSERT_LT(bottom[1].get<double>(), 500);
    EXPECT_EQ(count_of(pdftotext(twice, 1, 1), "Печать"), 0u);
    EXPECT_EQ(pdftotext(twice, 2, 2), pdftotext(source, 2, 2));
    EXPECT_EQ(pdftoppm_page(twice, 2, 72).samples, pdftoppm_page(source, 2, 72).samples);
}

// Page 1 draws a form that page 2 shows as a stamp annotation's appearance: page 2 keeps it.
TEST(Redaction, AFormAnAnnotationShowsStaysWholeOnItsPage) {
    TempDir dir;
    const fs::path source = redaction_fixture("reportlab-stamp-annotation.pdf");
    const fs::path out = dir / "out.pdf";
    redact_first_word_and_save(dir, source, "STAMP", out);
    EXPECT_EQ(count_of(pdftotext(out, 1, 1), "STAMP"), 0u);
    EXPECT_EQ(pdftotext(out, 2, 2), pdftotext(source, 2, 2));
    EXPECT_EQ(pdftoppm_page(out, 2, 72).samples, pdftoppm_page(source, 2, 72).samples);
}

TEST(Redaction, RefusalsChangeNothing) {
    struct Refusal {
        Json call;
        std::string error;
    };
    const Refusal refusals[] = {
        {redact(0, Json::array()), "Нечего затирать"},
        {redact(0, Json::array({Json::array({10, 10, 0.1, 50})})), "Нечего затирать"},
        // Wholly outside the page: nothing is left of it once clipped.
        {redact(0, Json::array({Json::array({-500, -500, 100, 100}), Json::array({700, 10, 50, 50})})),
         "Нечего затирать"},
        {redact(9, Json::array({Json::array({10, 10, 50, 50})})), "страницы с номером 9 нет: в документе 2 стр."},
        {redact(0, Json::array({Json::array({1, 2, 3})})),
         "invalid args `areas` for command `redact_areas`: invalid length 3, expected an array of four numbers"},
    };
    TempDir dir;
    std::vector<Json> calls = {redact(0, Json::array({Json::array({10, 10, 50, 50})})),
                               open_command(fixture("text.pdf"))};
    for (const Refusal& r : refusals) {
        calls.push_back(r.call);
        calls.push_back(command("refresh"));
    }
    const auto answers = run_session(dir, calls);
    ASSERT_EQ(answers.size(), calls.size());
    EXPECT_EQ(err_of(answers[0]), "Файл не открыт");
    const Json opened = ok_of(answers[1]);
    for (std::size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(velkora::dump_json(refusals[i].call));
        EXPECT_EQ(err_of(answers[2 + 2 * i]), refusals[i].error);
        const Json now = ok_of(answers[3 + 2 * i]);
        for (const char* key : {"revision", "layout", "note", "canUndo", "pageCount"})
            EXPECT_EQ(now[key], opened[key]) << key;
    }
}
