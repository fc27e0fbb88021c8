/*
 * Renders pages of a sample PDF to PNG, decodes the result and compares it with the raw picture of
 * the same page and width, so an encoding mistake shows up as differing samples. One engine sits
 * behind a lock that the tests share through a handle. Functions given the lock object are called
 * without a guard, while functions given the engine are called with a guard held. The later tests
 * cover the error texts and several threads rendering through the same lock.
 */
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
using testing::Bytes;

// Byte 25 of a PNG is the colour type of its IHDR chunk.
int colour_type(const Bytes& png) { return png.size() > 25 ? png[25] : -1; }

class RenderPng : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests may use pdfium_ without
    // checking it.
    void SetUp() override {
        auto engine = testing::load_test_engine();
        ASSERT_TRUE(engine.has_value()) << "PDFium is not loadable";
        pdfium_ = std::make_shared<PdfiumLock>(std::move(engine));
        document_ = testing::read_file(testing::fixture("mixed.pdf"));
    }

    // Takes the lock itself, so callers let go of their own guard first. A failed render is
    // recorded as a test failure and gives an empty picture, which the size comparisons then
    // reject.
    image::Picture reference(std::uint64_t page, std::uint32_t width) {
        const auto guard = pdfium_->lock();
        auto image = render_page_image(*guard.engine(), testing::source_of(document_), page, width, true);
        EXPECT_TRUE(image.has_value());
        return image.value_or(image::Picture{});
    }

    PdfiumHandle pdfium_;
    Bytes document_;
};

TEST_F(RenderPng, RgbPngWithSubFilterHoldsThePicture) {
    const auto png = render_page_png(*pdfium_, "", testing::source_of(document_), 1, 500);
    ASSERT_TRUE(png.has_value()) << png.error().message();
    // In PNG, colour type 2 is RGB without alpha and 6 is RGB with alpha.
    EXPECT_EQ(colour_type(*png), 2);
    const auto filters = testing::png_row_filters(*png, 3);
    // all_of is true for an empty list, so a PNG whose rows could not be unpacked has to be
    // stopped here.
    ASSERT_FALSE(filters.empty());
    // Filter 1 is Sub: each byte is stored as its difference from the same channel of the pixel to
    // the left.
    EXPECT_TRUE(std::ranges::all_of(filters, [](int f) { return f == 1; }));

    const auto decoded = testing::decode_png(*png);
    ASSERT_TRUE(decoded.has_value());
    const image::Picture image = reference(1, 500);
    EXPECT_EQ(decoded->width, image.width);
    EXPECT_EQ(decoded->height, image.height);
    EXPECT_EQ(decoded->layout, image::PictureLayout::Rgb);
    EXPECT_TRUE(decoded->samples == image.samples);
}

TEST_F(RenderPng, CachedPngIsOpaqueRgba) {
    Bytes png;
    {
        // The guard ends with this block because reference() locks again below; the PNG is moved
        // out to outlive it.
        const auto guard = pdfium_->lock();
        auto encoded = render_page_png_cached(*guard.engine(), testing::source_of(document_), 2, 300);
        ASSERT_TRUE(encoded.has_value()) << encoded.error().message();
        png = std::move(*encoded);
    }
    EXPECT_EQ(colour_type(png), 6);
    const auto decoded = testing::decode_png(png);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->layout, image::PictureLayout::Rgba);
    const image::Picture image = reference(2, 300);
    // Three bytes a pixel become four: a row of 300 pixels has 900 bytes in the reference and 1200
    // here. This check also keeps j in range in the loop.
    ASSERT_EQ(decoded->samples.size(), image.samples.size() / 3 * 4);
    // One flag for the whole picture gives a single failure instead of one for each wrong pixel.
    bool same = true;
    for (std::size_t i = 0, j = 0; i < image.samples.size(); i += 3, j += 4) {
        same = same && decoded->samples[j] == image.samples[i] && decoded->samples[j + 1] == image.samples[i + 1] &&
               decoded->samples[j + 2] == image.samples[i + 2] && decoded->samples[j + 3] == 255;
    }
    EXPECT_TRUE(same);
}

TEST_F(RenderPng, ThumbnailDataUrlDecodesToWidth160) {
    const auto png = render_page_thumbnail(*pdfium_, "", testing::source_of(document_), 0);
    ASSERT_TRUE(png.has_value()) << png.error().message();
    const std::string url = png_data_url(*png);
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(url.starts_with(prefix));
    const auto bytes = testing::base64_decode(url.substr(prefix.size()));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, *png);

    // Checked by an outside decoder too.
    testing::TempFolder temp;
    testing::write_file(temp.path() / "thumb.png", *bytes);
    ASSERT_EQ(testing::run_tool_to_file({"identify", "-format", "%w %h %m", (temp.path() / "thumb.png").string()},
                                        temp.path() / "identify.txt"),
              0);
    const Bytes identified = testing::read_file(temp.path() / "identify.txt");
    // The height follows the page's shape: 160 × 842 / 595 is about 226.4, so 226.
    EXPECT_EQ(std::string(identified.begin(), identified.end()), "160 226 PNG");
}

TEST_F(RenderPng, ErrorTexts) {
    const auto missing_page = render_page_png(*pdfium_, "", testing::source_of(document_), 4, 200);
    ASSERT_FALSE(missing_page.has_value());
    EXPECT_EQ(missing_page.error().kind, RenderErrorKind::NotRendered);
    // Indexes count from 0 but the message counts from 1, so index 4 is reported as page 5 of 4.
    EXPECT_EQ(missing_page.error().message(), "Страница не отрисована: PDFium: страницы 5 нет, в документе 4");

    // A lock without an engine: both entry points must answer with the failure text they were
    // given.
    PdfiumLock absent(std::nullopt);
    const std::string failure = describe_pdfium_not_found("/opt/velkora/libpdfium.so");
    for (const auto& answer : {render_page_png(absent, failure, testing::source_of(document_), 0, 800),
                               render_page_thumbnail(absent, failure, testing::source_of(document_), 0)}) {
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().kind, RenderErrorKind::Unavailable);
        EXPECT_EQ(answer.error().message(),
                  "Растр недоступен: библиотека PDFium не найдена (искали: "
                  "/opt/velkora/libpdfium.so)");
    }
}

// Page-image threads render side by side; the lock lets one through at a time and each answer is
// the same as alone.
TEST_F(RenderPng, ConcurrentRequestsGetTheirOwnPictures) {
    // A second document makes a mix-up between requests visible, as its page gives another PNG.
    const Bytes other = testing::read_file(testing::fixture("ghostscript.pdf"));
    const auto expected_a = render_page_png(*pdfium_, "", testing::source_of(document_), 1, 200);
    const auto expected_b = render_page_png(*pdfium_, "", testing::source_of(other), 1, 200);
    ASSERT_TRUE(expected_a && expected_b);

    constexpr int kThreads = 8;
    // Each thread writes only its own slot, so the counters need no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because the threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            const PdfiumHandle handle = pdfium_;
            for (int round = 0; round < 6; ++round) {
                // Neighbouring threads start on different documents and swap every round: thread 0
                // begins with document_, thread 1 with other.
                const bool first = (t + round) % 2 == 0;
                const auto png = render_page_png(*handle, "", testing::source_of(first ? document_ : other), 1, 200);
                // A failed render counts as wrong too, and testing it first keeps *png from being
                // read without a value.
                if (!png || *png != (first ? *expected_a : *expected_b)) ++wrong[std::size_t(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::ranges::count(wrong, 0), kThreads);
}

}  // namespace
}  // namespace velkora::pdfium
