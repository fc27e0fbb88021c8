/*
 * Exercises the self-test commands through a harness, with and without the mode that
 * "--samoproverka" and a folder switch on. In that mode the folder is the meeting place: settings
 * are read from it, snapshot requests and their pictures are exchanged in it, and the final report
 * is written to it. The snapshot tests run in real time and take several seconds each.
 */
#include "velkora-app/commands/selftest.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;
using Clock = std::chrono::steady_clock;

namespace {

// A harness started with "--samoproverka <folder>".
struct SelftestRun {
    // Must stay above the harness: members are initialised in declaration order, and the harness
    // takes this folder's path as an argument.
    TempDir folder;
    Harness h{{"velkora", "--samoproverka", folder.path().string()}};
};

}  // namespace

TEST(Selftest, EnvironmentOutsideSelftestMode) {
    Harness h;
    // The whole object is compared as text, so the order of the keys is checked too. An engine
    // that is missing shows its error text in its field.
    const Json env = h.call("selftest_env").value();
    EXPECT_EQ(dump_json(env), R"({"version":"0.9.2","os":"linux","arch":"x86_64","pdfium":"нет pdfium",)"
                              R"("ocr":"нет моделей","layout":false,"fonts":"нет шрифтов","config":null})");
}

TEST(Selftest, EnvironmentCarriesTheSettingsFile) {
    SelftestRun run;
    // The leading three bytes are a UTF-8 byte order mark, which the reader must skip. The same
    // harness sees each later rewrite, so the file is read anew at each call.
    write_text(run.folder / "nastrojki.json", "\xEF\xBB\xBF[1, {\"print\": true, \"a\": 2}]");
    EXPECT_EQ(dump_json(run.h.call("selftest_env").value()["config"]), R"([1,{"print":true,"a":2}])");
    write_text(run.folder / "nastrojki.json", "{\"print\": tru}");
    EXPECT_EQ(run.h.call("selftest_env").value()["config"], Json(nullptr));
    // C3 opens a two-byte sequence, but 28 cannot continue it. Invalid UTF-8, like the broken
    // literal above, gives a null config and not a failed command.
    write_text(run.folder / "nastrojki.json", "\"\xC3\x28\"");
    EXPECT_EQ(run.h.call("selftest_env").value()["config"], Json(nullptr));
}

