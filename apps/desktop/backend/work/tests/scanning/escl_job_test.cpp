// eSCL scan jobs against the loopback scanner: what is asked of it, what is saved, and how a
// job ends when the scanner misbehaves.

#include "velkora-work/scanning/escl_job.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "velkora-image/png_encoder.hpp"
#include "velkora-work/scanning/scan_folder.hpp"
#include "velkora-work/scanning/scan_run.hpp"

#include "app_base_fixture.hpp"
#include "fake_escl_server.hpp"

using namespace velkora;
using namespace velkora::scanning;
using namespace velkora::test_support;

namespace {

// Short time-outs, so that stalls and busy answers are quick to test.
const ScanTimeouts kQuick{std::chrono::milliseconds(2000), std::chrono::milliseconds(1000),
                          std::chrono::milliseconds(1), std::chrono::milliseconds(10'000),
                          std::chrono::milliseconds(10'000)};

// The page is encoded on the first call and kept in a function-local static, so the tests pay for
// the A4 encoding once and can compare the size of a saved file with page_jpeg().size().
const std::string& page_jpeg() {
    static const std::string jpeg = a4_page_jpeg();
    return jpeg;
}

// With both flags off the page is neither stalled nor cut: the fake sends the whole body.
FakePage page() { return FakePage{200, page_jpeg(), false, false}; }
// For a status other than 200 the fake sends the status alone, so the body is left empty.
FakePage answer(int status) { return FakePage{status, "", false, false}; }

// Points TMPDIR at a fresh directory for the length of a test. root must stay declared before
// tmpdir, because the initialiser of tmpdir reads root.path() and members are initialised in order
// of declaration. entries() counts direct children only, so a scan folder is one entry however
// many pages it holds, and 0 means that a failed scan removed its folder.
struct Temporary {
    TempDir root;
    ScopedEnv tmpdir{"TMPDIR", root.path().string()};
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()));
    }
};

// The resolution is fixed at 300 dpi, and the pixel sizes in the tests depend on it: A4 is 210 ×
// 297 mm, and 210 / 25.4 × 300 gives 2480.
ScanParams params(const FakeEsclServer& server, std::string source, std::string mode = "RGB24") {
    return ScanParams{"escl:" + server.base(), std::move(source), std::move(mode), 300};
}

// Runs the whole task with the short time-outs and an empty stop token, which can never ask for a
// stop. Without dir the task makes a folder of its own and names it in the result; with dir the
// pages go on in that folder.
std::expected<ScanRunResult, AppError> scan(const FakeEsclServer& server, const std::string& source,
                                            std::optional<std::string> dir = std::nullopt) {
    return scan_run_task(params(server, source), dir, {}, kQuick);
}

}  // namespace

// The script holds two pages although a platen has one. A job that asked again would get the
// second, so one page and one NextDocument request show that it stopped by itself.
TEST(EsclJob, APlatenJobAsksOnePageAndClosesTheJob) {
    Temporary temporary;
    FakeEsclServer server(fake_scanner({page(), page()}));
    auto result = scan(server, "platen");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->pages.size(), 1u);
    EXPECT_EQ(fs::path(result->pages[0].path).filename(), "page-001.jpg");
    EXPECT_EQ(fs::path(result->pages[0].path).parent_path(), fs::path(result->dir));
    EXPECT_TRUE(result->pages[0].thumb.starts_with("data:image/png;base64,"));
    EXPECT_EQ(server.count("GET", "/NextDocument"), 1u);
    // The platen job stops without having been told that there are no more pages, so it has to
    // delete the job at the scanner. A feeder job that ran into 404 sends no DELETE.
    EXPECT_EQ(server.count("DELETE", "/eSCL/ScanJobs/1"), 1u);
    // The status document is read for the feeder's state, which does not matter to a scan from the
    // glass.
    EXPECT_EQ(server.count("GET", "/ScannerStatus"), 0u);
    // requests() returns a copy. It must be held in one variable, as begin() and end() of two
    // separate calls would belong to different vectors.
    const auto requests = server.requests();
    const auto job = std::find_if(requests.begin(), requests.end(),
                                  [](const SeenRequest& r) { return r.method == "POST"; });
    ASSERT_NE(job, requests.end());
    EXPECT_EQ(job->content_type, "text/xml");
    EXPECT_EQ(std::count(job->body.begin(), job->body.end(), '\n'), 11);
    // The capabilities say 2550 × 4200: the region is A4.
    EXPECT_NE(job->body.find("<pwg:Width>2480</pwg:Width><pwg:Height>3508</pwg:Height>"), std::string::npos);
    // The saved file is as long as the body that was sent, which a re-encoded page would hardly
    // be.
    EXPECT_EQ(read_text(result->pages[0].path).size(), page_jpeg().size());
    EXPECT_EQ(scan_run_json(*result)["pages"][0].size(), 2u);
}

