// Regions of page pictures: the pixels of a region are the same crop of the whole picture, on
// every kind of page (text, drawings with transparency, pictures, a turned page, form fields),
// through both drawing paths, exactly but for a few levels where shapes are painted with
// transparency; regions chosen knowing the picture's size, clipping, and the errors.

#include "velkora-pdfium/page_region.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"
#include "velkora-pdfium/render.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
namespace fs = std::filesystem;
using testing::Bytes;

using PageRegions = testing::EngineTest;

// The rows and columns of `region` cut out of a whole RGB picture.
std::vector<std::uint8_t> crop(const image::Picture& whole, const PixelRegion& region) {
    // Both pictures are packed RGB, three bytes a pixel with no padding between rows. The region
    // must already be clipped to the picture and hold at least one pixel, as nothing is checked
    // here. In a picture 10 pixels wide, a region at left 2, top 1 starts at byte (1 * 10 + 2) * 3
    // = 36.
    std::vector<std::uint8_t> out(std::size_t{region.width} * region.height * 3);
    for (std::uint32_t row = 0; row < region.height; ++row)
        std::memcpy(&out[std::size_t{row} * region.width * 3],
                    &whole.samples[((std::size_t{region.top} + row) * whole.width + region.left) * 3],
                    std::size_t{region.width} * 3);
    return out;
}

// How many samples differ, and by how much at most.
struct SampleDifference {
    std::size_t differing = 0;
    int largest = 0;
};
// Looks only at the length both share, so a missing tail does not count as a difference. For {10,
// 20} and {10, 23} it gives one differing sample and a largest difference of 3.
SampleDifference difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    SampleDifference d;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int by = std::abs(int(a[i]) - int(b[i]));
        d.differing += by != 0;
        d.largest = std::max(d.largest, by);
    }
    return d;
}

TEST_F(PageRegions, AreTheSameCropOfTheWholePicture) {
    // Text, pictures and form fields come out exactly; shapes drawn with transparency over
    // others move a few samples by a few levels.
    struct Page {
        fs::path file;
        std::uint64_t index;
        // Stays 0 for pages that must match exactly; only the page with transparency sets it, to
        // 4.
        int most = 0;  // the largest difference of a sample
    };
    const Page pages[] = {
        {testing::fixture("mixed.pdf"), 0},     // text in embedded fonts
        {testing::fixture("mixed.pdf"), 1, 4},  // vector drawing with transparency
        {testing::fixture("mixed.pdf"), 2},     // pictures
        {testing::fixture("mixed.pdf"), 3},     // turned by 90 degrees
        {testing::fixture("forms.pdf"), 0},     // filled form fields
        {testing::source_fixture("libreoffice.pdf"), 0},
    };
    for (const Page& page : pages) {
        const Bytes document = testing::read_file(page.file);
        for (const bool draw_forms : {true, false}) {
            // The whole picture is drawn anew for each value of draw_forms, so that a region is
            // compared with a picture drawn with the same setting.
            const auto whole = render_page_image(engine(), testing::source_of(document), page.index, 801, draw_forms);
            ASSERT_TRUE(whole.has_value()) << whole.error().message();
            const std::uint32_t w = whole->width, h = whole->height;
            // A band of whole rows, a block inside, the corner, a block over the right and bottom
            // edges (clipped), one pixel, and the whole picture.
            const PixelRegion regions[] = {{0, h / 3, w, 97},          {123, 211, 317, 149}, {0, 0, 64, 33},
                                           {w - 50, h - 20, 200, 200}, {w / 2, h / 2, 1, 1}, {0, 0, w, h}};
            for (const PixelRegion& asked : regions) {
                SCOPED_TRACE(fmt::format("{} page {} forms {} region {},{} {}×{}", page.file.filename().string(),
                                         page.index + 1, draw_forms, asked.left, asked.top, asked.width, asked.height));
                const auto part = render_page_region(engine(), testing::source_of(document), page.index, 801,
                                                     draw_forms, asked);
                ASSERT_TRUE(part.has_value()) << part.error().message();
                // The result carries the size of the whole picture beside the region, whatever
                // part was asked for.
                EXPECT_EQ(part->page, (PictureSize{w, h}));
                // A region is cut at the right and bottom edges, not moved: the block at w - 50
                // asks for 200 × 200 and keeps 50 × 20. Each left and top above lies inside the
                // picture, so these unsigned subtractions do not wrap.
                const PixelRegion expected{asked.left, asked.top, std::min(asked.width, w - asked.left),
                                           std::min(asked.height, h - asked.top)};
                // Stops on a mismatch, since the comparison of pixels below assumes this very
                // region.
                ASSERT_EQ(part->region, expected);
                EXPECT_EQ(part->pixels.layout, image::PictureLayout::Rgb);
                ASSERT_EQ(part->pixels.width, expected.width);
                ASSERT_EQ(part->pixels.height, expected.height);
                const SampleDifference d = difference(part->pixels.samples, crop(*whole, expected));
                EXPECT_LE(d.largest, page.most) << d.differing << " samples differ";
                // Even where differences are allowed, at most one sample in a hundred may differ:
                // of the 6336 samples of the 64 × 33 corner, no more than 63.
                EXPECT_LE(d.differing * 100, part->pixels.samples.size());
            }
        }
    }
}

