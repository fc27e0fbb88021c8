// The picture under a scanned page: img2pdf's pages, pages built here that paint something else
// first or paint the picture otherwise, and bands of rows against the whole picture.

#include "velkora-pdf/page_underlay.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/page_content.hpp"

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// A page of 300 × 200 points (the size of grey.jpg, 300 × 200 pixels) that shows `content`, with
// grey.jpg under /Im0 as an image whose dictionary holds `image_entries` beside its size.
std::string grey_scan(std::string_view content,
                      std::string_view image_entries = "/ColorSpace/DeviceGray/Filter/DCTDecode",
                      std::string_view page_entries = "") {
    // The file is read first because its size goes into the /Length of object 5. Object 6 is an
    // empty form, so a page that runs /Form Do differs from a plain scan in its operators, not in
    // what is seen. The image and page entries are pasted inside the dictionaries as they are, so
    // they must be complete PDF text.
    const std::string jpeg = read_file(picture_fixture("grey.jpg"));
    return TestPdf()
        .object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3,
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R"
                "/Resources<</XObject<</Im0 5 0 R/Form 6 0 R>>>>" +
                    std::string(page_entries) + ">>")
        .object(4, "<</Length " + std::to_string(content.size()) + ">>stream\n" + std::string(content) + "\nendstream")
        .object(5, "<</Type/XObject/Subtype/Image/Width 300/Height 200/BitsPerComponent 8" +
                       std::string(image_entries) + "/Length " + std::to_string(jpeg.size()) + ">>stream\n" + jpeg +
                       "\nendstream")
        .object(6, "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Length 0>>stream\n\nendstream")
        .with_table("/Root 1 0 R");
}

// An error is recorded as a test failure before it becomes nullopt. A caller's EXPECT_FALSE
// therefore cannot hide a page that failed to read: the test passes when the page was read and has
// no underlay.
std::optional<PageUnderlay> underlay_of(const PdfDocument& doc, std::uint64_t page) {
    auto underlay = page_underlay(doc, page);
    EXPECT_TRUE(underlay) << (underlay ? "" : pdf_error_to_string(underlay.error()));
    return underlay ? *underlay : std::nullopt;
}

}  // namespace

TEST(PageUnderlay, Img2pdfPagesOfJpegsHaveTheirPictureUnderThemAndAPngPageHasNone) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    const std::optional<PageUnderlay> grey = underlay_of(*doc, 0);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->data, read_file(picture_fixture("grey.jpg")));  // img2pdf keeps JPEG files as they are
    EXPECT_FALSE(grey->ascii85);
    EXPECT_EQ(grey->width, 300u);
    EXPECT_EQ(grey->height, 200u);
    EXPECT_TRUE(grey->grey);
    // The box is in points of the page, while width and height above are in pixels; they agree
    // because this page shows one pixel per point.
    EXPECT_EQ(grey->box.x1, 300.0);
    EXPECT_EQ(grey->box.y1, 200.0);

    const std::optional<PageUnderlay> colour = underlay_of(*doc, 1);
    ASSERT_TRUE(colour);
    EXPECT_FALSE(colour->grey);
    EXPECT_EQ(colour->width, 240u);
    EXPECT_EQ(colour->height, 320u);

    EXPECT_FALSE(underlay_of(*doc, 2));  // Flate-compressed
    // An index past the last page is an error, not a page without a picture. page_underlay is
    // called directly because underlay_of would record that error as a failure.
    EXPECT_FALSE(page_underlay(*doc, 3));
}

TEST(PageUnderlay, ContentPaintedOverThePictureLaterLeavesItUnder) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    // Appended content runs after the picture, so it may cover the picture but does not change
    // what lies beneath. The second piece is text in mode 3, which is invisible; the same text
    // placed before the picture costs the page its underlay in the table of refusals below.
    ASSERT_TRUE(append_page_content(*doc, 0, "0 0 1 rg 10 10 50 50 re f"));
    ASSERT_TRUE(append_page_content(*doc, 0, "BT /F1 12 Tf 3 Tr (a) Tj ET"));
    EXPECT_TRUE(underlay_of(*doc, 0));

    // Matrices set and restored, and a text object that shows nothing, before the picture.
    auto built = open_pdf(
        grey_scan("q 1 0 0 1 0 0 cm BT /F1 12 Tf 14.4 TL ET q 300 0 0 200 0 0 cm /Im0 Do Q "
                  "0 g 5 5 10 10 re f Q"));
    // Setting a matrix, a font or a leading paints nothing, so the picture is still painted first.
    // The first cm is the identity, so together with the second it still gives 300 0 0 200 0 0,
    // which fills the box.
    ASSERT_TRUE(built);
    EXPECT_TRUE(underlay_of(*built, 0));
}