// The script is used up in order: two pages, a 503 that makes the job ask again, the third page,
// then the 404 that ends it. The page after the 404 is a trap: a job that read on would answer
// four pages instead of three.
TEST(EsclJob, AFeederJobWaitsWhileBusyAndEndsWhenTheScannerHasNoMorePages) {
    Temporary temporary;
    FakeEsclServer server(fake_scanner({page(), page(), answer(503), page(), answer(404), page()}));
    auto result = scan(server, "feeder");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->pages.size(), 3u);
    EXPECT_EQ(fs::path(result->pages[2].path).filename(), "page-003.jpg");
    EXPECT_EQ(server.count("GET", "/ScannerStatus"), 1u);
    EXPECT_EQ(server.count("DELETE", "/eSCL/ScanJobs/1"), 0u);
    // A later feeder scan into the same folder numbers on.
    FakeEsclServer more(fake_scanner({page()}));
    // The second server starts its own script from the beginning, so page-004 can only come from
    // what already lies in the folder that is passed in.
    auto next = scan(more, "feeder", result->dir);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(fs::path(next->pages[0].path).filename(), "page-004.jpg");
}

// The script has 61 busy answers because the first request is followed by sixty repeats; the 61st
// 503 is final. The job fails as a whole when it has no page yet, but succeeds with an error
// beside the pages when it has some.
TEST(EsclJob, BusyAnswersBeforeTheFirstPageEndTheJobAfterSixtyWaits) {
    Temporary temporary;
    FakeEsclServer always_busy(fake_scanner(std::vector<FakePage>(61, answer(503))));
    EXPECT_EQ(scan(always_busy, "feeder").error(), "Сканер ответил 503 вместо страницы");
    // A 62nd request would find the script empty and get 404, so the count also shows that the job
    // gave up on the last 503.
    EXPECT_EQ(always_busy.count("GET", "/NextDocument"), 61u);
    EXPECT_EQ(always_busy.count("DELETE", "/eSCL/ScanJobs/1"), 1u);
    EXPECT_EQ(temporary.entries(), 0u);
    std::vector<FakePage> pages = {page(), page()};
    pages.insert(pages.end(), 61, answer(503));
    FakeEsclServer busy_later(fake_scanner(pages));
    auto kept = scan(busy_later, "feeder");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->pages.size(), 2u);
    EXPECT_EQ(kept->error, "Сканер ответил 503 вместо следующей страницы");
}

// One fault has two outcomes, depending on what was saved before it. A cut page announces its full
// length, but the connection ends after half of the body.
TEST(EsclJob, AScannerThatGoesAwayKeepsTheFeedersPagesAndFailsThePlaten) {
    Temporary temporary;
    FakePage cut = page();
    cut.cut = true;
    FakeEsclServer feeder(fake_scanner({page(), page(), cut}));
    auto kept = scan(feeder, "feeder");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->pages.size(), 2u);
    ASSERT_TRUE(kept->error);
    EXPECT_TRUE(kept->error->starts_with("Страница не получена: ")) << *kept->error;
    // The page that broke off is the third one; its partly written file must not remain beside the
    // two whole ones.
    for (const auto& entry : fs::directory_iterator(kept->dir)) EXPECT_NE(entry.path().extension(), ".part");

    // With the same cut on the only page there is nothing to keep, so the call itself fails, its
    // folder goes, and the job is still deleted at the scanner.
    FakeEsclServer platen(fake_scanner({cut}));
    auto failed = scan(platen, "platen");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with("Страница не получена: ")) << failed.error();
    EXPECT_EQ(platen.count("DELETE", "/eSCL/ScanJobs/1"), 1u);
    EXPECT_EQ(temporary.entries(), 1u);  // the feeder's folder only

    // A stalled page is accepted but never answered while the test runs. The 1 с in the text is
    // the 1000 ms of kQuick.
    FakePage stall;
    stall.stall = true;
    FakeEsclServer silent(fake_scanner({stall}));
    EXPECT_EQ(scan(silent, "platen").error(), "Страница не получена: нет ответа за 1 с");
    EXPECT_EQ(temporary.entries(), 1u);
}

