// Corrections on a scanned A4 page drawn by PIL at 300 dpi on off-white noisy paper: recognised
// words (stored as recognition stores them) and the words of a reportlab text layer are printed
// over and erased. Saved files are checked with qpdf, pdffonts, pdfimages and pdftotext, and
// tesseract reads pdftoppm's render of them against its reading of the unedited page.

#include <regex>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-test-support/outside_readers.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-work/recognition/page_results.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const fs::path kFixtures = VELKORA_SCAN_EDIT_FIXTURES;
const fs::path kScan = kFixtures / "scan.pdf";
// Has to show the same page picture as scan.pdf: expect_deleted measures the underline and the
// cell borders of either file at the boxes listed in words.json.
const fs::path kLayerScan = kFixtures / "scan-layer.pdf";

// Read once and kept for the whole run. The position of a word in this list is its index on the
// recognised page, so tests can name words by their text and turn that into an index.
const std::vector<RecognizedWord>& fixture_words() {
    static const std::vector<RecognizedWord> words = [] {
        std::vector<RecognizedWord> read;
        const Json listed = parse_json(read_text(kFixtures / "words.json")).value();
        for (const Json& w : listed)
            read.push_back({w["text"], w["box"][0], w["box"][1], w["box"][2], w["box"][3], 0.0});
        return read;
    }();
    return words;
}

// The fixture's recognised lines: the words of each line of words.json in order.
std::vector<RecognizedLine> fixture_lines() {
    // Walks the same array in the same order as fixture_words, so the number i stored in a line is
    // also the word's index there.
    const Json listed = parse_json(read_text(kFixtures / "words.json")).value();
    std::vector<RecognizedLine> lines;
    for (std::uint64_t i = 0; i < listed.size(); ++i) {
        const std::size_t line = listed[i]["line"].get<std::size_t>();
        if (lines.size() <= line) lines.resize(line + 1, RecognizedLine{{}, 0.95f, LineRole::Body});
        lines[line].word_indexes.push_back(i);
    }
    return lines;
}

std::uint64_t word_index(std::string_view text) {
    const auto& words = fixture_words();
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].text == text) return i;
    // An unknown word fails the test but does not stop it: the caller goes on with word 0, so
    // failures after this one may only be its consequences. If a text occurs twice, the first one
    // is taken.
    ADD_FAILURE() << "no word " << text;
    return 0;
}

// Starts with no engine at all and puts in the real loaders one by one, so a test can run without
// PDFium or without the font set and check the error each absence gives.
EngineLoaders engines(bool pdfium, bool fonts) {
    EngineLoaders loaders = missing_engines();
    if (pdfium) loaders.load_pdfium = default_engine_loaders().load_pdfium;
    if (fonts) loaders.load_fonts = default_engine_loaders().load_fonts;
    return loaders;
}

// What tesseract reads on pdftoppm's 300-dpi render of page 1, line by line, blank lines dropped;
// only the part of the page that holds the text is rendered, and tesseract runs on one thread.
std::vector<std::string> ocr_lines(const fs::path& pdf) {
    TempDir dir;
    // The crop is in pixels of the 300-dpi render: columns 200 to 2099 and rows 300 to 1299. A
    // fixture word placed outside it would never be read. With -singlefile the picture is named
    // page.ppm, without a page number.
    const ToolRun render = run_tool("pdftoppm -r 300 -f 1 -l 1 -x 200 -y 300 -W 1900 -H 1000 -singlefile " +
                                    quoted(pdf) + " " + quoted(dir / "page"));
    EXPECT_EQ(render.exit_code, 0) << render.out;
    const ToolRun read = run_tool("OMP_THREAD_LIMIT=1 tesseract " + quoted(dir / "page.ppm") + " - -l rus 2>/dev/null",
                                  false);
    EXPECT_EQ(read.exit_code, 0);
    std::vector<std::string> lines;
    // Tesseract ends a page with a form feed, which would otherwise count as a line of its own and
    // upset the comparison of line counts.
    for (const std::string& line : lines_of(read.out))
        if (line.find_first_not_of(" \f") != std::string::npos) lines.push_back(line);
    return lines;
}

// Builds the expected reading from the reading before the edit, so a mistake tesseract makes in
// the rest of the line is expected again rather than reported. Only the first occurrence is
// changed. The lengths are bytes, which suits Cyrillic text of any length.
std::string replaced(std::string line, std::string_view old_word, std::string_view new_word) {
    const auto at = line.find(old_word);
    EXPECT_NE(at, std::string::npos) << line;
    // Calling replace at npos would throw, so after the failed check the line is returned as it
    // is.
    if (at != std::string::npos) line.replace(at, old_word.size(), new_word);
    return line;
}

// The words of a line, blanks between them collapsed.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

Json replace_args(std::uint64_t id, std::string_view text, const Json& face = nullptr, const Json& style = nullptr) {
    return Json{{"wordId", id}, {"text", text}, {"face", face}, {"style", style}};
}

class ScanCorrections : public ::testing::Test {
protected:
    // The fixture loads both real engines; printing over a scan is refused if either is absent, as
    // the tests without engines show.
    Harness h{{"velkora"}, {}, engines(true, true)};
    TempDir dir;
    int saves = 0;

    template <class F>
    auto with_active(F&& f) {
        return f(**lock_active_document(h.state().documents));
    }
    fs::path opened_scan;  // the file the saved ones are made from

