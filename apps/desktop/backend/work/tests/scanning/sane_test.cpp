// SANE through scanimage: its listing and options read into scanner records, and scans with
// SANE's test backend under a SANE configuration of the test's own.

#include "velkora-work/scanning/sane.hpp"

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"

#include "app_base_fixture.hpp"

using namespace velkora;
using namespace velkora::scanning;
using namespace velkora::test_support;

TEST(SaneRecords, ComeFromTheListingAndTheOptions) {
    // Fields are separated by bars because device names contain colons themselves. Of the four
    // devices, the airscan and escl rows are left out, as is the blank line, so two records
    // remain.
    const auto listed = parse_sane_listing(
        "test:0|Noname|frontend-tester\nairscan:e0:Fake|Fake|X\nescl:http://h|a|b\n\n"
        "plustek:libusb:001:004||\n");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "test:0");
    // The label joins the second and third fields with a blank; when both are empty, as in the
    // plustek row, the device name takes its place.
    EXPECT_EQ(listed[0].label, "Noname frontend-tester");
    EXPECT_EQ(listed[1].label, "plustek:libusb:001:004");

    // Choices are separated by bars, with the current value in brackets. The description lines
    // also name modes and sources, and must not be read as options: "lineart" occurs in one, yet
    // no such mode may appear in the record.
    const std::string options = R"(