TEST(Selftest, ResidentMemoryFromTheStatusFile) {
    struct Case {
        std::string_view status;
        std::optional<std::uint64_t> mib;
    };
    // Kilobytes are divided by 1024 and rounded down: 204800 gives 200, 1023 gives 0. The first
    // VmRSS line wins, a plus sign is accepted, and a missing or negative number gives no value.
    const Case cases[] = {
        {"Name:\tx\nVmRSS:\t  204800 kB\n", 200},
        {"VmRSS:\t1023 kB\r\n", 0},
        {"VmRSS:\t+2048 kB", 2},
        {"VmHWM: 9999 kB\nVmRSS: 5120 kB\nVmRSS: 1 kB\n", 5},
        {"VmRSS: kB\n", std::nullopt},
        {"VmRSS: -5 kB\n", std::nullopt},
        {"VmSize: 100 kB\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rss_mib_from_status(c.status), c.mib) << c.status;
    Harness h;
    EXPECT_TRUE(h.call("selftest_rss").value().is_number_unsigned());
}

// Letters of any script stay, while spaces, dots, slashes and underscores go, as does "²", which
// does not count as a digit. The result may be empty.
TEST(Selftest, SnapshotNamesKeepLettersDigitsAndHyphens) {
    EXPECT_EQ(clean_snapshot_name("Два слова /1"), "Дваслова1");
    EXPECT_EQ(clean_snapshot_name("./../"), "");
    EXPECT_EQ(clean_snapshot_name("step_2.open-file x²"), "step2open-filex²");
}

TEST(Selftest, SnapshotOutsideSelftestModeIsFalse) {
    Harness h;
    EXPECT_EQ(h.call("selftest_snapshot", Json{{"name", "a"}}).value(), Json(false));
}

TEST(Selftest, SnapshotAnsweredByTheOutsideTool) {
    SelftestRun run;
    // Plays the outside tool: the picture appears under the cleaned name three seconds after the
    // thread starts.
    std::thread tool([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        write_text(run.folder / "Шаг1.png", "png");
    });
    const auto start = Clock::now();
    const auto answer = run.h.call("selftest_snapshot", Json{{"name", "Шаг 1"}});
    const auto waited = Clock::now() - start;
    tool.join();
    EXPECT_EQ(answer.value(), Json(true));
    EXPECT_TRUE(fs::exists(run.folder / "Шаг1.req"));
    // The thread may start its sleep a little before the clock is read, hence 2900 ms and not
    // 3000. The upper bound lies below the ten-second limit, so the answer came from the picture
    // and not from giving up.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(9));
}

TEST(Selftest, SnapshotGivesUpAfterTenSeconds) {
    SelftestRun run;
    const auto start = Clock::now();
    // This name cleans to an empty one, so the request becomes ".req" inside the folder instead of
    // a path that climbs out of it.
    EXPECT_EQ(run.h.call("selftest_snapshot", Json{{"name", "../.."}}).value(), Json(false));
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(fs::exists(run.folder / ".req"));
}

TEST(Selftest, FileSize) {
    Harness h;
    TempDir dir;
    write_text(dir / "a.pdf", "%PDF-");
    EXPECT_EQ(h.call("selftest_file_size", Json{{"path", (dir / "a.pdf").string()}}).value(), Json(5));
    // A missing file counts as size 0, not as an error.
    EXPECT_EQ(h.call("selftest_file_size", Json{{"path", (dir / "none").string()}}).value(), Json(0));
}

TEST(Selftest, PrintToFile) {
    Harness h;
    TempDir dir;
    const Json args{{"path", (dir / "out.pdf").string()}};
    EXPECT_EQ(h.call("selftest_print_file", args).error(), "Файл не открыт");
    // Puts a three-page document straight into the state, without opening a file, to get past the
    // check for an open document.
    h.state().documents.open_documents.lock()->documents.push_back(session_of(make_document(1, "/a.pdf", 3)));
    // The harness has no PDFium: the first page stops the printing.
    EXPECT_EQ(h.call("selftest_print_file", args).error(), "Движок отрисовки не загружен");
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    // The line with the page count is logged even though the printing then fails.
    EXPECT_EQ(h.log_lines().back(), "00:00:00 самопроверка: печать в файл, страниц 3");
}

TEST(Selftest, FinishWritesTheReportAndEndsWithItsCode) {
    for (bool ok : {false, true}) {
        SelftestRun run;
        // The report's own "ok" stays false in both runs: the log line and exit code follow the
        // separate argument, and the text is written unchanged, line break included.
        const std::string report = "{\"ok\": false,\n \"steps\": [\"открыть\"]}";
        EXPECT_EQ(run.h.call("selftest_finish", Json{{"report", report}, {"ok", ok}}).value(), Json(nullptr));
        EXPECT_EQ(read_text(run.folder / "samoproverka.json"), report);
        EXPECT_EQ(run.h.log_lines().back(),
                  ok ? "00:00:00 самопроверка: всё прошло" : "00:00:00 самопроверка: есть сбои");
        EXPECT_EQ(run.h.shell.exit_code(), ok ? 0 : 1);
    }
}

TEST(Selftest, FinishFailures) {
    Harness h;
    EXPECT_EQ(h.call("selftest_finish", Json{{"report", "{}"}, {"ok", true}}).error(), "не самопроверка");
    Harness missing({"velkora", "--samoproverka", "/nonexistent/velkora-probe"});
    EXPECT_EQ(missing.call("selftest_finish", Json{{"report", "{}"}, {"ok", true}}).error(),
              "No such file or directory");
    // A report that cannot be written leaves the exit code unset, so the failure reaches the
    // caller without ending the application.
    EXPECT_EQ(missing.shell.exit_code(), std::nullopt);
}