    // Opens the scan and stores its words as recognition stores a finished page.
    void open_scan(const fs::path& path = kScan) {
        opened_scan = path;
        auto opened = h.call("open_document", {{"path", path.string()}});
        ASSERT_TRUE(opened) << opened.error();
        with_active([](OpenDocument& d) {
            auto recognition = d.recognition->lock();
            // The stored words count as current only while this number equals the document's own;
            // with another number the commands refuse them as outdated.
            recognition->generation = d.recognition_generation;
            // The page gets a copy of the fixture's words, so corrections made in one test do not
            // reach the shared list.
            recognition->finished_pages[0] = fixture_words();
        });
    }
    CommandResult replace(std::uint64_t id, std::string_view text, const Json& face = nullptr) {
        return h.call("replace_word", replace_args(id, text, face));
    }
    // The word-layer id of a recognised word of the fixture: after the page's own words, which
    // printed corrections add to.
    std::uint64_t id_of(std::string_view text) {
        // Computed anew at each call, as a printed correction becomes one more word of the page
        // itself. The plain scan has none, so the id is at first the bare index; after one
        // correction it is the index plus 1. The word is named by its fixture text even after it
        // was corrected.
        return with_active([](OpenDocument& d) { return pdf::page_words(*d.pdf, 0).value().size(); }) +
               word_index(text);
    }
    // Saves under a new name a file every outside reader reads as cleanly as the scan.
    fs::path save() {
        const fs::path path = dir / fmt::format("saved-{}.pdf", saves++);
        auto saved = h.call("save_as", {{"path", path.string()}});
        EXPECT_TRUE(saved) << saved.error();
        EXPECT_EQ(reader_complaints(path, opened_scan), "");
        return path;
    }
    std::string log() const { return read_text(h.folders.log_file()); }
    // The size of the last patch the print plan logged, as "W×H".
    std::string last_patch_size() const {
        // The log grows with each correction, so the search runs through all its lines and keeps
        // the last match. The answer is empty if no patch was logged.
        const std::regex patch(R"(план печати: начертание .* заплатка (\d+)×(\d+) px)");
        std::string size;
        for (const std::string& line : h.log_lines()) {
            std::smatch m;
            if (std::regex_search(line, m, patch)) size = m[1].str() + "x" + m[2].str();
        }
        return size;
    }
};

TEST_F(ScanCorrections, SerifWordIsPrintedInPtSerifAndReadsAsTheNewWord) {
    open_scan();
    // The unedited page is read by the same tool with the same settings, so what is compared is
    // two readings and not a reading with the true text.
    const std::vector<std::string> before = ocr_lines(kScan);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before[0].find("мягких"), std::string::npos) << before[0];

    // The blanks around the new word are cut off: the recognised word below holds "тёплых" without
    // them.
    auto answer = replace(id_of("мягких"), " тёплых ");
    ASSERT_TRUE(answer) << answer.error();
    const std::string note = (*answer)["note"];
    // No face was asked for, so the note names the one picked by likeness to the ink. The
    // percentage is left open and only its form is checked.
    EXPECT_TRUE(std::regex_match(note, std::regex(R"(напечатано шрифтом PT Serif, сходство с оригиналом \d+ %)")))
        << note;
    EXPECT_NE(log().find("начертание по сходству: ptserif-regular "), std::string::npos) << log();
    EXPECT_EQ((*answer)["edits"], 1);
    EXPECT_EQ((*answer)["scanEdits"], 1);
    with_active([](OpenDocument& d) {
        // The correction rewrites the recognised word at its own index, both text and chosen face,
        // so later lookups by index still find it.
        const RecognizedWord& word = d.recognition->lock()->finished_pages.at(0)[word_index("мягких")];
        EXPECT_EQ(word.text, "тёплых");
        EXPECT_EQ(word.face, "ptserif-regular");
    });

    const fs::path saved = save();
    const ToolRun check = run_tool("qpdf --check " + quoted(saved));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const std::string fonts = run_tool("pdffonts " + quoted(saved)).out;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(PTSerif-Regular +CID TrueType +Identity-H +yes)"))) << fonts;
    const std::vector<std::string> images = lines_of(run_tool("pdfimages -list " + quoted(saved)).out);
    // Two heading lines, the page picture and one patch. The correction lays a small picture over
    // the old word and leaves the big one as an image of its own.
    ASSERT_EQ(images.size(), 4U) << run_tool("pdfimages -list " + quoted(saved)).out;
    const std::vector<std::string> patch = words_of(images[3]);
    // In the columns of pdfimages, 2 is the type, 3 and 4 are width and height, and 8 is the
    // encoding. The width of A4 at 300 dpi is 2480 pixels, which shows that the page picture kept
    // its resolution.
    EXPECT_EQ(words_of(images[2])[3], "2480");
    EXPECT_EQ(patch[2], "image");
    EXPECT_EQ(patch[8], "jpeg");
    EXPECT_EQ(patch[3] + "x" + patch[4], last_patch_size());

    const std::vector<std::string> after = ocr_lines(saved);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], replaced(before[0], "мягких", "тёплых"));
    // Every other line must read exactly as before, so a patch that covered part of a neighbouring
    // line would fail here.
    for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

// What a reader writes of a file, line by line, blanks collapsed and blank lines dropped.
std::vector<std::string> reader_lines(const std::string& command) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(run_tool(command + " 2>/dev/null", false).out)) {
        std::string joined;
        for (const std::string& word : words_of(line)) joined += (joined.empty() ? "" : " ") + word;
        if (!joined.empty()) lines.push_back(joined);
    }
    return lines;
}

