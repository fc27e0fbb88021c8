// Picture files made into PDFs, checked by qpdf, pdfinfo and pdfimages.

#include "velkora-documents/imagedoc/picture_document.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::image;
using namespace velkora::imagedoc;
using namespace velkora::test_support;

namespace {

// One row of `pdfimages -list`: width, height, colour and encoding of a picture.
struct ListedImage {
    int width = 0, height = 0;
    std::string color, encoding;
};

// The first two lines read are the column titles and the ruler beneath them. If the tool is
// missing or lists nothing, the result is empty and the caller's count check fails.
std::vector<ListedImage> listed_images(const fs::path& pdf) {
    std::istringstream rows(run_tool("pdfimages -list " + quoted(pdf)).out);
    std::vector<ListedImage> images;
    std::string line;
    std::getline(rows, line);
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        std::istringstream fields(line);
        std::string page, num, type, comp, bpc;
        ListedImage image;
        // Extraction goes by column order, so the unused columns must be read too in order to
        // reach the encoding.
        fields >> page >> num >> type >> image.width >> image.height >> image.color >> comp >> bpc >> image.encoding;
        images.push_back(image);
    }
    return images;
}

// Giving a page range makes pdfinfo print a size for each page, here up to page 100. A line such
// as "Page    1 size: 720 x 960 pts" gives "720 x 960"; the test for "Page" at the start keeps the
// "File size:" line out.
std::vector<std::string> page_sizes(const fs::path& pdf) {
    std::istringstream lines(run_tool("pdfinfo -f 1 -l 100 " + quoted(pdf)).out);
    std::vector<std::string> sizes;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" size: ");
        if (line.starts_with("Page") && at != std::string::npos) {
            std::string size = line.substr(at + 7);
            size = size.substr(size.find_first_not_of(' '));
            sizes.push_back(size.substr(0, size.find(" pts")));
        }
    }
    return sizes;
}

// The width is widened before multiplying, so the product is not computed in 32 bits. A zero side
// gives no samples, which the test of failures uses as its empty page.
Picture flat_picture(std::uint32_t width, std::uint32_t height) {
    return {width, height, PictureLayout::Grey, std::vector<std::uint8_t>(std::size_t{width} * height, 128)};
}

}  // namespace

TEST(PictureDocument, PagesAndPicturesOfEachFormat) {
    struct Case {
        const char* file;
        const char* extension;
        std::vector<std::string> sizes;  // as pdfinfo prints them
        int width, height;               // of every picture
        const char* color;
    };
    // A side in points is pixels × 72 / dpi: 3000 at 300 dpi is 720, and 1728 at 200 dpi is
    // 622.08. Without a resolution 300 dpi is taken, so 120 pixels give 28.8; photo-nodpi.jpg
    // would then be 960 high and is scaled down to the A4 height of 841.89, its width following to
    // 631.417.
    const Case cases[] = {
        {"photo-300dpi.jpg", "jpg", {"720 x 960"}, 3000, 4000, "gray"},
        {"photo-nodpi.jpg", "jpg", {"631.417 x 841.89"}, 3000, 4000, "gray"},
        {"photo-dpcm.jpg", "jpg", {"72.067 x 96.09"}, 300, 400, "gray"},
        {"phys-11811.png", "png", {"24 x 24"}, 100, 100, "gray"},
        {"png-named.jpg", "jpg", {"24 x 24"}, 100, 100, "gray"},
        {"grey16.png", "png", {"15.36 x 11.52"}, 64, 48, "gray"},
        {"rgba.png", "png", {"15.36 x 11.52"}, 64, 48, "rgb"},
        {"picture.bmp", "bmp", {"28.8 x 19.2"}, 120, 80, "rgb"},
        {"fax-3.tif", "tif", {"622.08 x 792", "622.08 x 792", "622.08 x 792"}, 1728, 2200, "gray"},
        {"rgb16-3.tif", "tiff", {"9.6 x 7.2"}, 40, 30, "rgb"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto made = image_file_to_pdf(fixture_bytes(c.file), c.extension);
        ASSERT_TRUE(made) << c.file << ": " << made.error();
        EXPECT_EQ(made->page_count, c.sizes.size()) << c.file;
        const fs::path pdf = dir / (std::string(c.file) + ".pdf");
        write_text(pdf, made->pdf);

        // qpdf exits with 0 only if it has neither errors nor warnings, so a file that it merely
        // had to repair fails as well.
        const ToolRun check = run_tool("qpdf --check " + quoted(pdf));
        EXPECT_EQ(check.exit_code, 0) << c.file << "\n" << check.out;
        EXPECT_EQ(page_sizes(pdf), c.sizes) << c.file;
        const std::vector<ListedImage> images = listed_images(pdf);
        ASSERT_EQ(images.size(), c.sizes.size()) << c.file;
        for (const ListedImage& image : images) {
            EXPECT_EQ(image.width, c.width) << c.file;
            EXPECT_EQ(image.height, c.height) << c.file;
            EXPECT_EQ(image.color, c.color) << c.file;
            // Every source format ends up as JPEG in the PDF, PNG and TIFF included. JPEG has no
            // alpha channel, which is why rgba.png is listed as rgb.
            EXPECT_EQ(image.encoding, "jpeg") << c.file;
        }
    }
}

TEST(PictureDocument, PhotosOfEachExifOrientationMakeTheSameUprightPage) {
    const auto upright = velkora::testing::read_ppm(fixture("upright.ppm"));
    ASSERT_TRUE(upright);
    TempDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = "exif-" + std::to_string(orientation) + ".jpg";
        SCOPED_TRACE(name);
        auto made = image_file_to_pdf(fixture_bytes(name), "jpg");
        ASSERT_TRUE(made) << made.error();
        const fs::path pdf = dir / (name + ".pdf");
        write_text(pdf, made->pdf);
        // Orientations 5 to 8 swap the sides of the stored picture, so a page sized from the
        // stored width and height would come out as 160 x 240.
        EXPECT_EQ(page_sizes(pdf), std::vector<std::string>{"240 x 160"});
        // At 72 dpi one pixel is one point, so the drawn page can be compared with the upright
        // picture without scaling. With -singlefile the output is page.ppm with no page number,
        // and each pass overwrites it.
        const ToolRun drawn = run_tool("pdftoppm -r 72 -singlefile " + quoted(pdf) + " " + quoted(dir / "page"));
        ASSERT_EQ(drawn.exit_code, 0) << drawn.out;
        const auto page = velkora::testing::read_ppm(dir / "page.ppm");
        ASSERT_TRUE(page);
        ASSERT_EQ(page->width, upright->width);
        ASSERT_EQ(page->height, upright->height);
        const velkora::testing::Difference difference = velkora::testing::compare_rgb(*upright, *page);
        // Two JPEG generations blur the colour edges a little; a page turned or mirrored wrongly
        // is off in 29 to 45 % of its places, by 51 to 79 on average.
        EXPECT_LT(difference.mismatched, 0.02);
        // Both limits stay far below what a wrong turn gives: 2 % of places against at least 29 %,
        // and a mean of 4 against at least 51.
        EXPECT_LT(difference.mean_absolute, 4.0);
    }
}