TEST_F(PageRegions, AreChosenKnowingTheWholePicturesSize) {
    const Bytes a4 = testing::read_file(testing::fixture("mixed.pdf"));
    const Bytes sizes = testing::read_file(testing::fixture("sizes.pdf"));
    // The tuples must all have the same type for the list to be deduced, hence the u on each width
    // and the page as a plain int, converted at the calls.
    for (const auto& [document, page, width] :
         {std::tuple{&a4, 0, 800u}, std::tuple{&a4, 3, 800u}, std::tuple{&sizes, 1, 64u}, std::tuple{&a4, 0, 2480u}}) {
        const auto whole = render_page_image(engine(), testing::source_of(*document), std::uint64_t(page), width, true);
        ASSERT_TRUE(whole);
        // Stays empty unless the callback runs, so the comparison below also shows that it was
        // called.
        std::optional<PictureSize> told;
        const auto part = render_page_region(engine(), testing::source_of(*document), std::uint64_t(page), width, true,
                                             [&told](const PictureSize& picture) {
                                                 told = picture;
                                                 // Counts from the bottom, which the caller can do
                                                 // only once the height is known; the picture must
                                                 // have at least two rows.
                                                 return PixelRegion{0, picture.height - 2, picture.width, 2};
                                             });
        ASSERT_TRUE(part) << part.error().message();
        EXPECT_EQ(told, (PictureSize{whole->width, whole->height})) << "page " << page << " at " << width;
        EXPECT_EQ(part->page, told);
        EXPECT_EQ(part->region, (PixelRegion{0, whole->height - 2, whole->width, 2}));
        // The last two full rows are the tail of the samples: at a width of 800 they start 800 * 2
        // * 3 = 4800 bytes before the end.
        EXPECT_TRUE(std::equal(part->pixels.samples.begin(), part->pixels.samples.end(),
                               whole->samples.end() - std::ptrdiff_t{whole->width} * 2 * 3));
    }
}

TEST_F(PageRegions, RegionsThatKeepNoPixelAreEmpty) {
    const Bytes mixed = testing::read_file(testing::fixture("mixed.pdf"));  // 800 × 1131 at 800
    // Columns run from 0 to 799 and rows from 0 to 1130, so the first region starts just past the
    // right edge and the second just below the bottom. The third lies inside but has no width.
    for (const PixelRegion& asked :
         {PixelRegion{800, 0, 10, 10}, PixelRegion{0, 1131, 10, 10}, PixelRegion{5, 5, 0, 7}}) {
        const auto part = render_page_region(engine(), testing::source_of(mixed), 0, 800, false, asked);
        // A region without pixels is a result, not an error, and still tells the size of the whole
        // picture.
        ASSERT_TRUE(part) << part.error().message();
        EXPECT_EQ(part->page, (PictureSize{800, 1131}));
        // Either side may be zero; which of them is left open.
        EXPECT_TRUE(part->region.width == 0 || part->region.height == 0);
        EXPECT_EQ(part->pixels.width * part->pixels.height, 0u);
        EXPECT_TRUE(part->pixels.samples.empty());
    }
}