// A corrected scan saved with its text layer: every reader reads the corrected line once and in
// order, and the file opened again, recognised as recognition does it (the word under the print
// left out, as the file now shows it as text), exports to the same Markdown as before saving.
TEST_F(ScanCorrections, ASavedCorrectedScanReadsAndExportsAsBeforeSaving) {
    open_scan();
    // The lines are stored beside the words, since the Markdown export below is compared line by
    // line with the one made after reopening, which is given its lines too.
    with_active([](OpenDocument& d) { d.recognition->lock()->lines[0] = fixture_lines(); });
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    const fs::path before = dir / "before.md", after = dir / "after.md";
    ASSERT_TRUE(h.call("export_markdown", {{"path", before.string()}}));
    const fs::path saved = save();
    const std::string line = "Съешь же ещё этих тёплых французских булок, да выпей чаю";
    const std::vector<std::string> readers = {"pdftotext " + quoted(saved) + " -",
                                              "pdftotext -raw " + quoted(saved) + " -",
                                              "mutool draw -q -F txt " + quoted(saved)};
    for (const std::string& reader : readers) {
        const std::vector<std::string> read = reader_lines(reader);
        ASSERT_FALSE(read.empty()) << reader;
        EXPECT_EQ(read[0], line) << reader;
        // Whole words are counted over all lines the reader gives. The corrected word must come
        // out once: twice would mean that both the print and a text layer under it speak for it.
        std::size_t corrected = 0;
        for (const std::string& text : read)
            for (const std::string& word : words_of(text)) corrected += word == "тёплых";
        EXPECT_EQ(corrected, 1U) << reader;
    }

    // Opened by the bare command and not by open_scan, because the words stored for the saved file
    // must first lose the one that is now printed.
    auto reopened = h.call("open_document", {{"path", saved.string()}});
    ASSERT_TRUE(reopened) << reopened.error();
    with_active([](OpenDocument& d) {
        std::vector<RecognizedWord> words = fixture_words();
        std::vector<RecognizedLine> lines = fixture_lines();
        std::vector<pdf::PdfRect> shown;
        const std::vector<pdf::PdfWord> page = pdf::page_words(*d.pdf, 0).value();
        // Words of the invisible layer are left out: with their boxes too, recognised words lying
        // under the layer would be dropped as well, and the count of one below would not hold.
        for (const pdf::PdfWord& word : page)
            if (!word.invisible) shown.push_back({word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1});
        // Takes the words and the lines together, since the lines refer to words by index and
        // would point at the wrong ones if a word were removed from one list alone.
        EXPECT_EQ(drop_words_over_own_text(words, lines, shown), 1U);
        auto recognition = d.recognition->lock();
        // Without the matching number the freshly stored words would belong to another recognition
        // run.
        recognition->generation = d.recognition_generation;
        recognition->finished_pages[0] = std::move(words);
        recognition->lines[0] = std::move(lines);
    });
    ASSERT_TRUE(h.call("export_markdown", {{"path", after.string()}}));
    EXPECT_EQ(read_text(after), read_text(before));
    EXPECT_NE(read_text(before).find(line), std::string::npos) << read_text(before);
    EXPECT_NE(log().find("markdown: сканов 1, цифровых 0"), std::string::npos) << log();
}

TEST_F(ScanCorrections, BoldLineGetsPtSansBold) {
    open_scan();
    // The word stands in a bold sans-serif line and no face is given, so both the family and the
    // weight have to be found from the ink.
    auto answer = replace(id_of("сумма"), "цена");
    ASSERT_TRUE(answer) << answer.error();
    const std::string note = (*answer)["note"];
    EXPECT_TRUE(note.starts_with("напечатано шрифтом PT Sans Bold")) << note;
    const std::string fonts = run_tool("pdffonts " + quoted(save())).out;
    EXPECT_NE(fonts.find("PTSans-Bold"), std::string::npos) << fonts;
}

TEST_F(ScanCorrections, ACorrectedWordCorrectedAgainPrintsOnlyTheSecondText) {
    open_scan();
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    // Both the recognised word and the printed word it became name the same correction.
    const std::uint64_t printed = 0;
    // Both ids are worked out before the loop starts, when the page already holds one printed
    // word: the recognised word is its index plus 1 and the printed word is 0. The text goes from
    // "тёплых" to "мягоньких" to "свежих", and the count of edits stays 1 throughout.
    for (const std::uint64_t id : {id_of("мягких"), printed}) {
        auto again = replace(id, id == printed ? "свежих" : "мягоньких");
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ((*again)["edits"], 1);
    }
    with_active([&](OpenDocument& d) {
        ASSERT_EQ(d.edits.word_edits().size(), 1U);
        // The one edit still remembers the word as it was recognised on the scan, not the text of
        // an earlier correction, so undo has the scan's own word to return to.
        EXPECT_EQ(d.edits.word_edits()[0]->scan->old_word.text, "мягких");
        EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[word_index("мягких")].text, "свежих");
    });
    const std::vector<std::string> after = ocr_lines(save());
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after[0].find("свежих"), std::string::npos) << after[0];
    EXPECT_EQ(after[0].find("тёплых"), std::string::npos) << after[0];
}

