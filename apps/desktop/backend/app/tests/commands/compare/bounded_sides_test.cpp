// Comparisons through velkora-cmd whose sides take long to read, each against the three-page
// LibreOffice report of the comparison fixtures: pages of inline pictures are read within the
// reading limits under a 2 GB address-space limit, and compare_cancel or compare_close during
// the reading of a long side stops the reading itself, not only the stage shown.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

// The address space velkora-cmd may take; AddressSanitizer reserves terabytes for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::optional<rlim_t> kAddressSpace = std::nullopt;
#else
const std::optional<rlim_t> kAddressSpace = rlim_t{2} << 30;
#endif

// The most velkora-cmd may hold once a cancelled reading of the long report has stopped: its
// engines loaded and a few pages read. Read to its end, the side holds some 800 MB of words.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kStoppedPeakKib = 640L * 1024;
#else
constexpr long kStoppedPeakKib = 300L * 1024;
#endif

const fs::path kReport = fs::path(VELKORA_COMPARE_FIXTURES) / "v1.pdf";

// The file of `kind` made by make_hostile_pages.py in `dir`.
fs::path hostile_file(const TempDir& dir, const std::string& kind) {
    const fs::path file = dir / (kind + ".pdf");
    EXPECT_EQ(run_tool("/usr/bin/python3 " + quoted(VELKORA_HOSTILE_PAGES_SCRIPT) + " " + quoted(file) + " " + kind)
                  .exit_code,
              0);
    return file;
}

Json document_side(const Json& opened) { return {{"kind", "document"}, {"id", opened["ok"]["id"]}}; }

// Opens `side` and the report, and starts comparing them; the comparison's id. The events that
// come before the answer to the start (its first progress among them, on a busy machine) go to
// `events`.
std::uint64_t start_against_report(CmdProcess& cmd, const fs::path& side, std::vector<Json>& events) {
    const Json a = cmd.ask(open_command(side));
    const Json b = cmd.ask(open_command(kReport));
    EXPECT_TRUE(a.contains("ok") && b.contains("ok")) << a << b;
    const Json started = cmd.ask(
        command("compare_start", {{"a", document_side(a)}, {"b", document_side(b)}, {"options", Json::object()}}),
        &events);
    EXPECT_TRUE(started.contains("ok")) << started;
    return started.contains("ok") ? started["ok"]["id"].get<std::uint64_t>() : 0;
}

// The stages of the comparison's progress events among `lines`, in order.
std::vector<std::string> stages(const std::vector<Json>& lines) {
    std::vector<std::string> out;
    for (const Json& line : lines)
        if (line.value("event", "") == "compare-progress") out.push_back(line["payload"]["stage"]["stage"]);
    return out;
}

// Reads up to the comparison's progress event of `stage`, keeping every event in `events`, unless
// `events` holds it already; false when the output ends first.
bool read_to_stage(CmdProcess& cmd, const std::string& stage, std::vector<Json>& events) {
    if (std::ranges::count(stages(events), stage) > 0) return true;
    while (const auto text = cmd.read_line()) {
        auto line = velkora::parse_json(*text);
        if (!line || !line->contains("event")) continue;
        events.push_back(std::move(*line));
        if (stages({events.back()}) == std::vector{stage}) return true;
    }
    return false;
}

}  // namespace

// 100 pages share a stream of 200 000 one-letter text runs between 200 000 inline pictures: the
// pictures count toward the page's operations, so the side is refused once, not read page after
// page (which held 2.9 GB after 15 minutes), and the comparison ends with the report's words.
TEST(CompareBoundedSides, PagesOfInlinePicturesAreRefusedWithinTwoGigabytes) {
    TempDir dir;
    const fs::path file = hostile_file(dir, "inline-images");
    fs::create_directory(dir / "home");
    CmdProcess cmd(dir / "home", {}, kAddressSpace);
    std::vector<Json> events;
    const std::uint64_t id = start_against_report(cmd, file, events);
    EXPECT_EQ(cmd.ask(wait_for_jobs(), &events), Json({{"ok", nullptr}}));
    const Json status = cmd.ask(command("compare_status", {{"id", id}}));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    EXPECT_EQ(stages(events).back(), "done");
    ASSERT_TRUE(status.contains("ok")) << status;
    EXPECT_TRUE(status["ok"]["emptyA"].get<bool>());
    EXPECT_FALSE(status["ok"]["emptyB"].get<bool>());
    const std::string log = read_text(dir / "home" / "err.txt");
    EXPECT_NE(
        log.find(
            "«inline-images.pdf»: не прочитаны страницы 1–100: файл повреждён: на странице слишком много операций"),
        std::string::npos)
        << log;
}

class CancelDuringReading : public ::testing::TestWithParam<std::string> {};

// 3000 pages of ordinary text, each its own stream, take seconds to read and hold some 800 MB of
// words once read. Cancelled or closed as soon as the reading starts, the comparison ends
// cancelled, its job ends, and the process never comes to hold the pages it did not read.
TEST_P(CancelDuringReading, StopsTheReadingItself) {
    const std::string& stop = GetParam();
    TempDir dir;
    const fs::path file = hostile_file(dir, "long-report");
    fs::create_directory(dir / "home");
    CmdProcess cmd(dir / "home");
    std::vector<Json> events;
    const std::uint64_t id = start_against_report(cmd, file, events);
    ASSERT_TRUE(read_to_stage(cmd, "extracting", events));
    EXPECT_EQ(cmd.ask(command(stop, {{"id", id}}), &events), Json({{"ok", nullptr}}));
    // Answered once no job runs.
    EXPECT_EQ(cmd.ask(wait_for_jobs(), &events), Json({{"ok", nullptr}}));
    const long peak_kib = cmd.peak_kib_so_far();
    const Json status = cmd.ask(command("compare_status", {{"id", id}}), &events);
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);

    EXPECT_EQ(stages(events), (std::vector<std::string>{"extracting", "cancelled"}));
    EXPECT_LT(peak_kib, kStoppedPeakKib) << "peak " << peak_kib / 1024 << " MiB";
    if (stop == "compare_cancel") EXPECT_EQ(status["ok"]["stage"], Json({{"stage", "cancelled"}})) << status;
    else EXPECT_EQ(status, Json({{"err", "Такого сравнения нет"}}));
    const std::string log = read_text(dir / "home" / "err.txt");
    EXPECT_NE(log.find(fmt::format("сравнение #{}: Отменено", id)), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(CompareBoundedSides, CancelDuringReading, ::testing::Values("compare_cancel", "compare_close"),
                         [](const ::testing::TestParamInfo<std::string>& stop) { return stop.param; });