TEST(PageUnderlay, APictureWrittenAsAscii85TextGivesTheRowsOfItsJpeg) {
    const std::string jpeg = read_file(picture_fixture("grey.jpg"));
    std::string text;  // ASCII85 of the file, written here
    // Four bytes make one big-endian 32-bit number, written as five base-85 digits starting at
    // '!'. A short last group is padded with zero bytes and keeps n + 1 digits: the single byte
    // 0x4D becomes 77 * 2^24, whose first two digits are 24 and 63, written "9`".
    for (std::size_t i = 0; i < jpeg.size(); i += 4) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(4, jpeg.size() - i);
        // The cast to unsigned char matters because bytes of 0x80 and above would be negative
        // where char is signed and would spoil the sum.
        for (std::size_t k = 0; k < 4; ++k) group = group * 256 + (k < n ? static_cast<unsigned char>(jpeg[i + k]) : 0);
        char digits[5];
        // The remainder gives the lowest digit first, so the array is filled from its end.
        for (int k = 4; k >= 0; --k, group /= 85) digits[k] = static_cast<char>('!' + group % 85);
        text.append(digits, n + 1);
    }
    text += "~>";
    // The fixed /Length 31 of object 4 counts the 30 characters of content and the newline before
    // endstream, so it has to change with the content.
    const std::string pdf =
        TestPdf()
            .object(1, "<</Type/Catalog/Pages 2 0 R>>")
            .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
            .object(
                3,
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Resources<</XObject<</Im0 5 0 R>>>>>>")
            .object(4, "<</Length 31>>stream\nq 300 0 0 200 0 0 cm /Im0 Do Q\nendstream")
            .object(5,
                    "<</Subtype/Image/Width 300/Height 200/BitsPerComponent 8/ColorSpace/DeviceGray"
                    "/Filter[/ASCII85Decode/DCTDecode]/Length " +
                        std::to_string(text.size()) + ">>stream\n" + text + "\nendstream")
            .with_table("/Root 1 0 R");
    auto doc = open_pdf(pdf);
    ASSERT_TRUE(doc);
    const std::optional<PageUnderlay> underlay = underlay_of(*doc, 0);
    ASSERT_TRUE(underlay);
    EXPECT_TRUE(underlay->ascii85);
    // The data stays encoded, end mark "~>" included; undoing the ASCII85 is left to
    // underlay_rows, which learns of it from the ascii85 flag.
    EXPECT_EQ(underlay->data, text);
    // Its rows are those of the JPEG file itself.
    const PageUnderlay plain{jpeg, false, 300, 200, true, underlay->box};
    const std::optional<UnderlayRows> rows = underlay_rows(*underlay, 50, 20), expected = underlay_rows(plain, 50, 20);
    ASSERT_TRUE(rows && expected);
    EXPECT_TRUE(rows->samples == expected->samples);
    PageUnderlay broken = *underlay;
    // Position 10 falls in the third group of five characters, near the head of the JPEG data, so
    // the damage comes long before the rows asked for.
    broken.data.insert(10, "\x7f");  // not an ASCII85 character
    EXPECT_FALSE(underlay_rows(broken, 50, 20));
}