TEST_F(ScanCorrections, StyleSizeColourAndAWordWithoutInk) {
    open_scan();
    const std::uint64_t index = word_index("мягких");
    // Returns a copy of the newest edit, so the checks can read it after the document is released.
    auto edit_of = [&] { return with_active([](OpenDocument& d) { return *d.edits.word_edits().back(); }); };
    ASSERT_TRUE(h.call("replace_word", replace_args(id_of("мягких"), "тёплых", nullptr, {{"size", 0.5}})));
    ASSERT_TRUE(edit_of().scan->size);
    EXPECT_NEAR(*edit_of().scan->size, 12, 0.5);  // fitted: the style's 0.5 is ignored
    ASSERT_TRUE(h.call("replace_word",
                       replace_args(id_of("мягких"), "тёплых", nullptr, {{"size", 14}, {"color", "##1a2b3c"}})));
    EXPECT_EQ(edit_of().scan->size, 14.0);
    // The colour is read as three hexadecimal pairs: 1a is 26, 2b is 43 and 3c is 60, each divided
    // by 255. The doubled "#" in front does not matter.
    EXPECT_EQ(edit_of().scan->ink, (RgbColor{26 / 255.0, 43 / 255.0, 60 / 255.0}));
    // The edit stores the index among the recognised words, without the page's own words that the
    // id given to the command counts in.
    EXPECT_EQ(edit_of().scan->index, index);

    // A recognised box on empty paper: printed into the box in the first serif face of the set.
    const std::uint64_t blank = with_active([](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        // A box 60 pt wide and 12 pt high in a part of the page without ink; it is added after the
        // fixture's words, so their indexes stay valid.
        recognition->finished_pages.at(0).push_back({"пусто", 300, 100, 360, 112, 0});
        return recognition->finished_pages.at(0).size() - 1;
    });
    const std::uint64_t printed = with_active(
        [](OpenDocument& d) { return pdf::page_words(*d.pdf, 0).value().size(); });
    // By now the earlier corrections have left a printed word on the page, so the count of page
    // words has to be added to the index, as id_of does for the fixture's words.
    auto answer = replace(printed + blank, "слово");
    ASSERT_TRUE(answer) << answer.error();
    // The note gives no likeness here, as there is no ink to compare the faces with.
    EXPECT_EQ((*answer)["note"], "напечатано шрифтом Liberation Serif");
    const WordEdit edit = edit_of();
    // Size and descent are measured from ink. Without any they stay unset, and the recognised box
    // itself becomes the box of the text.
    EXPECT_FALSE(edit.scan->size);
    EXPECT_FALSE(edit.scan->descent);
    EXPECT_EQ(edit.scan->text_box, (pdf::PdfRect{300, 100, 360, 112}));
    EXPECT_TRUE(std::holds_alternative<PatchCover>(edit.scan->cover));
    EXPECT_NE(log().find("план печати: чернил в рамке "), std::string::npos);
}

TEST_F(ScanCorrections, AFailedReCorrectionKeepsTheEarlierOne) {
    open_scan();
    const std::uint64_t index = word_index("мягких");
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });
    // The unknown face is refused only after the earlier correction of the same word exists, so
    // the command has to leave that one standing.
    auto failed = replace(id_of("мягких"), "свежих", "нет-такого");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "начертания «нет-такого» нет в наборе");
    with_active([&](OpenDocument& d) {
        ASSERT_EQ(d.edits.word_edits().size(), 1U);
        EXPECT_EQ(d.edits.word_edits()[0]->text, "тёплых");
        EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[index].text, "тёплых");
        EXPECT_GT(d.revision, revision);  // rebuilt with the earlier correction back in
        const auto words = pdf::page_words(*d.pdf, 0).value();
        // Exactly one word: the earlier correction is on the page again, and it was not printed
        // twice while the page was rebuilt.
        ASSERT_EQ(words.size(), 1U);
        EXPECT_EQ(words[0].text, "тёплых");
    });
}

TEST_F(ScanCorrections, AnEditOfTheTextLayerIsNoEarlierCorrectionOfARecognisedWord) {
    open_scan();
    const std::uint64_t index = word_index("мягких");
    WordEdit layer_edit;  // a text-layer word of the same number, never replayed here
    layer_edit.scan.emplace();
    layer_edit.scan->layer_word = true;
    // The same number is used in both lists on purpose: a lookup that compared numbers without
    // looking at layer_word would take this edit for an earlier correction of "мягких" and replace
    // it.
    layer_edit.scan->index = index;
    layer_edit.scan->old_word = {"чужое", 1, 1, 2, 2, 0};
    layer_edit.word = index;
    with_active([&](OpenDocument& d) { push_word_edit(d, layer_edit); });
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    with_active([&](OpenDocument& d) {
        ASSERT_EQ(d.edits.word_edits().size(), 2U);
        EXPECT_TRUE(d.edits.word_edits()[0]->scan->layer_word);
        // The new correction starts from the recognised word and not from the "чужое" of the
        // pushed edit.
        EXPECT_EQ(d.edits.word_edits()[1]->scan->old_word.text, "мягких");
        EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[index].text, "тёплых");
    });
}

// Rows (or columns) of the picture where at least 90 % of the span across is dark.
std::vector<std::uint32_t> dark_lines(const velkora::testing::Picture& picture, bool rows, std::uint32_t from,
                                      std::uint32_t to, std::uint32_t across_from, std::uint32_t across_to) {
    std::vector<std::uint32_t> found;
    // Both ends are included, here and across. The flag rows decides which of i and j is the row,
    // so one loop serves horizontal underlines and vertical borders.
    for (std::uint32_t i = from; i <= to; ++i) {
        std::uint32_t dark = 0;
        for (std::uint32_t j = across_from; j <= across_to; ++j) {
            const std::uint32_t x = rows ? j : i, y = rows ? i : j;
            // Only the first channel of each pixel is read, which is enough for black lines on
            // near-white paper.
            dark += picture.samples[(static_cast<std::size_t>(y) * picture.width + x) *
                                    image::channel_count(picture.layout)] < 128;
        }
        // The share is compared in whole numbers: over a span of 100 pixels, 90 dark ones give 900
        // >= 900 and the line counts, 89 do not. The slack lets a line pass despite noise.
        if (dark * 10 >= (across_to - across_from + 1) * 9) found.push_back(i);
    }
    return found;
}

