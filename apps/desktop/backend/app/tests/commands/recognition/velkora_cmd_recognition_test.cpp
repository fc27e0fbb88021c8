// Background recognition through velkora-cmd, over 300-dpi scans drawn by PIL, checked word by
// word against tesseract's reading of the same pictures.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// The recognised words of page 0 of `file`, once its recognition has ended.
struct Recognised {
    CmdRun run;
    Json words;
};

Recognised recognise_scan(const TempDir& dir, const std::string& file) {
    Recognised out;
    out.run = run_recognition(dir, {open_command(scan(file)), wait_for_jobs(), command("page_text", {{"page", 0}})});
    if (out.run.answers.size() == 3 && out.run.answers[2].contains("ok")) out.words = out.run.answers[2]["ok"];
    return out;
}

struct Point {
    double x = 0, y = 0;
};

// The centre of a tesseract box of the upright sheet in points of the page turned by PIL's
// rotate(turn, expand=True), which turns counter-clockwise.
Point turned_centre(const TesseractWord& word, int turn) {
    const double w = 2480, h = 3508;
    const double x = word.left + word.width / 2, y = word.top + word.height / 2;
    double tx = x, ty = y, page_height = h;
    if (turn == 90) tx = y, ty = w - x, page_height = w;
    else if (turn == 180) tx = w - x, ty = h - y;
    else if (turn == 270) tx = h - y, ty = x, page_height = w;
    return {tx * kPointsPerPixel, (page_height - ty) * kPointsPerPixel};
}

bool same_text(const Json& ours, const TesseractWord& theirs) {
    return nfkc(ours["text"].get<std::string>()) == nfkc(theirs.text);
}

}  // namespace