TEST(PageUnderlay, PagesThatDoNotPaintAPlainPictureFirstOverTheirBoxHaveNone) {
    struct Case {
        const char* what;
        std::string pdf;
    };
    // The matrix stretches the unit square of the image over the whole 300 x 200 box; the cases
    // below change one thing about this page or its content.
    const std::string paint = "q 300 0 0 200 0 0 cm /Im0 Do Q";
    // The geometry cases show how exact the fit must be. "Moved" covers x from 1 to 301 and leaves
    // a strip one point wide bare; "upside down" covers the very same box, but with the picture's
    // top edge at y = 0; "the matrix restored before" shrinks the picture to one point by one. The
    // image cases alter how the samples are decoded or shown, so the plain rows of the JPEG would
    // not stand for what the page shows.
    const Case cases[] = {
        {"a rectangle first", grey_scan("1 g 0 0 10 10 re f " + paint)},
        {"a graphics state first", grey_scan("/G0 gs " + paint)},
        {"text shown first, even unseen", grey_scan("BT /F1 12 Tf 3 Tr (a) Tj ET " + paint)},
        {"a filter before the picture's own",
         grey_scan(paint, "/ColorSpace/DeviceGray/Filter[/FlateDecode/DCTDecode]")},
        {"a form first", grey_scan("/Form Do " + paint)},
        {"half the page", grey_scan("q 150 0 0 200 0 0 cm /Im0 Do Q")},
        {"moved", grey_scan("q 300 0 0 200 1 0 cm /Im0 Do Q")},
        {"upside down", grey_scan("q 300 0 0 -200 0 200 cm /Im0 Do Q")},
        {"the matrix restored before", grey_scan("q 300 0 0 200 0 0 cm Q /Im0 Do")},
        {"a soft mask", grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode/SMask 6 0 R")},
        {"a decode array", grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode/Decode[1 0]")},
        {"decode parameters",
         grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode/DecodeParms<</ColorTransform 0>>")},
        {"no filter", grey_scan(paint, "/ColorSpace/DeviceGray")},
        {"a calibrated colour space", grey_scan(paint, "/ColorSpace[/CalGray<</WhitePoint[1 1 1]>>]/Filter/DCTDecode")},
        {"a turned page", grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode", "/Rotate 90")},
        {"a transparency group",
         grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode", "/Group<</S/Transparency/CS/DeviceRGB>>")},
        {"a smaller crop box", grey_scan(paint, "/ColorSpace/DeviceGray/Filter/DCTDecode", "/CropBox[0 0 300 100]")},
    };
    for (const Case& c : cases) {
        auto doc = open_pdf(c.pdf);
        ASSERT_TRUE(doc) << c.what;
        EXPECT_FALSE(underlay_of(*doc, 0)) << c.what;
    }
    // The same page without a change does have an underlay, which ties the refusals above to their
    // one difference and not to the way grey_scan builds pages.
    auto plain = open_pdf(grey_scan(paint));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(underlay_of(*plain, 0));
}

TEST(PageUnderlay, BandsOfRowsAreThoseOfTheWholePicture) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    // Page 0 is grey and page 1 is colour, so bands are checked with one and with three components
    // per pixel.
    for (const std::uint64_t page : {0, 1}) {
        const std::optional<PageUnderlay> underlay = underlay_of(*doc, page);
        ASSERT_TRUE(underlay);
        // Decoded from the first row on, nothing skipped.
        const std::optional<UnderlayRows> whole = underlay_rows(*underlay, 0, underlay->height);
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->rows, underlay->height);
        // Rows are packed without padding: 300 bytes for the grey page, 240 * 3 = 720 for the
        // colour one.
        const std::size_t row_bytes = std::size_t{whole->width} * whole->components;
        // Here count is what is asked for and rows what must come back; they differ when the band
        // runs past the bottom.
        struct Band {
            std::uint32_t first, count, rows;
        };
        const std::uint32_t height = underlay->height;
        // JPEG codes rows in blocks of at least 8, so starts at 7 and at height / 2 + 3 (103 or
        // 163) fall inside a block. With a height of 200, asking for 100 rows from 180 gives the
        // 20 that remain, and 5 rows from 199 give one.
        for (const Band band : {Band{0, 1, 1}, Band{7, 30, 30}, Band{height / 2 + 3, 17, 17},
                                Band{height - 20, 100, 20}, Band{height - 1, 5, 1}}) {
            const std::optional<UnderlayRows> rows = underlay_rows(*underlay, band.first, band.count);
            ASSERT_TRUE(rows) << band.first;
            EXPECT_EQ(rows->width, underlay->width);
            EXPECT_EQ(rows->components, underlay->grey ? 1u : 3u);
            ASSERT_EQ(rows->rows, band.rows) << band.first;
            // For the band from row 7 of the grey page this compares 30 * 300 = 9000 bytes from
            // offset 2100. Using == inside EXPECT_TRUE keeps raw samples out of the failure
            // message.
            EXPECT_TRUE(rows->samples == whole->samples.substr(band.first * row_bytes, band.rows * row_bytes))
                << "rows from " << band.first;
        }
        // A band that starts below the last row, or asks for no rows, gives nothing instead of an
        // empty result.
        EXPECT_FALSE(underlay_rows(*underlay, height, 1));
        EXPECT_FALSE(underlay_rows(*underlay, 0, 0));
    }
}

TEST(PageUnderlay, ACutOffPictureGivesTheRowsBeforeTheCutOnly) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    std::optional<PageUnderlay> underlay = underlay_of(*doc, 1);  // colour, 240 x 320
    ASSERT_TRUE(underlay);
    const std::optional<UnderlayRows> whole = underlay_rows(*underlay, 0, underlay->height);
    ASSERT_TRUE(whole);
    PageUnderlay cut = *underlay;
    // Two thirds of the bytes are kept, which leaves the headers and the upper rows whole.
    cut.data.resize(cut.data.size() * 2 / 3);
    const std::optional<UnderlayRows> top = underlay_rows(cut, 0, 16);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->samples == whole->samples.substr(0, top->samples.size()));
    // A band that reaches the missing data fails as a whole, with no partial or filled-in rows.
    // Running past the bottom of a complete picture is different: there the band is shortened.
    EXPECT_FALSE(underlay_rows(cut, 0, underlay->height));
    EXPECT_FALSE(underlay_rows(cut, underlay->height - 10, 10));
}

TEST(PageUnderlay, APictureOtherThanItsDictionarySaysGivesNoRows) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    std::optional<PageUnderlay> underlay = underlay_of(*doc, 0);
    ASSERT_TRUE(underlay);
    // The first two copies keep a sound JPEG and change what is said of it: 201 rows where the
    // file has 200, and colour where it has one component. Rows 0 to 9 exist in both, so it is the
    // mismatch that must refuse them.
    PageUnderlay taller = *underlay, coloured = *underlay, broken = *underlay;
    taller.height += 1;
    coloured.grey = false;
    broken.data = "not a JPEG file";
    for (const PageUnderlay* wrong : {&taller, &coloured, &broken}) EXPECT_FALSE(underlay_rows(*wrong, 0, 10));
}