// Renders the whole page without a crop, unlike ocr_lines, because the pixel boxes made by
// pixels_of are counted from the page's upper left corner.
velkora::testing::Picture render(const fs::path& pdf) {
    TempDir at;
    EXPECT_EQ(run_tool("pdftoppm -r 300 -f 1 -l 1 -singlefile " + quoted(pdf) + " " + quoted(at / "page")).exit_code,
              0);
    auto picture = velkora::testing::read_ppm(at / "page.ppm");
    EXPECT_TRUE(picture);
    return picture.value_or(velkora::testing::Picture{});
}

// A word's box (points, y upwards) as pixel rows and columns of a 300-dpi render.
struct PixelBox {
    std::uint32_t x0, y0, x1, y1;
};
PixelBox pixels_of(const RecognizedWord& w) {
    // One point is 300 / 72 pixels, and 3508 is the height of A4 at 300 dpi. Pixel rows run
    // downwards, so the top row comes from y1: a word whose upper edge is at 720 pt starts near
    // row 3508 - 3000 = 508.
    const double scale = 300.0 / 72.0, height = 3508;
    return {static_cast<std::uint32_t>(w.x0 * scale), static_cast<std::uint32_t>(height - w.y1 * scale),
            static_cast<std::uint32_t>(w.x1 * scale), static_cast<std::uint32_t>(height - w.y0 * scale)};
}

// What tesseract reads of `saved` against `original`: each line as before without the deleted
// words, their neighbours in their order and nothing of the deleted ones (tesseract may read a
// mark into an empty table cell); the underline under "заказчика" and the borders of the cell of
// "печать" as dark as before.
void expect_deleted(const fs::path& original, const fs::path& saved, const std::vector<std::string>& deleted) {
    const std::vector<std::string> before = ocr_lines(original), after = ocr_lines(saved);
    ASSERT_EQ(after.size(), before.size());
    // Looks for the deleted word anywhere inside a read word, since tesseract may leave a comma or
    // a colon attached to it.
    auto holds_deleted = [&](const std::string& w) {
        return std::any_of(deleted.begin(), deleted.end(),
                           [&](const std::string& d) { return w.find(d) != std::string::npos; });
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::vector<std::string> kept = words_of(before[i]);
        std::erase_if(kept, holds_deleted);
        const std::vector<std::string> read = words_of(after[i]);
        EXPECT_FALSE(std::any_of(read.begin(), read.end(), holds_deleted)) << after[i];
        // The search goes on from the last match, so the kept words must appear in their old
        // order, while extra marks between them are let through.
        auto at = read.begin();
        for (const std::string& w : kept) {
            at = std::find(at, read.end(), w);
            EXPECT_NE(at, read.end()) << w << " in " << after[i];
        }
    }
    const velkora::testing::Picture old_page = render(original), new_page = render(saved);
    const PixelBox under = pixels_of(fixture_words()[word_index("заказчика")]);
    // The rows reach 20 pixels below the word's box, where its underline lies. The word itself
    // does not count as a line, since its letters do not darken nine tenths of the width.
    const auto underline = dark_lines(old_page, true, under.y0, under.y1 + 20, under.x0, under.x1);
    // Two empty lists would be equal, so the check would prove nothing if no underline had been
    // found on the unedited page.
    ASSERT_FALSE(underline.empty());
    EXPECT_EQ(dark_lines(new_page, true, under.y0, under.y1 + 20, under.x0, under.x1), underline);
    const PixelBox cell = pixels_of(fixture_words()[word_index("печать")]);
    // The search goes 30 pixels beyond the word on both sides to take in the borders of its cell.
    // The full lists of columns are compared, so a border that became thinner by one column fails
    // too.
    const auto borders = dark_lines(old_page, false, cell.x0 - 30, cell.x1 + 30, cell.y0, cell.y1);
    ASSERT_GE(borders.size(), 6U);  // two borders of three columns
    EXPECT_EQ(dark_lines(new_page, false, cell.x0 - 30, cell.x1 + 30, cell.y0, cell.y1), borders);
}

TEST_F(ScanCorrections, DeletedRecognisedWordsGoTheirNeighboursUnderlineAndBordersStay) {
    open_scan();
    const std::vector<std::string> deleted = {"этих", "заказчика", "печать"};
    std::vector<std::uint64_t> ids;
    // The index serves as the id here, because this scan has no words of its own and none has been
    // printed yet.
    for (const std::string& w : deleted) ids.push_back(word_index(w));
    auto answer = h.call("delete_words", {{"wordIds", ids}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["note"], "удалено слов: 3");
    // A deleted word keeps its place in the list with an empty text. The indexes of the words
    // after it, which lines and edits refer to, thus stay as they were.
    with_active(
        [&](OpenDocument& d) { EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[word_index("этих")].text, ""); });
    expect_deleted(kScan, save(), deleted);
}