// Each case scripts the answer to the POST. 503 and 409 share the busy text, while another refusal
// names its status. A 201 is not enough by itself: the job needs a Location, and one with a space
// in it is treated like a missing one.
TEST(EsclJob, TheJobRequestsAnswersBecomeTheirTexts) {
    Temporary temporary;
    const std::vector<std::tuple<int, std::optional<std::string>, std::string>> cases = {
        {503, std::nullopt, "Сканер занят: подождите и повторите"},
        {409, std::nullopt, "Сканер занят: подождите и повторите"},
        {400, std::nullopt, "Сканер не принял задание: ответ 400"},
        {201, std::nullopt, "Сканер не вернул адрес задания"},
        {201, std::string("/eSCL/ScanJobs/1 2"), "Сканер не вернул адрес задания"},
    };
    for (const auto& [status, location, text] : cases) {
        FakeScanner scanner = fake_scanner({page()});
        scanner.job_status = status;
        scanner.location = location;
        FakeEsclServer server(scanner);
        EXPECT_EQ(scan(server, "platen").error(), text) << status;
    }
    EXPECT_EQ(temporary.entries(), 0u);
}

TEST(EsclJob, TheFeedersStateAndTheSourcesAreCheckedBeforeTheJob) {
    Temporary temporary;
    // Both states must stop the scan before the POST; otherwise the scanner would start a job that
    // cannot deliver. The page in the script is there so that a job sent by mistake would succeed
    // and be noticed.
    for (const auto& [state, text] : {std::pair{"ScannerAdfEmpty", "Положите листы в автоподатчик"},
                                      std::pair{"ScannerAdfJam", "В автоподатчике застряла бумага"}}) {
        FakeScanner scanner = fake_scanner({page()});
        scanner.status = fake_status(state);
        FakeEsclServer server(scanner);
        EXPECT_EQ(scan(server, "feeder").error(), text);
        EXPECT_EQ(server.count("POST", "/ScanJobs"), 0u);
    }
    // A status that cannot be parsed is no reason to refuse: the scan goes on as if paper were
    // loaded.
    FakeScanner unreadable = fake_scanner({page()});
    unreadable.status = "<html>";
    FakeEsclServer loaded(unreadable);
    EXPECT_TRUE(scan(loaded, "feeder"));
    // The fake's capabilities offer a platen and a one-sided feeder, so duplex is missing from its
    // inputs.
    FakeEsclServer no_duplex(fake_scanner({page()}));
    EXPECT_EQ(scan(no_duplex, "duplex").error(), "Сканер не умеет такой источник");
    // An id needs the escl prefix together with an address: "escl" alone has no address, and
    // "usb:x" has another prefix.
    EXPECT_EQ(scan_run_task(ScanParams{"escl", "platen", "RGB24", 300}, std::nullopt, {}, kQuick).error(),
              "Неизвестный сканер");
    EXPECT_EQ(scan_run_task(ScanParams{"usb:x", "platen", "RGB24", 300}, std::nullopt, {}, kQuick).error(),
              "Неизвестный сканер");
    EXPECT_EQ(scan(loaded, "platen", (temporary.root / "elsewhere").string()).error(),
              "Неверная папка скана: " + (temporary.root / "elsewhere").string());
}

TEST(EsclJob, PagesDeliveredAsPdfGetNoPreviewAndPngsKeepTheirBytes) {
    Temporary temporary;
    // The fake labels every page image/jpeg, so the .pdf ending cannot come from the Content-Type
    // of the answer.
    FakeScanner scanner = fake_scanner({FakePage{200, "%PDF-1.4\n%%EOF\n", false, false}});
    scanner.capabilities = fake_capabilities("PDF only", "", "application/pdf");
    FakeEsclServer server(scanner);
    auto result = scan(server, "platen");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(fs::path(result->pages[0].path).filename(), "page-001.pdf");
    EXPECT_EQ(result->pages[0].thumb, "");
    // Index 1 is the POST: the capabilities are read first, and a platen scan does not ask for the
    // status in between.
    EXPECT_NE(server.requests()[1].body.find("<scan:DocumentFormatExt>application/pdf</scan:DocumentFormatExt>"),
              std::string::npos);

    // The transfer succeeds here, and the failure comes from reading the picture. As it was the
    // only page, its folder is removed and the one entry left is that of the PDF scan.
    FakeEsclServer broken(fake_scanner({FakePage{200, "not a picture", false, false}}));
    auto unreadable = scan(broken, "platen");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().text().starts_with("Скан не читается: ")) << unreadable.error();
    EXPECT_EQ(temporary.entries(), 1u);
}