All options specific to device `test:0':
  Scan Mode:
    --mode Gray|Color [Gray]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 1..1200dpi (in steps of 1) [0.000762939]
        Sets the resolution of the scanned image.
    --source Flatbed|Automatic Document Feeder [Flatbed]
        If Automatic Document Feeder is selected, the feeder will be 'empty'
)";
    // Ids keep scanimage's own spelling, since they go back to it as option values, while labels
    // are for display. Each source repeats the same modes and resolutions. The range 1..1200
    // becomes the fixed choices 150, 200, 300 and 600, and the odd current value has no influence.
    const Json device = scan_device_json(sane_device_from_options(listed[0], options));
    EXPECT_EQ(dump_json(device),
              R"({"id":"sane:test:0","name":"Noname frontend-tester","via":"SANE","sources":[)"
              R"({"id":"Flatbed","label":"Стекло","feeder":false,"modes":[{"id":"Gray","label":"Оттенки серого"},)"
              R"({"id":"Color","label":"Цветной"}],"resolutions":[150,200,300,600]},)"
              R"({"id":"Automatic Document Feeder","label":"Автоподатчик","feeder":true,"modes":[{"id":"Gray",)"
              R"("label":"Оттенки серого"},{"id":"Color","label":"Цветной"}],"resolutions":[150,200,300,600]}]})");

    // Without a `--source` option there is still one source, with an empty id, so that modes and
    // resolutions have a place. Resolutions given as a list are all kept, including 75, and sorted
    // upwards.
    const ScanDevice listed_resolutions = sane_device_from_options(
        listed[1], "    --resolution 600|75|150|300dpi [75]\n    --mode Lineart|Gray\n");
    ASSERT_EQ(listed_resolutions.sources.size(), 1u);
    EXPECT_EQ(listed_resolutions.sources[0].id, "");
    EXPECT_EQ(listed_resolutions.sources[0].resolutions, (std::vector<std::uint32_t>{75, 150, 300, 600}));
    EXPECT_EQ(listed_resolutions.sources[0].modes[0].label, "Чёрно-белый");
    // Of the choices 150, 200, 300 and 600, only 200 and 300 lie within 200..400; the lower bound
    // itself counts as inside.
    EXPECT_EQ(sane_device_from_options(listed[1], "    --resolution 200..400dpi [300]\n").sources[0].resolutions,
              (std::vector<std::uint32_t>{200, 300}));
}

TEST(SaneRecords, ErrorsAreTheFirstLineScanimageWrote) {
    // Blank lines are skipped, and the blanks and carriage return around the text are trimmed.
    EXPECT_EQ(scanner_reply_error("\n  \r\n  scanimage: sane_read: Document feeder jammed  \r\nmore\n"),
              "Сканер: scanimage: sane_read: Document feeder jammed");
    // Output of nothing but white space gives a fixed message instead of an empty one.
    EXPECT_EQ(scanner_reply_error(" \n\t"), "Сканер не вернул изображение");
    // A batch run prints its progress before the error, so a line starting with "scanimage:" is
    // preferred to the lines above it. Without such a line, the first one with text is taken, as
    // the next check shows.
    EXPECT_EQ(scanner_reply_error("Scanning infinity pages, incrementing by 1, numbering from 1\nScanning page 1\n"
                                  "scanimage: sane_read: Document feeder jammed\nBatch terminated, 1 page scanned\n"),
              "Сканер: scanimage: sane_read: Document feeder jammed");
    EXPECT_EQ(scanner_reply_error("[backend] no device\nlater\n"), "Сканер: [backend] no device");
    // Upper and lower case count the same. The empty source, which a device without a `--source`
    // option gets, is a single scan.
    for (const char* batch : {"ADF Front", "adf", "Automatic Document Feeder", "ADF Duplex"})
        EXPECT_TRUE(is_batch_source(batch));
    for (const char* single : {"Flatbed", ""}) EXPECT_FALSE(is_batch_source(single));
}

namespace {

// SANE with only its test backend, and the scan folders in a temporary folder of the test.
struct SaneTest : ::testing::Test {
    // Declared first because the two variables below take their paths from it while the fixture is
    // being constructed.
    TempDir dir;
    ScopedEnv tmpdir{"TMPDIR", dir.path().string()};
    ScopedEnv sane{"SANE_CONFIG_DIR", (dir / "sane").string()};
    // SANE loads the backends named in dll.conf, so this single line keeps scanners attached to
    // the machine out of the tests.
    void SetUp() override { write_text(dir / "sane" / "dll.conf", "test\n"); }

    // Counts by the name prefix, so the test's own "sane" folder does not disturb the result.
    std::size_t folders() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("velkora-scan-")) ++n;
        return n;
    }
};

// The device id is "sane:" followed by the name from the listing, here `test:0`.
ScanParams sane_params(std::string source, std::string mode = "Gray") {
    return ScanParams{"sane:test:0", std::move(source), std::move(mode), 50};
}

// The error of a scan expected to fail. SANE's test backend cancels its reader thread while that
// thread may be inside malloc, and then waits for it for ever in a few runs out of a hundred
// (scanimage hangs in sane_cancel after it printed its error). Such a run ends at a short
// deadline and is tried again; the program's own deadline is minutes long.
std::string scan_error(const ScanParams& params) {
    ScanTimeouts timeouts;
    // Both deadlines are set because flatbed and feeder scans each go through here. With six
    // attempts of 30 seconds, a scan that hangs each time takes about three minutes, and its
    // timeout text is then returned.
    timeouts.sane_page = timeouts.sane_batch = std::chrono::seconds(30);
    std::string error;
    for (int attempt = 0; attempt < 6; ++attempt) {
        auto run = scan_run_task(params, std::nullopt, {}, timeouts);
        // A text no test expects, so an unexpected success shows up as a readable mismatch.
        if (run) return "(the scan succeeded)";
        error = run.error().text();
        // Only a timeout is tried again; any other error is the answer the test wants to see.
        if (run.error().kind() != ErrorKind::ScannerTimedOut) break;
    }
    return error;
}

std::vector<std::string> names(const ScanRunResult& result) {
    std::vector<std::string> out;
    for (const ScannedPage& page : result.pages) out.push_back(fs::path(page.path).filename().string());
    return out;
}

}  // namespace

TEST_F(SaneTest, TheTestBackendIsListedWithItsSourcesAndModes) {
    const std::vector<ScanDevice> devices = list_sane_devices({});
    // Stops the test here, since the lines below index into the list.
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].id, "sane:test:0");
    ASSERT_EQ(devices[0].sources.size(), 2u);
    EXPECT_EQ(devices[0].sources[0].id, "Flatbed");
    EXPECT_EQ(devices[0].sources[1].id, "Automatic Document Feeder");
    EXPECT_EQ(devices[0].sources[1].modes.size(), 2u);
    EXPECT_EQ(devices[0].sources[1].modes[1].id, "Color");
}

TEST_F(SaneTest, AFlatbedScanIsOnePngAndAFeederScanABatch) {
    // With no folder given, the scan makes its own, and its pages start at 001.
    auto flatbed = scan_run_task(sane_params("Flatbed"), std::nullopt, {});
    ASSERT_TRUE(flatbed) << flatbed.error();
    EXPECT_EQ(names(*flatbed), std::vector<std::string>{"page-001.png"});
    EXPECT_TRUE(flatbed->pages[0].thumb.starts_with("data:image/png;base64,"));
    // Looks at the content of the file, since the extension alone would not prove it to be a PNG.
    const auto identified = velkora::testing::run_tool({"identify", "-format", "%m", flatbed->pages[0].path});
    EXPECT_EQ(identified.output, "PNG");
    // A second page is placed by hand, so the feeder scan into the same folder must continue at 3.
    // Its ten sheets become page-003 to page-012, and the result names only those, not the pages
    // already there.
    write_text(fs::path(flatbed->dir) / "page-002.png", read_text(flatbed->pages[0].path));

    // The test backend's feeder holds ten sheets.
    auto feeder = scan_run_task(sane_params("Automatic Document Feeder", "Color"), flatbed->dir, {});
    ASSERT_TRUE(feeder) << feeder.error();
    std::vector<std::string> expected;
    for (int n = 3; n <= 12; ++n) expected.push_back(fmt::format("page-{:03}.png", n));
    EXPECT_EQ(names(*feeder), expected);
}

TEST_F(SaneTest, ScanimagesFailuresAreItsFirstLineAndLeaveNothing) {
    // The test backend offers only Gray and Color, so scanimage refuses the mode before it reads a
    // picture.
    EXPECT_EQ(scan_error(sane_params("Flatbed", "Lineart")),
              "Сканер: scanimage: setting of option --mode failed (Invalid argument)");
    // The backend now reports a jam on each read. The single and the batch scan must give the same
    // text, although the batch prints progress lines first.
    write_text(dir / "sane" / "test.conf", "read-status-code \"SANE_STATUS_JAMMED\"\n");
    EXPECT_EQ(scan_error(sane_params("Flatbed")), "Сканер: scanimage: sane_read: Document feeder jammed");
    EXPECT_EQ(scan_error(sane_params("Automatic Document Feeder")),
              "Сканер: scanimage: sane_read: Document feeder jammed");
    // Each failed scan was started without a folder, so whatever it made must be gone again,
    // including after attempts that timed out.
    EXPECT_EQ(folders(), 0u);
}

TEST_F(SaneTest, AMissingScanimageIsNamedWithItsPackages) {
    // The folder does not exist, so scanimage is not found even where it is installed. A scan then
    // reports the error, while the listing is simply empty.
    ScopedEnv path{"PATH", (dir / "empty").string()};
    EXPECT_EQ(scan_run_task(sane_params("Flatbed"), std::nullopt, {}).error(),
              "Не найдена программа scanimage (SANE). Установите пакет: Astra Linux — sane-utils, Альт — sane, "
              "РЕД ОС — sane-backends");
    EXPECT_TRUE(list_sane_devices({}).empty());
}