// Dark pixels (luma below 128) of the render in the rectangle, edges included.
std::uint64_t dark_pixels(const velkora::testing::Picture& picture, const PixelBox& box) {
    std::uint64_t dark = 0;
    for (std::uint32_t y = box.y0; y <= box.y1; ++y)
        for (std::uint32_t x = box.x0; x <= box.x1; ++x) {
            const std::uint8_t* p = &picture.samples[(static_cast<std::size_t>(y) * picture.width + x) *
                                                     image::channel_count(picture.layout)];
            // Weighs red, green and blue into brightness, so the picture must have at least three
            // channels per pixel; dark_lines gets by with one.
            dark += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] < 128;
        }
    return dark;
}

// The dots of ё and the breve of й stand apart from the letters' bodies: they go with the word.
TEST_F(ScanCorrections, DeletedWordsTakeTheMarksOverTheirLettersWithThem) {
    open_scan();
    const std::vector<std::string> deleted = {"ёлка", "йод", "Ёж", "объём"};
    std::vector<std::uint64_t> ids;
    for (const std::string& w : deleted) ids.push_back(word_index(w));
    auto answer = h.call("delete_words", {{"wordIds", ids}});
    ASSERT_TRUE(answer) << answer.error();
    const velkora::testing::Picture before = render(kScan), after = render(save());
    constexpr std::uint32_t kHalfLine = 30;  // half the line height of 12-pt text at 300 dpi
    for (const std::string& w : deleted) {
        const PixelBox box = pixels_of(fixture_words()[word_index(w)]);
        // The margin of 30 pixels takes in marks that stand above the recognised box. The
        // coordinates are unsigned, so a word nearer than that to the upper or left edge would
        // wrap round, and a neighbour's ink within the margin would be counted as well.
        const PixelBox grown{box.x0 - kHalfLine, box.y0 - kHalfLine, box.x1 + kHalfLine, box.y1 + kHalfLine};
        // The same rectangle on bare paper, below the line.
        const PixelBox paper{grown.x0, grown.y0 + 200, grown.x1, grown.y1 + 200};
        // Makes sure there was ink to remove; otherwise the equality after the deletion would hold
        // without any deletion.
        ASSERT_GT(dark_pixels(before, grown), dark_pixels(before, paper)) << w;
        EXPECT_EQ(dark_pixels(after, grown), dark_pixels(after, paper)) << w;
    }
}

TEST_F(ScanCorrections, DeletedWordsOfTheTextLayerLeaveItsTextAndThePicture) {
    // No recognised words are stored this time, so the ids taken from the page name the words of
    // the file's own text layer.
    ASSERT_TRUE(h.call("open_document", {{"path", kLayerScan.string()}}));
    const std::vector<std::string> deleted = {"заказчика", "печать"};
    const auto words = with_active([](OpenDocument& d) { return pdf::page_words(*d.pdf, 0).value(); });
    std::vector<std::uint64_t> ids;
    for (const pdf::PdfWord& w : words)
        if (std::find(deleted.begin(), deleted.end(), w.text) != deleted.end()) ids.push_back(w.id);
    // Each of the two words must occur exactly once in the layer; a different number would mean
    // that other words than the intended ones are deleted.
    ASSERT_EQ(ids.size(), 2U);
    auto answer = h.call("delete_words", {{"wordIds", ids}});
    ASSERT_TRUE(answer) << answer.error();
    const fs::path saved = save();
    const std::string text = run_tool("pdftotext " + quoted(saved) + " -").out;
    for (const std::string& w : deleted) EXPECT_EQ(text.find(w), std::string::npos) << text;
    EXPECT_NE(text.find("Подпись"), std::string::npos) << text;
    // The text was checked above; this reads the rendered picture, so deleting a layer word has to
    // remove its ink too, with underline and borders kept.
    expect_deleted(kLayerScan, saved, deleted);
}

// How many times search finds `word` in the active document.
std::size_t search_hits(Harness& h, std::string_view word) {
    return answer_json(h.call("search", Json{{"query", word}}))["hits"].size();
}

