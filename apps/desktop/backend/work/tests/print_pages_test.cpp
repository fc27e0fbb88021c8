// The page list of the dialog's ranges, the fitting of pages into the printable area, the turn
// of a picture, the print server's options, and the page loop over a device that records calls.

#include "velkora-work/printing/print_pages.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-image/rotations.hpp"
#include "velkora-work/printing/cups_device.hpp"
#include "velkora-work/printing/pdf_file_device.hpp"
#include "velkora-work/printing/print_job.hpp"

namespace velkora {
namespace {

constexpr double kMillimetre = 72.0 / 25.4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const pdf::PageSize kA4{210 * kMillimetre, 297 * kMillimetre};
const pdf::PageSize kA4Landscape{297 * kMillimetre, 210 * kMillimetre};
const pdf::PageSize kReceipt{80 * kMillimetre, 200 * kMillimetre};
const pdf::PageSize kSquare{400, 400};

DeviceCaps caps_of(double horz, double vert, double dpi) { return {horz, vert, dpi, dpi, 0, 0}; }

TEST(PagesToPrint, FollowTheRangesClippedAndRepeated) {
    struct Case {
        std::optional<std::vector<PageRange>> ranges;
        std::uint64_t page_count;
        std::vector<std::uint64_t> pages;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 3, {0, 1, 2}},
        {std::vector<PageRange>{{2, 0}}, 3, {0, 1, 2}},             // a range from 3 to 1
        {std::vector<PageRange>{{0, 1}, {1, 2}}, 3, {0, 1, 1, 2}},  // page 2 named twice
        {std::vector<PageRange>{{1, 9}}, 3, {1, 2}},                // beyond the last page
        {std::vector<PageRange>{{-4, 0}}, 3, {0}},
        {std::vector<PageRange>{{5, 9}}, 3, {}},  // no page of the document
        {std::vector<PageRange>{}, 3, {}},
        {std::vector<PageRange>{{0, 1}}, 0, {}},
        {std::vector<PageRange>{{2, 2}, {0, 0}}, 3, {2, 0}},  // the dialog's order
    };
    for (const Case& c : cases) EXPECT_EQ(pages_to_print(c.ranges, c.page_count), c.pages);
}

TEST(RenderResolution, IsTheDevicesUpTo300Dpi) {
    EXPECT_EQ(render_dpi(caps_of(4960, 7016, 600)), 300.0);
    EXPECT_EQ(render_dpi(caps_of(1653, 2339, 200)), 200.0);
    EXPECT_EQ(render_dpi(caps_of(10, 10, 0)), 1.0);
    EXPECT_EQ(render_dpi(caps_of(10, 10, kNaN)), 1.0);
}

TEST(PictureWidth, RoundsHalvesAwayFromZeroWithinItsRange) {
    EXPECT_EQ(picture_width(300, kA4.width), 2480u);
    EXPECT_EQ(picture_width(300, kReceipt.width), 945u);
    EXPECT_EQ(picture_width(72, 10.5), 11u);
    EXPECT_EQ(picture_width(72, 10.49), 10u);
    EXPECT_EQ(picture_width(300, 0), 1u);
    EXPECT_EQ(picture_width(300, kNaN), 1u);
    EXPECT_EQ(picture_width(300, 1e15), std::numeric_limits<std::uint32_t>::max());
}

// The placement on the self-test's sheet: A4 portrait at 300 dpi, 2480 × 3508 pixels.
TEST(PagePlacement, FitsCentresAndTurnsOnAPortraitSheet) {
    const DeviceCaps a4 = sheet_caps(selftest_print_sheet());
    ASSERT_EQ(a4.horz_res, 2480);
    ASSERT_EQ(a4.vert_res, 3508);
    for (const pdf::PageSize page : {kA4, kA4Landscape}) {
        const PagePlacement placed = place_page(a4, page);
        EXPECT_EQ(placed.quarter_turns, page.width > page.height ? 1u : 0u);
        // Shrunk just enough to fit: the whole width, the height within a pixel of the sheet's.
        EXPECT_NEAR(placed.rect.width, 2480, 1);
        EXPECT_NEAR(placed.rect.height, 3508, 1);
        EXPECT_LE(placed.rect.x + placed.rect.width, 2480);
        EXPECT_LE(placed.rect.y + placed.rect.height, 3508);
    }
    // Smaller pages keep their natural size, centred; a square counts as upright.
    EXPECT_EQ(place_page(a4, kReceipt), (PagePlacement{0, {767, 572, 944, 2362}}));
    EXPECT_EQ(place_page(a4, kSquare), (PagePlacement{0, {406, 920, 1666, 1666}}));
}

TEST(PagePlacement, TurnsPortraitAndSquarePagesOnALandscapeArea) {
    const DeviceCaps landscape = caps_of(3508, 2480, 300);
    EXPECT_EQ(place_page(landscape, kA4).quarter_turns, 1u);
    EXPECT_EQ(place_page(landscape, kSquare).quarter_turns, 1u);
    EXPECT_EQ(place_page(landscape, kA4Landscape).quarter_turns, 0u);
    // A square area is upright too.
    EXPECT_EQ(place_page(caps_of(1000, 1000, 100), kSquare).quarter_turns, 0u);
    EXPECT_EQ(place_page(caps_of(1000, 1000, 100), kA4Landscape).quarter_turns, 1u);
}

// A page that lies on its side because it was rotated by a quarter is turned back onto the
// sheet, so that what it shows reads as it was drawn: counter-clockwise after 90 degrees,
// clockwise after 270; a page on its side of itself (0 or 180) turns clockwise.
TEST(PagePlacement, TurnsAPageRotatedByAQuarterBackOntoTheSheet) {
    const DeviceCaps portrait = sheet_caps(selftest_print_sheet());
    const DeviceCaps landscape = caps_of(3508, 2480, 300);
    struct Case {
        const DeviceCaps& caps;
        pdf::PageSize shown;
        std::uint16_t rotate;
        unsigned quarter_turns;
    };
    const Case cases[] = {
        {portrait, kA4Landscape, 90, 3},  {portrait, kA4Landscape, 270, 1}, {portrait, kA4Landscape, 0, 1},
        {portrait, kA4Landscape, 180, 1}, {portrait, kA4, 90, 0},           {landscape, kA4, 90, 3},
        {landscape, kA4, 270, 1},         {landscape, kA4, 180, 1},         {landscape, kA4Landscape, 90, 0},
    };
    for (const Case& c : cases) {
        const PagePlacement placed = place_page(c.caps, c.shown, c.rotate);
        EXPECT_EQ(placed.quarter_turns, c.quarter_turns) << c.rotate << " on " << c.caps.horz_res;
        EXPECT_EQ(placed.rect, place_page(c.caps, c.shown).rect) << c.rotate;
    }
}

TEST(PagePlacement, UsesEachAxisResolutionAndNeverEnlarges) {
    // 150 × 300 dpi on A4: the receipt keeps its size in points, so half the pixels across.
    const DeviceCaps caps{1240, 3508, 150, 300, 0, 0};
    const PagePlacement placed = place_page(caps, kReceipt);
    EXPECT_EQ(placed.quarter_turns, 0u);
    EXPECT_EQ(placed.rect.width, 472);
    EXPECT_EQ(placed.rect.height, 2362);
    // The printable area's orientation is that of its pixel counts: 600 × 300 dpi on A4 counts
    // as landscape, so the receipt is turned.
    EXPECT_EQ(place_page(DeviceCaps{4960, 3508, 600, 300, 0, 0}, kReceipt).quarter_turns, 1u);
}

TEST(PagePlacement, ValuesThatAreNoNumberBecomeZero) {
    EXPECT_EQ(place_page(caps_of(2480, 3508, 300), {kNaN, kNaN}).rect, (PixelRect{0, 0, 0, 0}));
    // A device without a resolution: the ratios are no numbers, the page keeps its scale 1.
    const PagePlacement placed = place_page(caps_of(0, 0, 0), kSquare);
    EXPECT_EQ(placed.rect, (PixelRect{0, 0, 0, 0}));
}

TEST(TurnedClockwise, MovesTheTopRowToTheRightColumn) {
    // a b c        d a
    // d e f   ->   e b
    //              f c
    image::Picture picture{3, 2, image::PictureLayout::Rgb, {}};
    for (std::uint8_t value : {'a', 'b', 'c', 'd', 'e', 'f'})
        picture.samples.insert(picture.samples.end(), {value, 0, 1});
    const image::Picture turned = image::rotated_clockwise(picture, 1);
    ASSERT_EQ(turned.width, 2u);
    ASSERT_EQ(turned.height, 3u);
    std::string order;
    for (std::size_t i = 0; i < turned.samples.size(); i += 3) {
        order += static_cast<char>(turned.samples[i]);
        EXPECT_EQ(turned.samples[i + 1], 0);
        EXPECT_EQ(turned.samples[i + 2], 1);
    }
    EXPECT_EQ(order, "daebfc");
}

TEST(JobOptions, LeaveCopiesCollationSidesAndPaperToThePrinter) {
    PrintChoice choice;
    EXPECT_TRUE(job_options(choice).empty());
    choice.copies = 3;
    choice.collate = true;
    choice.sides = "two-sided-long-edge";
    choice.media = "A4";
    choice.printer_options = {{"print-quality", "5"}, {"ColorModel", "Gray"}};
    const JobOptions expected = {{"copies", "3"}, {"collate", "true"},    {"sides", "two-sided-long-edge"},
                                 {"media", "A4"}, {"print-quality", "5"}, {"ColorModel", "Gray"}};
    EXPECT_EQ(job_options(choice), expected);
    // The page set and the order go to the server, which applies them to whole sheets.
    choice.printer_options.clear();
    choice.page_set = PageSet::Even;
    choice.reverse = true;
    const JobOptions ordered = {{"copies", "3"}, {"collate", "true"},  {"sides", "two-sided-long-edge"},
                                {"media", "A4"}, {"page-set", "even"}, {"outputorder", "reverse"}};
    EXPECT_EQ(job_options(choice), ordered);
}

// A file gets the page set and the order in its page list; a printer only the ranges' pages.
TEST(ChosenPages, APrinterLeavesThePageSetAndTheOrderToItsServer) {
    PrintChoice choice;
    choice.ranges = std::vector<PageRange>{{0, 2}, {1, 1}};
    choice.page_set = PageSet::Even;
    choice.reverse = true;
    choice.destination = PrintToPrinter{"test"};
    EXPECT_EQ(chosen_pages(choice, 5), (std::vector<std::uint64_t>{0, 1, 2, 1}));
    choice.destination = PrintToFile{"out.pdf"};
    EXPECT_EQ(chosen_pages(choice, 5), (std::vector<std::uint64_t>{1, 1}));
    choice.ranges = std::nullopt;
    EXPECT_EQ(chosen_pages(choice, 5), (std::vector<std::uint64_t>{3, 1}));
    choice.page_set = PageSet::Odd;
    EXPECT_EQ(chosen_pages(choice, 5), (std::vector<std::uint64_t>{4, 2, 0}));
    EXPECT_EQ(chosen_pages(choice, 0), (std::vector<std::uint64_t>{}));
}

// A device that records what it is asked, and can refuse the document or a page.
class RecordingDevice final : public PrintDevice {
public:
    std::vector<std::string> calls;
    std::vector<PixelRect> rects;
    bool refuse_start = false;