TEST(EsclJob, ASheetCutShortAfterWholeOnesIsRemovedAndTheWholeOnesAreAnsweredWithTheFailure) {
    Temporary temporary;
    // A feeder that jams on the third sheet sends half of its PNG as a whole answer.
    std::vector<std::uint8_t> grey(std::size_t{600} * 800 * 3, 240);
    const std::vector<std::uint8_t> png =
        image::encode_png(grey, 600, 800, image::PngChannels::Rgb, image::PngRowFilter::Sub).value();
    // The length sent with this answer matches the half that is sent, so the transfer has nothing
    // to complain about. The damage shows only when the picture is read.
    const FakePage jammed{200, std::string(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
                          false, false};
    FakeEsclServer server(fake_scanner({page(), page(), jammed}));
    auto result = scan(server, "feeder");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->pages.size(), 2u);
    ASSERT_TRUE(result->error);
    EXPECT_TRUE(result->error->starts_with("Скан не читается: ")) << *result->error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(result->dir)) names.push_back(entry.path().filename().string());
    // directory_iterator gives the names in no particular order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"page-001.jpg", "page-002.jpg"}));  // no page-003.png
    for (const ScannedPage& kept : result->pages) EXPECT_EQ(read_text(kept.path).size(), page_jpeg().size());
    const Json json = scan_run_json(*result);
    EXPECT_EQ(json["error"], *result->error);
    EXPECT_EQ(json["pages"].size(), 2u);

    // A scan that ends normally answers no failure.
    FakeEsclServer whole(fake_scanner({page()}));
    auto fine = scan(whole, "platen");
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_TRUE(scan_run_json(*fine)["error"].is_null());
}

TEST(EsclJob, AStopEndsAStalledJobAtOnceAndLeavesNoFiles) {
    Temporary temporary;
    FakePage stall;
    stall.stall = true;
    FakeEsclServer server(fake_scanner({stall}));
    std::stop_source stop;
    // The stop waits until the fake has recorded the page request, so it hits a job that is really
    // waiting for a page and not one that has yet to begin.
    std::thread stopper([&] {
        server.wait_for("GET", "/NextDocument", std::chrono::seconds(30));
        stop.request_stop();
    });
    ScanTimeouts slow = kQuick;
    // With three minutes for a page, the time-out cannot be what ends the job; only the stop can.
    slow.page = std::chrono::minutes(3);
    auto result = scan_run_task(params(server, "platen"), std::nullopt, stop.get_token(), slow);
    // The thread uses server and stop by reference and must end before they are destroyed; a
    // std::thread destroyed while still joinable would also terminate the program.
    stopper.join();
    EXPECT_EQ(result.error(), "Отменено");
    EXPECT_EQ(temporary.entries(), 0u);
}

TEST(EsclJob, OneCallSavesAtMostFiveHundredPages) {
    Temporary temporary;
    // Tiny JPEG heads are enough: the job saves bytes, the previews come later.
    const std::string head("\xFF\xD8\xFF\xD9", 4);
    // One page more than the limit is scripted, so it is the limit that ends the job and not a
    // 404.
    FakeEsclServer server(fake_scanner(std::vector<FakePage>(kMaxPagesPerCall + 1, FakePage{200, head, false, false})));
    ScanOutput output(create_scan_folder().value(), true);
    // The job is run directly instead of through scan_run_task, which would try to read these
    // heads as pictures and fail.
    ASSERT_TRUE(run_escl_job(output, server.base(), params(server, "feeder"), {}, kQuick));
    ASSERT_EQ(output.pages().size(), kMaxPagesPerCall);
    EXPECT_EQ(output.pages().back().filename(), "page-500.jpg");
    EXPECT_EQ(server.count("GET", "/NextDocument"), kMaxPagesPerCall);
}

TEST(PagePreview, FitsIntoTheBoxKeepingTheProportions) {
    // The box is 160 × 320. For 2480 × 3508 the width decides: 3508 × 160 / 2480 is 226.3, so 226.
    // A smaller picture is enlarged, as 100 × 50 becomes 160 × 80. For extreme shapes the short
    // side would round to 0 (1 × 320 / 10000) and is held at 1.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
        {2480, 3508, 160, 226}, {100, 50, 160, 80}, {160, 320, 160, 320}, {1, 10000, 1, 320}, {10000, 1, 160, 1},
    };
    for (const auto& [width, height, fit_width, fit_height] : cases) {
        const PreviewSize size = preview_size(width, height);
        EXPECT_EQ(size.width, fit_width) << width << " × " << height;
        EXPECT_EQ(size.height, fit_height) << width << " × " << height;
    }
}