TEST(Recognition, AScanReadsAsTesseractReadsIt) {
    TempDir dir;
    const Recognised page = recognise_scan(dir, "words.pdf");
    ASSERT_EQ(page.run.exit_code, 0) << page.run.log;
    const std::vector<Json> progress = events_named(page.run, "ocr-progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(dump_json(progress[0]), R"({"generation":1,"page":0,"done":1,"total":1,"finished":true,"error":null})");

    const std::vector<TesseractWord> expected = tesseract_words(scan("words.png"));
    ASSERT_GT(expected.size(), 40u);
    std::size_t matched = 0;
    for (const TesseractWord& word : expected) {
        const Point centre = turned_centre(word, 0);
        const bool found = std::ranges::any_of(page.words, [&](const Json& ours) {
            const double x = ours["x"], y = ours["y"], w = ours["w"], h = ours["h"];
            return ours["ocr"] == true && same_text(ours, word) && centre.x >= x && centre.x <= x + w &&
                   centre.y >= y && centre.y <= y + h;
        });
        if (found) ++matched;
        if (is_number(word.text)) {
            EXPECT_TRUE(found) << "number " << word.text;
        }
    }
    EXPECT_GE(matched * 100, expected.size() * 95) << matched << " of " << expected.size();
    // The runtime sent and kept no usage data: nothing of it in the cache folder (such as its
    // Microsoft/DeveloperTools/.onnxruntime/deviceid).
    std::vector<std::string> cached;
    if (fs::exists(dir / "cache"))
        for (const auto& entry : fs::recursive_directory_iterator(dir / "cache"))
            cached.push_back(entry.path().string());
    EXPECT_EQ(cached, std::vector<std::string>{});
}

TEST(Recognition, ATurnedScanReadsAtItsTurnInThePageFrame) {
    const std::vector<TesseractWord> upright = tesseract_words(scan("words.png"));
    for (const int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        TempDir dir;
        const Recognised page = recognise_scan(dir, "turned-" + std::to_string(turn) + ".pdf");
        EXPECT_NE(
            page.run.log.find("распознавание стр. 1: текст читался при повороте на " + std::to_string(turn) + "°"),
            std::string::npos)
            << page.run.log;
        std::size_t near = 0;
        std::string missed;
        for (const TesseractWord& word : upright) {
            const Point centre = turned_centre(word, turn);
            // Tesseract's turned centre within 2 points of our box.
            if (std::ranges::any_of(page.words, [&](const Json& ours) {
                    const double x = ours["x"], y = ours["y"], w = ours["w"], h = ours["h"];
                    return same_text(ours, word) && centre.x >= x - 2 && centre.x <= x + w + 2 && centre.y >= y - 2 &&
                           centre.y <= y + h + 2;
                }))
                ++near;
            else missed += " " + word.text;
        }
        EXPECT_GE(near * 100, upright.size() * 95) << near << " of " << upright.size() << "; missed:" << missed;
    }
}

TEST(Recognition, ATableKeepsItsNineRulesAndDropsALoneUnderline) {
    TempDir dir;
    const CmdRun run = run_recognition(dir, {open_command(scan("table.pdf")), wait_for_jobs()});
    EXPECT_NE(run.log.find("распознавание: стр. 1 готова, слов "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(", линий 9, наклон "), std::string::npos) << run.log;
}

TEST(Recognition, ADocumentClosedMidRunSendsNoFurtherEvents) {
    TempDir dir;
    // Closed as soon as it opens: its run stops before its page, or drops the page it read.
    const CmdRun run = run_recognition(
        dir, {open_command(scan("words.pdf")), command("close_document", {{"id", 1}}), wait_for_jobs()});
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_TRUE(events_named(run, "ocr-progress").empty()) << run.log;
}

// The default model folder that setup lays out (the package's detector and our own Cyrillic
// recogniser) makes a Russian scan searchable: `search` finds its words, and the saved file's
// invisible text layer gives them to pdftotext, line by line as drawn.
TEST(Recognition, ARussianScanBecomesSearchableAndKeepsItsTextWhenSaved) {
    TempDir dir;
    const fs::path saved = dir / "saved.pdf";
    const CmdRun run = run_recognition(
        dir,
        {open_command(scan("russian.pdf")), wait_for_jobs(), command("search", {{"query", "договора"}}),
         command("search", {{"query", "ПРИЕМКИ"}}), command("save_as", {{"path", saved.string()}})},
        default_models());
    ASSERT_EQ(run.answers.size(), 5u) << run.log;
    const std::vector<Json> progress = events_named(run, "ocr-progress");
    ASSERT_EQ(progress.size(), 1u) << run.log;
    EXPECT_TRUE(progress[0]["error"].is_null()) << dump_json(progress[0]);

    const Json& found = run.answers[2]["ok"];
    ASSERT_EQ(found["hits"].size(), 1u) << dump_json(run.answers[2]);
    EXPECT_EQ(found["hits"][0]["page"], 0);
    EXPECT_EQ(found["hits"][0]["text"], "договора");
    // Case and "ё" are folded as for any text.
    const Json& folded = run.answers[3]["ok"];
    ASSERT_EQ(folded["hits"].size(), 1u) << dump_json(run.answers[3]);
    EXPECT_EQ(folded["hits"][0]["text"], "приёмки");

    ASSERT_TRUE(run.answers[4].contains("ok")) << dump_json(run.answers[4]);
    EXPECT_EQ(reader_complaints(saved, scan("russian.pdf")), "");
    std::vector<std::string> text_lines;
    for (const std::string& line : lines_of(run_tool("pdftotext " + quoted(saved) + " -", false).out))
        if (line.find_first_not_of(" \f") != std::string::npos) text_lines.push_back(line);
    EXPECT_EQ(text_lines, lines_of(read_text(scan("russian.txt"))));
}

// The saved text layer of a Russian scan, level and turned by 2.2°, as other programs read it:
// pdftotext in its reading order, in content order and with word boxes finds the recognised
// words whole, each box within 2 points of the recognised one along the line, and across it
// within 2 points and half the rise of a line of the tilted sheet, which the layer sets level.
TEST(Recognition, TheSavedTextLayerGivesOtherProgramsTheRecognisedWordsWhole) {
    constexpr double kPageHeight = 3508 * kPointsPerPixel;
    for (const auto& [name, degrees] : {std::pair<std::string, double>{"russian", 0.0}, {"russian-tilted", 2.2}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path saved = dir / "saved.pdf";
        const CmdRun run = run_recognition(
            dir,
            {open_command(scan(name + ".pdf")), wait_for_jobs(), command("page_text", {{"page", 0}}),
             command("save_as", {{"path", saved.string()}})},
            default_models());
        ASSERT_EQ(run.answers.size(), 4u) << run.log;
        ASSERT_TRUE(run.answers[3].contains("ok")) << dump_json(run.answers[3]);
        EXPECT_EQ(reader_complaints(saved, scan(name + ".pdf")), "");
        const Json& recognised = run.answers[2]["ok"];
        ASSERT_GE(recognised.size(), 15u) << dump_json(run.answers[2]);
        const auto share = [&](std::size_t found) {
            return static_cast<double>(found) / static_cast<double>(recognised.size());
        };

        for (const std::string mode : {"", "-raw"}) {
            std::multiset<std::string> read;
            std::istringstream text(run_tool("pdftotext " + mode + " " + quoted(saved) + " -", false).out);
            for (std::string word; text >> word;) read.insert(word);
            std::size_t whole = 0;
            for (const Json& word : recognised)
                if (const auto at = read.find(word["text"].get<std::string>()); at != read.end()) {
                    read.erase(at);
                    ++whole;
                }
            EXPECT_GE(share(whole), 0.98) << "pdftotext " << mode;
        }
        std::vector<LayoutWord> boxed = layout_words(saved, "-bbox");
        // The widest line is at most as wide as all the words together.
        double left = std::numeric_limits<double>::max(), right = 0;
        for (const Json& word : recognised) {
            left = std::min(left, word["x"].get<double>());
            right = std::max(right, word["x"].get<double>() + word["w"].get<double>());
        }
        const double across = 2 + (right - left) / 2 * std::tan(degrees * std::numbers::pi / 180);
        std::size_t placed = 0;
        for (const Json& word : recognised) {
            const double x0 = word["x"], x1 = x0 + word["w"].get<double>();
            const double y1 = kPageHeight - word["y"].get<double>(), y0 = y1 - word["h"].get<double>();
            const auto at = std::ranges::find_if(boxed, [&](const LayoutWord& b) {
                return b.text == word["text"].get<std::string>() && b.x0 >= x0 - 2 && b.x1 <= x1 + 2 &&
                       b.y0 >= y0 - across && b.y1 <= y1 + across;
            });
            if (at == boxed.end()) continue;
            boxed.erase(at);
            ++placed;
        }
        EXPECT_GE(share(placed), 0.98) << "pdftotext -bbox";
    }
}

// Two documents recognised at once beside an enhancement run (the test the thread sanitizer
// build runs for its races): every run ends with its own events.
TEST(Recognition, TwoDocumentsAndAnEnhancementRunSideBySide) {
    TempDir dir;
    const CmdRun run = run_recognition(dir, {open_command(scan("words.pdf")), open_command(scan("skewed.pdf")),
                                             command("enhance_document"), wait_for_jobs()});
    EXPECT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), 4u) << run.log;
    std::set<std::uint64_t> generations;
    for (const Json& event : events_named(run, "ocr-progress")) {
        EXPECT_EQ(event["finished"], true);
        EXPECT_TRUE(event["error"].is_null());
        generations.insert(event["generation"].get<std::uint64_t>());
    }
    EXPECT_EQ(generations, (std::set<std::uint64_t>{1, 2}));
    const std::vector<Json> enhanced = events_named(run, "enhance-progress");
    ASSERT_EQ(enhanced.size(), 1u);
    EXPECT_EQ(enhanced[0]["generation"], 2);
}
