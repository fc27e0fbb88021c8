// The enhancement of a scan turned by 3 degrees through velkora-cmd: the saved picture is one
// grey JPEG at the scan's size, straight by ImageMagick's deskew angle and by a numpy fit of its
// drawn rule; a restore brings the scan back, but not once a save kept the enhanced picture.
// Scans tilted from −15° to 15° come out no more tilted than they went in.

#include <array>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

double deskew_angle(const fs::path& picture) {
    return std::stod(
        run_tool("MAGICK_THREAD_LIMIT=1 convert " + quoted(picture) + " -deskew 40% -format '%[deskew:angle]' info:",
                 false)
            .out);
}

double rule_angle(const fs::path& picture) {
    return std::stod(
        run_tool("/usr/bin/python3 " + quoted(VELKORA_RULE_ANGLE_SCRIPT) + " " + quoted(picture), false).out);
}

// The lines of `pdfimages -list` after its two heading lines.
std::vector<std::string> picture_list(const fs::path& pdf) {
    std::vector<std::string> lines = lines_of(run_tool("pdfimages -list " + quoted(pdf), false).out);
    return {lines.begin() + std::min<std::ptrdiff_t>(2, std::ssize(lines)), lines.end()};
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; in >> field;) out.push_back(field);
    return out;
}

}  // namespace

