// The enhancement of a scan turned by 3 degrees through velkora-cmd: the saved picture is one
// grey JPEG at the scan's size, straight by ImageMagick's deskew angle and by a numpy fit of its
// drawn rule; a restore brings the scan back.

#include <gtest/gtest.h>

#include "recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

double deskew_angle(const fs::path& picture) {
    // The "info:" output writes no picture and prints only the angle that the deskew found. If the
    // tool prints no number, std::stod throws and the test fails.
    return std::stod(
        run_tool("MAGICK_THREAD_LIMIT=1 convert " + quoted(picture) + " -deskew 40% -format '%[deskew:angle]' info:", false).out);
}

double rule_angle(const fs::path& picture) {
    // A second measurement that does not depend on ImageMagick, so an error in one method cannot
    // alone make a picture count as straight.
    return std::stod(run_tool("/usr/bin/python3 " + quoted(VELKORA_RULE_ANGLE_SCRIPT) + " " + quoted(picture), false).out);
}

// The lines of `pdfimages -list` after its two heading lines.
std::vector<std::string> picture_list(const fs::path& pdf) {
    std::vector<std::string> lines = lines_of(run_tool("pdfimages -list " + quoted(pdf), false).out);
    // The minimum keeps the start inside the list when the tool printed fewer than two lines; the
    // result is then empty.
    return {lines.begin() + std::min<std::ptrdiff_t>(2, std::ssize(lines)), lines.end()};
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // Reading with >> skips runs of spaces, so the padding of the columns yields no empty fields.
    for (std::string field; in >> field;) out.push_back(field);
    return out;
}

}  // namespace

TEST(Enhancement, ATurnedScanIsSavedStraightAsOneGreyJpeg) {
    // The scan has to be clearly turned at the start, otherwise the checks for a straight result
    // would pass without any work being done.
    ASSERT_GT(std::fabs(deskew_angle(scan("skewed.png"))), 2.5);
    ASSERT_GT(std::fabs(rule_angle(scan("skewed.png"))), 2.5);
    TempDir dir;
    // The answers follow the order of the commands: 0 opens, 1 enhances, 2 waits, 3 restores, 4
    // enhances again and 5 saves. The wait lets the job finish, so that the second enhancement
    // finds a stored result.
    const CmdRun run = run_recognition(dir, {open_command(scan("skewed.pdf")), command("enhance_document"), wait_for_jobs(),
                                     command("restore_original"), command("enhance_document"),
                                     command("save_as", {{"path", (dir / "p.pdf").string()}})});
    ASSERT_EQ(run.answers.size(), 6u) << run.log;
    const Json& started = run.answers[1]["ok"]["enhance"];
    EXPECT_EQ(started["running"], true);
    EXPECT_EQ(started["total"], 1);
    EXPECT_EQ(run.answers[3]["ok"]["enhance"]["applied"], false);
    // The stored result applies at once: no second run, no second event.
    EXPECT_EQ(run.answers[4]["ok"]["enhance"]["applied"], true);
    const std::vector<Json> progress = events_named(run, "enhance-progress");
    // Two enhance commands but one event: the second one reused the result and did not process the
    // page again.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(dump_json(progress[0]), R"({"generation":1,"page":0,"done":1,"total":1,"finished":true,"error":null})");
    EXPECT_NE(run.log.find("улучшение: стр. 1 готова, 2480×3508, угол "), std::string::npos) << run.log;

    EXPECT_EQ(reader_complaints(dir / "p.pdf", scan("skewed.pdf")), "");
    const std::vector<std::string> pictures = picture_list(dir / "p.pdf");
    // Exactly one picture means that the enhanced one replaced the scan and was not laid over it.
    ASSERT_EQ(pictures.size(), 1u);
    const std::vector<std::string> picture = fields(pictures[0]);  // page num type width height color comp bpc enc
    ASSERT_GE(picture.size(), 9u);
    EXPECT_EQ(picture[3], "2480");
    EXPECT_EQ(picture[4], "3508");
    EXPECT_EQ(picture[5], "gray");
    EXPECT_EQ(picture[6], "1");
    EXPECT_EQ(picture[8], "jpeg");
    // With -j the JPEG data is written out as stored, so the angles below are measured on the
    // saved picture itself.
    run_tool("pdfimages -j " + quoted(dir / "p.pdf") + " " + quoted(dir / "p"), false);
    // The limit of 0.2 degrees is far below the 2.5 degrees that the source had to exceed above.
    EXPECT_LT(std::fabs(deskew_angle(dir / "p-000.jpg")), 0.2);
    EXPECT_LT(std::fabs(rule_angle(dir / "p-000.jpg")), 0.2);
}

TEST(Enhancement, ARestoreBringsTheScanBack) {
    TempDir dir;
    const CmdRun run = run_recognition(dir, {open_command(scan("skewed.pdf")), command("enhance_document"), wait_for_jobs(),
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
    // The picture in the saved file is still turned, so the restore brought back the scan's own
    // pixels and not merely its format.
    EXPECT_GT(std::fabs(rule_angle(dir / "o-000.png")), 2.5);
}

TEST(Enhancement, ErrorTexts) {
    TempDir dir;
    // The first two commands run before a file is open. The third opens a document without
    // whole-page scans, so the last two meet a different state.
    const CmdRun run = run_recognition(dir, {command("enhance_document"), command("restore_original"),
                                     open_command(scan("text.pdf")), command("enhance_document"),
                                     command("restore_original")});
    ASSERT_EQ(run.answers.size(), 5u);
    EXPECT_EQ(run.answers[0]["err"], "Файл не открыт");
    EXPECT_EQ(run.answers[1]["err"], "Файл не открыт");
    EXPECT_EQ(run.answers[3]["err"], "В файле нет страниц-сканов целиком, улучшать нечего");
    // A restore with nothing to undo is no error once a file is open: it succeeds and reports that
    // no enhancement is available.
    EXPECT_EQ(run.answers[4]["ok"]["enhance"]["available"], false);
    EXPECT_TRUE(events_named(run, "enhance-progress").empty());
}