TEST_F(PageRegions, FailAsTheWholePictureDoes) {
    const Bytes mixed = testing::read_file(testing::fixture("mixed.pdf"));  // 4 pages
    const Bytes sizes = testing::read_file(testing::fixture("sizes.pdf"));
    // 4096 times the letter Z, so there is no PDF header to find.
    const Bytes garbage(4096, 0x5A);
    struct Case {
        const Bytes* document;
        std::uint64_t page;
        std::uint32_t width;
        const char* message;
    };
    // Pages are counted from 0 in calls and from 1 in messages: index 4 of a document of 4 pages
    // is reported as page 5. The last two cases fail by the size of the whole picture, although
    // only 10 × 10 pixels of it are asked for.
    const Case cases[] = {
        {&mixed, 4, 800, "PDFium: страницы 5 нет, в документе 4"},
        {&garbage, 0, 800, "PDFium: документ не открылся: не PDF или файл повреждён (код 3)"},
        {&sizes, 0, 4000, "PDFium: слишком большая картинка"},
        {&sizes, 1, 1, "PDFium: картинка 1×0 не создаётся"},
    };
    // Both drawing paths must fail with the same kind and the same text.
    for (const bool draw_forms : {true, false}) {
        for (const Case& c : cases) {
            const auto part = render_page_region(engine(), testing::source_of(*c.document), c.page, c.width, draw_forms,
                                                 PixelRegion{0, 0, 10, 10});
            ASSERT_FALSE(part.has_value()) << c.message;
            EXPECT_EQ(part.error().kind, RenderErrorKind::Pdfium);
            EXPECT_EQ(part.error().message(), c.message);
        }
    }
}

// The underlay of a page of scan.pdf, read from its JPEG file (decoded whole, rows cut out of
// it), counting how often its rows are asked for.
struct ScanUnderlay {
    image::Picture picture;
    // Its rows function captures `this` and returns views into `picture`. Copies of the underlay
    // may be handed around while this object lives, but copying or moving the whole object would
    // leave the function tied to the old one.
    Underlay underlay;
    int reads = 0;

    // Pages are counted from 1 here, as in the names of the files, while the renders take them
    // from 0.
    explicit ScanUnderlay(int page) {
        const Bytes jpeg = testing::read_file(testing::fixture(fmt::format("scan-{}.jpg", page)));
        picture = image::decode_jpeg(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())).value();
        // The box spans from 0, 0 to the picture's size, one point for each pixel. It has to match
        // PDFium's bounds of the page's first object within the tolerance of render_over_underlay,
        // or the rows are never asked for.
        underlay = {picture.width,
                    picture.height,
                    0.0,
                    0.0,
                    double(picture.width),
                    double(picture.height),
                    [this](std::uint32_t first, std::uint32_t count) -> std::optional<image::PictureView> {
                        ++reads;
                        // Rows are packed, so a row's offset is its number times this: an RGB row
                        // of 620 pixels takes 1860 bytes and row 100 starts at byte 186000. The
                        // rows asked for must lie inside the picture, as subspan does not clip.
                        const std::size_t row = std::size_t{picture.width} * image::channel_count(picture.layout);
                        return image::PictureView{picture.width, count, picture.layout,
                                                  std::span(picture.samples).subspan(first * row, count * row)};
                    }};
    }
};

TEST_F(PageRegions, DrawnOverTheirUnderlayAreTheRegionsDrawnWhole) {
    // Page 1 paints text, a bar and a half-transparent box over its picture; page 2 nothing.
    const Bytes scan = testing::read_file(testing::fixture("scan.pdf"));
    for (const int page : {1, 2}) {
        ScanUnderlay under(page);
        // The renders below use the picture's own width, because an underlay whose size in pixels
        // differs from the drawn picture is turned down.
        const std::uint32_t w = under.picture.width, h = under.picture.height;
        const PixelRegion regions[] = {{0, 0, w, 40},       {0, h / 3, w, 97},    {0, h - 30, w, 100},
                                       {123, 61, 217, 149}, {w / 2, h / 2, 1, 1}, {0, 0, w, h}};
        for (const bool draw_forms : {true, false}) {
            for (const PixelRegion& asked : regions) {
                SCOPED_TRACE(fmt::format("page {} forms {} region {},{} {}×{}", page, draw_forms, asked.left, asked.top,
                                         asked.width, asked.height));
                // Equal pixels alone would not show which way the region was drawn, as a refused
                // underlay gives them too. The count does: one read for each render.
                const int reads = under.reads;
                const auto over = render_page_region(
                    engine(), testing::source_of(scan), std::uint64_t(page - 1), w, draw_forms,
                    [&](const PictureSize&) { return asked; }, &under.underlay);
                ASSERT_TRUE(over) << over.error().message();
                EXPECT_EQ(under.reads, reads + 1) << "the underlay's rows were not used";
                const auto plain = render_page_region(engine(), testing::source_of(scan), std::uint64_t(page - 1), w,
                                                      draw_forms, asked);
                ASSERT_TRUE(plain) << plain.error().message();
                EXPECT_EQ(over->page, plain->page);
                EXPECT_EQ(over->region, plain->region);
                const SampleDifference d = difference(over->pixels.samples, plain->pixels.samples);
                // No tolerance here, not even where the half-transparent box lies over the
                // picture.
                EXPECT_EQ(d.differing, 0u) << "by at most " << d.largest;
            }
        }
    }
}