// A corrected word deleted, by the printed word or by the recognised word: neither its new nor
// its old text is left in search, the saved file (its layer read by pdftotext -bbox) or the
// Markdown export, live and after the file is opened again, while its neighbours stay; undo
// brings the recognised word back as it was before its correction.
TEST_F(ScanCorrections, ADeletedCorrectionTakesItsTextWithIt) {
    const std::vector<std::string> gone = {"тёплых", "мягких"};
    for (const bool by_printed_word : {true, false}) {
        SCOPED_TRACE(by_printed_word ? "printed word" : "recognised word");
        // Wrapped up because it is needed twice for each kind of id: one run is undone step by
        // step, the other is exported and saved. Each run opens the scan afresh.
        auto correct_and_delete = [&] {
            open_scan();
            with_active([](OpenDocument& d) { d.recognition->lock()->lines[0] = fixture_lines(); });
            ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
            const std::uint64_t printed = 0;
            // After the correction the page holds one printed word, numbered 0, and id_of gives
            // the index plus 1. Both must lead to the same correction.
            auto deleted = h.call("delete_words", {{"wordIds", {by_printed_word ? printed : id_of("мягких")}}});
            ASSERT_TRUE(deleted) << deleted.error();
            EXPECT_EQ((*deleted)["note"], "слово удалено");
        };
        // One undo gives the correction back, the next the recognised word.
        correct_and_delete();
        // Correction and deletion are separate steps. The first undo takes back the deletion, so
        // search finds "тёплых" and not "мягких"; the second takes back the correction and turns
        // this round.
        ASSERT_TRUE(h.call("undo"));
        EXPECT_EQ(search_hits(h, "мягких"), 0U);
        EXPECT_EQ(search_hits(h, "тёплых"), 1U);
        ASSERT_TRUE(h.call("undo"));
        EXPECT_EQ(search_hits(h, "мягких"), 1U);
        EXPECT_EQ(search_hits(h, "тёплых"), 0U);
        with_active([](OpenDocument& d) { EXPECT_TRUE(d.edits.empty()); });

        correct_and_delete();
        with_active([](OpenDocument& d) {
            EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[word_index("мягких")].text, "");
            // The printed word is gone from the page itself, not just covered: the scan has no
            // other words of its own.
            EXPECT_TRUE(pdf::page_words(*d.pdf, 0).value().empty());
            ASSERT_EQ(d.edits.word_edits().size(), 2U);
            // The correction stays in the list below the deletion, which is a second edit marked
            // erase_only. This is what lets undo return to the corrected word first.
            EXPECT_FALSE(d.edits.word_edits()[0]->scan->erase_only);
            EXPECT_TRUE(d.edits.word_edits()[1]->scan->erase_only);
        });
        const fs::path markdown = dir / "deleted.md";
        // Exported before the save, while the words and lines stored by the test are still in
        // place.
        ASSERT_TRUE(h.call("export_markdown", {{"path", markdown.string()}}));
        const fs::path saved = save();
        const std::string layer = run_tool("pdftotext -bbox " + quoted(saved) + " -").out;
        for (const std::string& word : gone) {
            EXPECT_EQ(search_hits(h, word), 0U) << word;
            EXPECT_EQ(read_text(markdown).find(word), std::string::npos) << word;
            EXPECT_EQ(layer.find(word), std::string::npos) << word;
        }
        EXPECT_NE(read_text(markdown).find("французских"), std::string::npos) << read_text(markdown);
        EXPECT_EQ(search_hits(h, "французских"), 1U);
        // With -bbox pdftotext puts each word between tags, so the angle brackets make this match
        // the whole word.
        EXPECT_NE(layer.find(">французских<"), std::string::npos) << layer;

        // Nothing is stored as recognised after this opening, so what search and export find comes
        // from the saved file itself.
        ASSERT_TRUE(h.call("open_document", {{"path", saved.string()}}));
        const fs::path reopened = dir / "reopened.md";
        ASSERT_TRUE(h.call("export_markdown", {{"path", reopened.string()}}));
        for (const std::string& word : gone) {
            EXPECT_EQ(search_hits(h, word), 0U) << word;
            EXPECT_EQ(read_text(reopened).find(word), std::string::npos) << word;
        }
        EXPECT_EQ(search_hits(h, "французских"), 1U);
    }
}

TEST_F(ScanCorrections, UndoOfAPrintSavesTheUneditedFile) {
    open_scan();
    const std::string unedited = read_text(save());  // a save starts recognition afresh
    // The scan is opened again so that the fixture's words are stored anew for the second half.
    open_scan();
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    ASSERT_TRUE(h.call("undo"));
    with_active([](OpenDocument& d) {
        EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[word_index("мягких")].text, "мягких");
    });
    EXPECT_EQ(read_text(save()), unedited);

    open_scan();
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    // The same comparison with an edit left over: undoing the second print must give the bytes of
    // a file that had only the first one.
    const std::string print_a = read_text(save());
    open_scan();
    ASSERT_TRUE(replace(id_of("мягких"), "тёплых"));
    ASSERT_TRUE(replace(id_of("французских"), "пышных"));
    ASSERT_TRUE(h.call("undo"));
    EXPECT_EQ(read_text(save()), print_a);
}

TEST_F(ScanCorrections, FailuresRecordNothing) {
    open_scan();
    const std::uint64_t id = word_index("мягких");
    struct Case {
        std::uint64_t id;
        std::string text;
        Json face;
        std::string error;
    };
    // A no-break space counts as a space, and a text of blanks gets the same message as two words.
    // The last id equals the number of recognised words, one past the last valid one, as this page
    // has no words of its own.
    const Case cases[] = {
        {id, "два слова", nullptr, "правится одно слово без пробелов"},
        {id, "сло\u00a0во", nullptr, "правится одно слово без пробелов"},
        {id, "  ", nullptr, "правится одно слово без пробелов"},
        {id, "тёплых", "нет-такого", "начертания «нет-такого» нет в наборе"},
        {fixture_words().size(), "тёплых", nullptr, "распознанного слова нет"},
    };
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });
    for (const Case& c : cases) {
        auto answer = replace(c.id, c.text, c.face);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(answer.error(), c.error) << c.text;
    }
    with_active([&](OpenDocument& d) {
        EXPECT_TRUE(d.edits.word_edits().empty());
        // With no earlier correction to put back, a refused command leaves even the revision
        // alone, unlike the refused second correction of a word.
        EXPECT_EQ(d.revision, revision);
        EXPECT_FALSE(is_document_modified(d));
        EXPECT_EQ(d.recognition->lock()->finished_pages.at(0)[id].text, "мягких");
        // The stored number now differs from the document's, so the words count as left over from
        // an older run, and both commands must refuse them although they are still there.
        d.recognition->lock()->generation += 1;  // a newer recognition run
    });
    for (const char* command : {"replace_word", "delete_words"}) {
        auto stale = std::string(command) == "replace_word" ? replace(id, "тёплых")
                                                            : h.call("delete_words", {{"wordIds", {id}}});
        ASSERT_FALSE(stale);
        EXPECT_EQ(stale.error(), "распознавание устарело, откройте файл заново");
    }
}