    DeviceCaps caps() const override { return sheet_caps(selftest_print_sheet()); }
    std::expected<void, AppError> start_doc(const std::string& name) override {
        calls.push_back("start " + name);
        if (refuse_start) return std::unexpected(AppError::of(ErrorKind::PrinterRefusedJob));
        return {};
    }
    std::expected<void, AppError> draw_page(const image::PictureView&, PixelRect rect) override {
        calls.push_back("page");
        rects.push_back(rect);
        return {};
    }
    std::expected<void, AppError> end_doc() override {
        calls.push_back("end");
        return {};
    }
    void abort_doc() override { calls.push_back("abort"); }
};

PrintPages job_without_renderer(std::size_t pages) {
    return {"отчёт.pdf", "%PDF-1.4", std::vector<pdf::PageSize>(pages, kA4), std::vector<std::uint16_t>(pages, 0),
            nullptr};
}

TEST(PrintPagesLoop, APageListNamingNoPageStartsNoDocument) {
    RecordingDevice device;
    const std::vector<std::uint64_t> pages = {3, 7};
    EXPECT_TRUE(print_pages(device, job_without_renderer(2), pages));
    EXPECT_TRUE(print_pages(device, job_without_renderer(2), {}));
    EXPECT_TRUE(device.calls.empty());
}

TEST(PrintPagesLoop, WithoutTheRendererTheDocumentIsDropped) {
    RecordingDevice device;
    const std::vector<std::uint64_t> pages = {0, 1};
    const auto printed = print_pages(device, job_without_renderer(2), pages);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), "Движок отрисовки не загружен");
    EXPECT_EQ(device.calls, (std::vector<std::string>{"start отчёт.pdf", "abort"}));
}

TEST(PrintPagesLoop, ARefusedDocumentSendsNothing) {
    RecordingDevice device;
    device.refuse_start = true;
    const std::vector<std::uint64_t> pages = {0};
    const auto printed = print_pages(device, job_without_renderer(1), pages);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), "Принтер не принял задание");
    EXPECT_EQ(device.calls, (std::vector<std::string>{"start отчёт.pdf"}));
}

TEST(PrintPagesLoop, AStopEndsThePrintingBetweenPages) {
    RecordingDevice device;
    std::stop_source stop;
    stop.request_stop();
    const std::vector<std::uint64_t> pages = {0};
    const auto printed = print_pages(device, job_without_renderer(1), pages, stop.get_token());
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().kind(), ErrorKind::Cancelled);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"start отчёт.pdf", "abort"}));
}

}  // namespace
}  // namespace velkora