TEST(Enhancement, ATurnedScanIsSavedStraightAsOneGreyJpeg) {
    ASSERT_GT(std::fabs(deskew_angle(scan("skewed.png"))), 2.5);
    ASSERT_GT(std::fabs(rule_angle(scan("skewed.png"))), 2.5);
    TempDir dir;
    const CmdRun run = run_recognition(
        dir, {open_command(scan("skewed.pdf")), command("enhance_document"), wait_for_jobs(),
              command("restore_original"), command("enhance_document"),
              command("save_as", {{"path", (dir / "p.pdf").string()}}), command("restore_original")});
    ASSERT_EQ(run.answers.size(), 7u) << run.log;
    // The saved file holds the enhanced picture in place of the scan: going back says why it cannot.
    EXPECT_EQ(run.answers[6]["err"], "Исходный вид не вернуть: улучшенные картинки уже сохранены в файле");
    const Json& started = run.answers[1]["ok"]["enhance"];
    EXPECT_EQ(started["running"], true);
    EXPECT_EQ(started["total"], 1);
    EXPECT_EQ(run.answers[3]["ok"]["enhance"]["applied"], false);
    // The stored result applies at once: no second run, no second event.
    EXPECT_EQ(run.answers[4]["ok"]["enhance"]["applied"], true);
    const std::vector<Json> progress = events_named(run, "enhance-progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(dump_json(progress[0]), R"({"generation":1,"page":0,"done":1,"total":1,"finished":true,"error":null})");
    EXPECT_NE(run.log.find("улучшение: стр. 1 готова, 2480×3508, угол "), std::string::npos) << run.log;

    EXPECT_EQ(reader_complaints(dir / "p.pdf", scan("skewed.pdf")), "");
    const std::vector<std::string> pictures = picture_list(dir / "p.pdf");
    ASSERT_EQ(pictures.size(), 1u);
    const std::vector<std::string> picture = fields(pictures[0]);  // page num type width height color comp bpc enc
    ASSERT_GE(picture.size(), 9u);
    EXPECT_EQ(picture[3], "2480");
    EXPECT_EQ(picture[4], "3508");
    EXPECT_EQ(picture[5], "gray");
    EXPECT_EQ(picture[6], "1");
    EXPECT_EQ(picture[8], "jpeg");
    run_tool("pdfimages -j " + quoted(dir / "p.pdf") + " " + quoted(dir / "p"), false);
    EXPECT_LT(std::fabs(deskew_angle(dir / "p-000.jpg")), 0.2);
    EXPECT_LT(std::fabs(rule_angle(dir / "p-000.jpg")), 0.2);
}

TEST(Enhancement, ARestoreBringsTheScanBack) {
    TempDir dir;
    const CmdRun run = run_recognition(
        dir, {open_command(scan("skewed.pdf")), command("enhance_document"), wait_for_jobs(),
              command("restore_original"), command("save_as", {{"path", (dir / "o.pdf").string()}})});
    ASSERT_EQ(run.answers.size(), 5u) << run.log;
    EXPECT_EQ(reader_complaints(dir / "o.pdf", scan("skewed.pdf")), "");
    const std::vector<std::string> pictures = picture_list(dir / "o.pdf");
    ASSERT_EQ(pictures.size(), 1u);
    const std::vector<std::string> picture = fields(pictures[0]);
    ASSERT_GE(picture.size(), 9u);
    // img2pdf's own picture: the PNG's samples, not a JPEG.
    EXPECT_EQ(picture[3], "2480");
    EXPECT_EQ(picture[8], "image");
    EXPECT_GT(std::fabs(rule_angle(scan("skewed.png"))), 2.5);
    run_tool("pdfimages -png " + quoted(dir / "o.pdf") + " " + quoted(dir / "o"), false);
    EXPECT_GT(std::fabs(rule_angle(dir / "o-000.png")), 2.5);
}

// The tilts of the fixture's pages, in page order (TILTS of make_recognition_fixtures.py).
constexpr std::array kTilts{-15.0, -10.0, -7.0, -4.0, -1.5, 0.0, 2.0, 5.0, 6.0, 7.0, 8.0, 10.0, 12.0, 15.0};

// Recognised first, so that the text's own skew is known, then enhanced and saved: by the fit of
// each page's drawn rule no page is more tilted than it was, those within ±5.5° come out straight
// (by ImageMagick's deskew angle too), and those beyond are left as they were, which the log says.
TEST(Enhancement, NoPageComesOutMoreTiltedThanItWent) {
    TempDir dir;
    const CmdRun run = run_recognition(
        dir, {open_command(scan("tilts.pdf")), wait_for_jobs(), command("enhance_document"), wait_for_jobs(),
              command("save_as", {{"path", (dir / "t.pdf").string()}})});
    ASSERT_EQ(run.answers.size(), 5u) << run.log;
    ASSERT_TRUE(run.answers[4].contains("ok")) << run.log;
    EXPECT_EQ(reader_complaints(dir / "t.pdf", scan("tilts.pdf")), "");
    run_tool("pdfimages -png " + quoted(dir / "t.pdf") + " " + quoted(dir / "t"), false);
    for (std::size_t i = 0; i < kTilts.size(); ++i) {
        SCOPED_TRACE(kTilts[i]);
        const fs::path saved = dir / fmt::format("t-{:03}.png", i);
        const double before = std::fabs(rule_angle(scan(fmt::format("tilt-{}.png", kTilts[i]))));
        const double after = std::fabs(rule_angle(saved));
        EXPECT_NEAR(before, std::fabs(kTilts[i]), 0.3);
        EXPECT_LE(after, before + 0.1) << "before " << before;
        if (std::fabs(kTilts[i]) <= 5.5) {
            EXPECT_LT(after, 0.3) << "before " << before;
            EXPECT_LT(std::fabs(deskew_angle(saved)), 0.3);
        }
        const bool withheld = run.log.find(fmt::format("улучшение: стр. {} не выпрямлена", i + 1)) != std::string::npos;
        EXPECT_EQ(withheld, std::fabs(kTilts[i]) > 5.5) << run.log;
    }
}

TEST(Enhancement, ErrorTexts) {
    TempDir dir;
    const CmdRun run = run_recognition(
        dir, {command("enhance_document"), command("restore_original"), open_command(scan("text.pdf")),
              command("enhance_document"), command("restore_original")});
    ASSERT_EQ(run.answers.size(), 5u);
    EXPECT_EQ(run.answers[0]["err"], "Файл не открыт");
    EXPECT_EQ(run.answers[1]["err"], "Файл не открыт");
    EXPECT_EQ(run.answers[3]["err"], "В файле нет страниц-сканов целиком, улучшать нечего");
    EXPECT_EQ(run.answers[4]["ok"]["enhance"]["available"], false);
    EXPECT_TRUE(events_named(run, "enhance-progress").empty());
}