// A refused underlay is no error: the region is drawn the ordinary way and must equal a render
// that was given none. The cases differ in how far they get, which the number of reads tells.
TEST_F(PageRegions, AnUnderlayPdfiumDoesNotAgreeWithIsNotUsed) {
    const Bytes scan = testing::read_file(testing::fixture("scan.pdf"));
    const Bytes mixed = testing::read_file(testing::fixture("mixed.pdf"));
    ScanUnderlay under(1);
    const Underlay right = under.underlay;
    // The copies share the rows function of `under`, so a read through any of them would be
    // counted there.
    Underlay moved = right, smaller = right, unreadable = right;
    // Both edges move, so the box keeps its width and only its place is wrong; one point is far
    // beyond the tolerance of 0.01.
    moved.left += 1.0;
    moved.right += 1.0;
    smaller.height -= 1;
    // Replaces the function that counts, so it has to count the call itself before giving up.
    unreadable.rows = [&under](std::uint32_t, std::uint32_t) -> std::optional<image::PictureView> {
        ++under.reads;
        return std::nullopt;
    };
    struct Case {
        const char* what;
        const Bytes* document;
        std::uint32_t width;
        const Underlay* underlay;
        // 0 where the size or the first object already rules the underlay out, before its rows are
        // asked for; 1 where only the reading itself fails.
        int reads;
    };
    const Case cases[] = {
        {"drawn at another width", &scan, 800, &right, 0},
        {"placed elsewhere", &scan, 620, &moved, 0},
        {"of another size", &scan, 620, &smaller, 0},
        {"a page whose first object is text", &mixed, 620, &right, 0},
        {"rows that cannot be read", &scan, 620, &unreadable, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelRegion band{0, 100, c.width, 50};
        const int reads = under.reads;
        const auto over = render_page_region(
            engine(), testing::source_of(*c.document), 0, c.width, true, [&](const PictureSize&) { return band; },
            c.underlay);
        ASSERT_TRUE(over) << over.error().message();
        EXPECT_EQ(under.reads, reads + c.reads);
        const auto plain = render_page_region(engine(), testing::source_of(*c.document), 0, c.width, true, band);
        ASSERT_TRUE(plain);
        EXPECT_EQ(over->pixels.samples, plain->pixels.samples);
    }
}

// A page the cache keeps, with its picture decoded, is drawn from the underlay's rows all the
// same (scaling the kept picture costs more), and still paints its picture when drawn whole.
TEST_F(PageRegions, AKeptPageIsDrawnFromTheUnderlayAndStillPaintsItsPicture) {
    const Bytes scan = testing::read_file(testing::fixture("scan.pdf"));
    // A key of its own lets the cache keep the page between the renders; the pages of an anonymous
    // source are not kept.
    const RenderSource kept{RenderKey{41, 1}, std::make_shared<const std::string>(scan.begin(), scan.end())};
    ScanUnderlay under(1);
    const auto band = [](const PictureSize& size) { return PixelRegion{0, 0, size.width, 80}; };
    const auto first = render_page_region(engine(), kept, 0, 620, true, band, &under.underlay);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(under.reads, 1);

    // The page loaded alone for that render lost its picture; the one the cache keeps did not.
    const auto whole = render_page_image(engine(), kept, 0, 620, true);
    // The reference comes from another source, so its page is not the one kept under the key
    // above.
    const auto elsewhere = render_page_image(engine(), testing::source_of(scan), 0, 620, true);
    ASSERT_TRUE(whole && elsewhere);
    // Would fail if taking the picture off the page during the first render had reached the page
    // that the cache keeps.
    EXPECT_EQ(whole->samples, elsewhere->samples);

    const auto again = render_page_region(engine(), kept, 0, 620, true, band, &under.underlay);
    ASSERT_TRUE(again) << again.error().message();
    // The second read shows that the rows are used again, although the whole render in between has
    // left the page in the cache.
    EXPECT_EQ(under.reads, 2);
    EXPECT_EQ(again->pixels.samples, first->pixels.samples);
    // The same band without an underlay, so here PDFium paints the picture itself; all three ways
    // must agree to the byte.
    const auto plain = render_page_region(engine(), kept, 0, 620, true, PixelRegion{0, 0, 620, 80});
    ASSERT_TRUE(plain);
    EXPECT_EQ(again->pixels.samples, plain->pixels.samples);
}

}  // namespace
}  // namespace velkora::pdfium