TEST(PictureDocument, TheBlankPageFileWithOneUpdate) {
    auto made = image_file_to_pdf(fixture_bytes("photo-300dpi.jpg"), "jpg");
    ASSERT_TRUE(made);
    // The blank-page file, then the update holding the picture, its content and the page.
    std::size_t tables = 0;
    // The newline before xref keeps the word startxref from being counted as a table.
    for (std::size_t at = made->pdf.find("\nxref\n"); at != std::string::npos; at = made->pdf.find("\nxref\n", at + 1))
        ++tables;
    EXPECT_EQ(tables, 2u);
    // The second table must point back to the first, or readers would not find the objects of the
    // blank page that the update leaves unchanged.
    EXPECT_NE(made->pdf.find("/Prev "), std::string::npos);

    auto doc = pdf::load_pdf_document(made->pdf);
    ASSERT_TRUE(doc);
    auto content = pdf::page_content_streams(**doc, 0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 1u);
    // An image is drawn in a unit square, so the matrix stretches it to the whole page: 3000 and
    // 4000 pixels at 300 dpi are 720 and 960 points.
    EXPECT_EQ(content->front().content.data, "q 720 0 0 960 0 0 cm /VelkoraIm Do Q\n");
}

TEST(PictureDocument, SizesWithoutAUsableResolution) {
    struct Case {
        std::uint32_t width, height;
        std::optional<double> dpi;
        double page_width, page_height;
    };
    // An unusable resolution is treated like a missing one, so 1000 pixels at 300 dpi give 240
    // points. 2400 itself is still accepted: 1000 × 72 / 2400 = 30. Two pixels at that density
    // would be 0.06 points and are raised to 1.
    const Case cases[] = {
        {1000, 1000, std::nullopt, 240, 240}, {1000, 1000, 30.0, 240, 240},  // below 50 dpi: not usable
        {1000, 1000, 3000.0, 240, 240},                                      // above 2400 dpi: not usable
        {1000, 1000, 2400.0, 30, 30},         {2, 2, 2400.0, 1, 1},          // blank pages are at least 1 point wide
    };
    for (const Case& c : cases) {
        std::vector<DecodedPicture> pictures;
        pictures.push_back({c.dpi.has_value(), c.dpi.value_or(0), flat_picture(c.width, c.height)});
        auto made = images_to_pdf(std::move(pictures));
        ASSERT_TRUE(made) << made.error();
        auto doc = pdf::load_pdf_document(*made);
        ASSERT_TRUE(doc);
        const pdf::PageSize size = pdf::page_box_size((*doc)->pages.at(0));
        EXPECT_NEAR(size.width, c.page_width, 1e-3) << c.width << " " << c.dpi.value_or(0);
        EXPECT_NEAR(size.height, c.page_height, 1e-3) << c.width << " " << c.dpi.value_or(0);
    }
}

TEST(PictureDocument, Failures) {
    EXPECT_EQ(images_to_pdf({}).error(), "Нет ни одной страницы");
    // One empty page among good ones fails the whole document, and the message counts pages from
    // one, so index 1 is reported as page 2.
    std::vector<DecodedPicture> pictures(3);
    pictures[0].picture = flat_picture(10, 10);
    pictures[1].picture = flat_picture(0, 10);
    pictures[2].picture = flat_picture(10, 10);
    EXPECT_EQ(images_to_pdf(std::move(pictures)).error(), "Страница 2 пустая");
    std::vector<DecodedPicture> wide(1);
    // The side is too long for JPEG, so the encoder refuses it; the error must come back from
    // images_to_pdf with its own opening words.
    wide[0].picture = flat_picture(70000, 1);
    EXPECT_TRUE(images_to_pdf(std::move(wide)).error().text().starts_with("Картинка не кодируется: "));
    // The comparison is case-sensitive, so callers have to pass the extension in lower case.
    EXPECT_FALSE(is_image_extension("TIF"));
    EXPECT_FALSE(is_image_extension("gif"));
    EXPECT_TRUE(is_image_extension("tiff"));
}