TEST(ScanCorrectionsWithoutEngines, MissingFontSetOrPdfium) {
    {
        Harness h{{"velkora"}, {}, engines(true, false)};
        ASSERT_TRUE(h.call("open_document", {{"path", kScan.string()}}));
        // No recognised words were stored either, yet the answer speaks of the fonts: the font set
        // is checked before the word is looked up.
        auto answer = h.call("replace_word", replace_args(0, "слово"));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "набор шрифтов не загружен");
        auto catalog = h.call("font_catalog");
        ASSERT_FALSE(catalog);
        // The catalogue passes on the reason the loading itself gave, while the correction answers
        // with a general message.
        EXPECT_EQ(catalog.error(), *h.state().documents.fonts_error.get());
    }
    Harness h{{"velkora"}, {}, engines(false, true)};
    ASSERT_TRUE(h.call("open_document", {{"path", kScan.string()}}));
    {
        // The block ends before the next command, so the document and its recognition are released
        // by then.
        auto d = lock_active_document(h.state().documents);
        auto recognition = (*d)->recognition->lock();
        recognition->generation = (*d)->recognition_generation;
        recognition->finished_pages[0] = fixture_words();
    }
    for (const char* command : {"replace_word", "delete_words"}) {
        auto answer = std::string(command) == "replace_word" ? h.call(command, replace_args(0, "слово"))
                                                             : h.call(command, {{"wordIds", {0}}});
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), "PDFium недоступен") << command;
    }
    // Digital words still edit.
    ASSERT_TRUE(h.call("open_document", {{"path", fixture("russian.pdf").string()}}));
    // The page's own words are rewritten without PDFium, so its absence must not block them.
    auto digital = h.call("replace_word", replace_args(0, "Слово"));
    EXPECT_TRUE(digital) << digital.error();
}

TEST(FontCatalog, ListsTheSetInItsOrder) {
    Harness h{{"velkora"}, {}, engines(false, true)};
    auto catalog = h.call("font_catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    const FontSet& set = *h.state().documents.font_set;
    ASSERT_EQ(catalog->size(), set.faces.size());
    for (std::size_t i = 0; i < set.faces.size(); ++i) {
        const Json& info = (*catalog)[i];
        EXPECT_EQ(info["id"], set.faces[i].key);
        EXPECT_EQ(info["label"], set.faces[i].label);
        // Checks the written text and not the parsed value, so that "id" is the first key of each
        // entry.
        EXPECT_EQ(dump_json(info).find("{\"id\":"), 0U);
    }
    const auto serif_bold = std::find_if(catalog->begin(), catalog->end(),
                                         [](const Json& f) { return f["id"] == "ptserif-bold"; });
    ASSERT_NE(serif_bold, catalog->end());
    EXPECT_EQ((*serif_bold)["family"], "serif");
    EXPECT_EQ((*serif_bold)["bold"], true);
    EXPECT_EQ((*serif_bold)["italic"], false);

    // With neither a set nor a stored reason, the catalogue falls back to the general message.
    h.state().documents.fonts_error = std::nullopt;
    h.state().documents.font_set.reset();
    auto none = h.call("font_catalog");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "набор шрифтов не загружен");
}

TEST(VelkoraCmdScanCorrections, ACoveredWordOfTheTextLayerIsPrintedAndRewritten) {
    // The file is parsed here directly, only to learn the id of the word that the command run
    // below has to name.
    const auto parsed = pdf::load_pdf_document(read_text(kLayerScan), std::nullopt);
    ASSERT_TRUE(parsed);
    const auto layer = pdf::page_words(**parsed, 0);
    ASSERT_TRUE(layer);
    const auto word = std::find_if(layer->begin(), layer->end(),
                                   [](const pdf::PdfWord& w) { return w.text == "мягких"; });
    ASSERT_NE(word, layer->end());
    // The word lies under the page picture and can still be rewritten in its layer; the checks
    // below on both text and picture depend on this.
    ASSERT_TRUE(word->hidden && word->editable);

    TempDir dir;
    const fs::path saved = dir / "saved.pdf";
    // The answers only: a saved scan may be recognised again, and its events come between them.
    const std::vector<Json> answers = run_session(
        dir,
        {open_command(kLayerScan), command("replace_word", replace_args(word->id, "тёплых")), save_as_command(saved)});
    ASSERT_EQ(answers.size(), 3U);
    const Json& replaced_answer = answers[1];
    ASSERT_TRUE(replaced_answer.contains("ok")) << dump_json(replaced_answer);
    const std::string note = replaced_answer["ok"]["note"];
    // The prefix shows that the word was corrected as one of the text layer and not as a
    // recognised word.
    EXPECT_TRUE(note.starts_with("слово слоя: напечатано шрифтом ")) << note;

    EXPECT_EQ(run_tool("qpdf --check " + quoted(saved)).exit_code, 0);
    EXPECT_EQ(reader_complaints(saved, kLayerScan), "");
    const std::string text = run_tool("pdftotext " + quoted(saved) + " -").out;
    EXPECT_NE(text.find("тёплых"), std::string::npos) << text;
    // The old word must be gone from the layer as well as from view, or search and copying would
    // still find it.
    EXPECT_EQ(text.find("мягких"), std::string::npos) << text;
    const std::vector<std::string> before = ocr_lines(kLayerScan), after = ocr_lines(saved);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(after.size(), before.size());
    // The render is read too: the new word has to be visible in the first line, not just present
    // in the hidden text.
    EXPECT_EQ(after[0], replaced(before[0], "мягких", "тёплых"));
}

}  // namespace
