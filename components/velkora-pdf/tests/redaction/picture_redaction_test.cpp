// Pictures under redaction areas, read back with pdfimages: blanked samples where the area lies,
// the others unchanged; pictures that cannot be blanked gone from the page.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "outside_checks.hpp"
#include "redacted_file.hpp"
#include "text/pdf_builder.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// Columns [c0, c1) and rows [r0, r1) of a picture, row 0 at the top.
struct Cleared {
    // The end column and end row are not part of the rectangle: {2, 4, 0, 2} covers columns 2 and
    // 3 and rows 0 and 1.
    std::uint32_t c0, c1, r0, r1;
    bool holds(std::uint32_t c, std::uint32_t r) const { return c0 <= c && c < c1 && r0 <= r && r < r1; }
};

// Every sample inside one of the rectangles is `cleared`, every other one as it was.
void expect_blanked(const Picture& before, const Picture& after, const std::vector<Cleared>& rects,
                    std::uint8_t cleared = 0) {
    // The sizes are asserted first because the loops below index both pictures with the size of
    // `before`.
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    ASSERT_EQ(after.channels, before.channels);
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < before.height; ++r)
        for (std::uint32_t c = 0; c < before.width; ++c) {
            const bool inside = std::any_of(rects.begin(), rects.end(),
                                            [&](const Cleared& x) { return x.holds(c, r); });
            for (std::uint32_t k = 0; k < before.channels; ++k) {
                const std::uint8_t want = inside ? cleared : before.sample(c, r, k);
                // The counter goes up on each mismatch, but just the first five are printed, so a
                // picture that is wrong throughout does not flood the log. The total is checked at
                // the end.
                if (after.sample(c, r, k) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << c << ", " << r << " channel " << k << ": "
                                  << int(after.sample(c, r, k)) << " instead of " << int(want);
            }
        }
    EXPECT_EQ(wrong, 0u);
}

std::vector<ListedImage> images_on(const std::string& path, int page) {
    std::vector<ListedImage> found;
    for (const ListedImage& image : pdfimages_list(path))
        if (image.page == page) found.push_back(image);
    return found;
}

// img2pdf's pages hold one 96 × 64 picture at one pixel a point. The area's corners fall inside
// pixels, so the cleared rectangle is the whole pixels it touches: columns 10 to 40, rows
// 64 - 35.75 = 28.25 down to 64 - 20.25 = 43.75, that is 28 to 43.
const PdfRect kPictureArea{10.5, 20.25, 40.5, 35.75};
// Inclusive columns 10 to 40 and rows 28 to 43, written with ends one past the last.
const Cleared kPictureCleared{10, 41, 28, 44};

struct Img2pdfPage {
    const char* name;
    int page;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the
// struct's bytes.
void PrintTo(const Img2pdfPage& page, std::ostream* out) { *out << page.name; }

class BlankedPicture : public ::testing::TestWithParam<Img2pdfPage> {};

TEST_P(BlankedPicture, LosesTheRectangleUnderTheAreaAndKeepsEveryOtherPixel) {
    // The tools count pages from 1 and the redaction from 0, hence page - 1 below. The last check
    // of the test looks at the page after this one, page % 4 + 1, which for pages 1, 2 and 3 is 2,
    // 3 and 4.
    const int page = GetParam().page;
    const std::string source = fixture_path("pictures.pdf");
    TempFolder folder("velkora-redaction");
    const std::string out = redacted_file(folder, source, {{static_cast<std::uint64_t>(page - 1), {kPictureArea}}});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(out)));

    const auto listed = images_on(out, page);
    ASSERT_EQ(listed.size(), 1u);
    // pdfimages reports "image" for data that is neither JPEG nor another special format. A
    // blanked JPEG must come back this way: compressing it as JPEG again would alter pixels
    // outside the area, and the exact comparison below would fail.
    EXPECT_EQ(listed[0].encoding, "image");
    EXPECT_EQ(listed[0].width, 96u);
    EXPECT_EQ(listed[0].height, 64u);

    const auto before = pdfimages_png(source, page), after = pdfimages_png(out, page);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    expect_blanked(before[0], after[0], {kPictureCleared});
    // The other pages keep their pictures as they were.
    EXPECT_EQ(images_on(out, page % 4 + 1).at(0).encoding, images_on(source, page % 4 + 1).at(0).encoding);
}

INSTANTIATE_TEST_SUITE_P(Img2pdf, BlankedPicture,
                         ::testing::Values(Img2pdfPage{"GreyJpeg", 1}, Img2pdfPage{"RgbJpeg", 2},
                                           Img2pdfPage{"PngWithPredictor", 3}),
                         [](const ::testing::TestParamInfo<Img2pdfPage>& param) { return param.param.name; });

// Two pictures that are taken out instead of blanked. For the first, the fourth page's picture, it
// is not enough that the page no longer draws it: the filter's name must be gone from the whole
// file, so the picture object was not written either.
TEST(PictureRedaction, PicturesThatCannotBeBlankedLeaveThePage) {
    TempFolder folder("velkora-redaction");
    // A JPEG 2000 picture (img2pdf) and an inline picture (reportlab) under areas.
    const std::string jpx = redacted_file(folder, fixture_path("pictures.pdf"), {{3, {kPictureArea}}});
    EXPECT_TRUE(images_on(jpx, 4).empty());
    EXPECT_EQ(qdf_dump(jpx).find("/JPXDecode"), std::string::npos);
    // The picture of another page in the same file has to survive.
    EXPECT_EQ(images_on(jpx, 1).size(), 1u);
    const std::string form = fixture_path("reportlab-form.pdf");
    // The inline picture must be visible to pdfimages beforehand, or its absence afterwards would
    // prove nothing.
    ASSERT_EQ(images_on(form, 1).size(), 1u);
    TempFolder second("velkora-redaction");
    const std::string inline_gone = redacted_file(second, form, {{0, {{80, 570, 90, 580}}}});
    EXPECT_TRUE(images_on(inline_gone, 1).empty());
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(inline_gone)));
}

// Samples of a W × H picture with n components, none of them 0.
std::string pattern(int width, int height, int components) {
    std::string data;
    // The remainder lies between 0 and 249 and 1 is added, so samples run from 1 to 250 and cannot
    // be mistaken for the cleared value 0. For x 1, y 2 and component 1 the sum is 31 + 34 + 50 =
    // 115, which gives 116.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k) data += static_cast<char>(1 + (x * 31 + y * 17 + k * 50) % 250);
    return data;
}

// A file whose pages are 100 × 100 points, each with its content and resources text; `objects`
// adds the pictures (from object 20 on).
std::string picture_file(const std::vector<std::pair<std::string, std::string>>& pages,
                         const std::map<std::uint32_t, std::pair<std::string, std::string>>& streams) {
    PdfBuilder builder;
    std::string kids;
    // Each page takes two numbers, the page and then its content: 3 and 4, 5 and 6, and so on.
    // Eight pages end at 18, so up to eight leave the numbers from 20 on free for the streams.
    std::uint32_t number = 3;
    for (const auto& [content, resources] : pages) {
        kids += fmt::format("{} 0 R ", number);
        builder.object(number, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents {} 0 R"
                                           "/Resources {}>>",
                                           number + 1, resources));
        builder.stream(number + 1, "", content);
        number += 2;
    }
    builder.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    builder.object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages.size()));
    for (const auto& [id, stream] : streams) builder.stream(id, stream.first, stream.second);
    return builder.bytes();
}

// `extra` follows the bit depth without a space, so it must begin with a slash. The caller
// supplies data already compressed and of the matching size, except where a test wants a mismatch.
std::string flate_image(int width, int height, std::string_view extra = "/ColorSpace/DeviceRGB", int bits = 8) {
    return fmt::format("/Type/XObject/Subtype/Image/Width {}/Height {}/BitsPerComponent {}{}/Filter/FlateDecode", width,
                       height, bits, extra);
}

// Both pages name the same object 20, so blanking it in place would damage page 2 as well. Page 1
// has to end up with a changed picture while page 2 keeps the original.
TEST(PictureRedaction, ASharedPictureStaysWholeOnTheOtherPage) {
    const std::string page = "q 80 0 0 80 10 10 cm /Im Do Q";
    const std::string resources = "<</XObject<</Im 20 0 R>>>>";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write("shared.pdf",
                                            picture_file({{page, resources}, {page, resources}},
                                                         {{20, {flate_image(8, 8), zlib_compress(pattern(8, 8, 3))}}}));
    TempFolder second("velkora-redaction");
    // x 30..50 → u 0.25..0.5 → columns 2, 3; y 70..90 → v 0.75..1 → rows 0, 1.
    const std::string out = redacted_file(second, source, {{0, {{30, 70, 50, 90}}}});
    // Both pages draw the same object, so the picture read from page 1 serves as the original for
    // both comparisons.
    const auto original = pdfimages_png(source, 1);
    ASSERT_EQ(original.size(), 1u);
    expect_blanked(original[0], pdfimages_png(out, 1).at(0), {{2, 4, 0, 2}});
    // An empty list of rectangles demands that no pixel differs.
    expect_blanked(original[0], pdfimages_png(out, 2).at(0), {});
}

// Four pixels over 40 points make each pixel 10 points wide. The two areas hit opposite corners of
// the picture, one in each drawing, and both corners have to be cleared in the result.
TEST(PictureRedaction, OnePictureDrawnTwiceLosesBothAreasInOneCopy) {
    // The same picture left and right; one area over each copy.
    const std::string content = "q 40 0 0 40 0 30 cm /Im Do Q q 40 0 0 40 60 30 cm /Im Do Q";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write("twice.pdf",
                                            picture_file({{content, "<</XObject<</Im 20 0 R>>>>"}},
                                                         {{20, {flate_image(4, 4), zlib_compress(pattern(4, 4, 3))}}}));
    TempFolder second("velkora-redaction");
    // Left copy: x 0..10 → column 0, y 60..70 → rows 0; right copy: x 90..100 → column 3, y 30..40 → row 3.
    const std::string out = redacted_file(second, source, {{0, {{0, 60, 10, 70}, {90, 30, 100, 40}}}});
    const auto before = pdfimages_png(source, 1), after = pdfimages_png(out, 1);
    // pdfimages gives one picture for each time the page draws one, so a single object drawn twice
    // counts as two.
    ASSERT_EQ(after.size(), 2u);
    // Each drawing is expected to show both cleared corners, including the one that was covered in
    // the other drawing; two separately blanked copies would show one corner each.
    for (const Picture& drawn : after) expect_blanked(before.at(0), drawn, {{0, 1, 0, 1}, {3, 4, 3, 4}});
}

// The area has to be carried back through the picture's matrix; a rectangle scaled along the
// page's axes would clear the wrong samples. Rows count from the top while v counts from the
// bottom, so with 4 rows v 0.125 is row position 3.5 and v 0.375 is 2.5.
TEST(PictureRedaction, ATurnedPictureIsClearedInItsOwnRows) {
    // Turned by 90 degrees: u runs up the page from y 10 (80 points for 8 columns), v runs left
    // from x 90 (40 points for 4 rows).
    const std::string content = "q 0 80 -40 0 90 10 cm /Im Do Q";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write("turned.pdf",
                                            picture_file({{content, "<</XObject<</Im 20 0 R>>>>"}},
                                                         {{20, {flate_image(8, 4), zlib_compress(pattern(8, 4, 3))}}}));
    TempFolder second("velkora-redaction");
    // x 75..85 → v 0.125..0.375 → rows 2.5..3.5 → 2, 3; y 30..50 → u 0.25..0.5 → columns 2, 3.
    const std::string out = redacted_file(second, source, {{0, {{75, 30, 85, 50}}}});
    expect_blanked(pdfimages_png(source, 1).at(0), pdfimages_png(out, 1).at(0), {{2, 4, 2, 4}});
}

// The mask has its own size, so the area is worked out for it separately: u 0.25 to 0.5 covers
// columns 2 and 3 of the eight in the picture, but just column 1 of the four in the mask. A mask
// left whole would still show the outline of what was removed.
TEST(PictureRedaction, TheSoftMaskIsClearedWithThePicture) {
    const std::string content = "q 80 0 0 80 10 10 cm /Im Do Q";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write(
        "smask.pdf",
        picture_file({{content, "<</XObject<</Im 20 0 R>>>>"}},
                     {{20, {flate_image(8, 8, "/ColorSpace/DeviceRGB/SMask 21 0 R"), zlib_compress(pattern(8, 8, 3))}},
                      {21, {flate_image(4, 4, "/ColorSpace/DeviceGray"), zlib_compress(pattern(4, 4, 1))}}}));
    TempFolder second("velkora-redaction");
    // x 30..50, y 70..90: picture columns 2, 3 and rows 0, 1; mask column 1 and row 0.
    const std::string out = redacted_file(second, source, {{0, {{30, 70, 50, 90}}}});
    const auto before = pdfimages_png(source, 1), after = pdfimages_png(out, 1);
    // The soft mask is listed as a picture of its own, straight after the one it belongs to.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(images_on(out, 1).at(1).type, "smask");
    expect_blanked(before[0], after[0], {{2, 4, 0, 2}});
    expect_blanked(before[1], after[1], {{1, 2, 0, 1}});
}

// The mask is 16 wide, so u 0.25 to 0.5 covers columns 4 to 7. Each row takes two bytes and four
// rows make the 8 bytes given. Clearing sets bits to 0, which in a mask of this kind means
// painted, so the blanked samples of the picture show there.
TEST(PictureRedaction, TheStencilMaskIsClearedWithThePicture) {
    const std::string content = "q 80 0 0 80 10 10 cm /Im Do Q";
    TempFolder folder("velkora-redaction");
    // Mask rows of 16 bits (two bytes), every bit set.
    const std::string source = folder.write(
        "mask.pdf",
        picture_file({{content, "<</XObject<</Im 20 0 R>>>>"}},
                     {{20, {flate_image(8, 8, "/ColorSpace/DeviceRGB/Mask 21 0 R"), zlib_compress(pattern(8, 8, 3))}},
                      {21,
                       {"/Type/XObject/Subtype/Image/Width 16/Height 4/ImageMask true/Filter/FlateDecode",
                        zlib_compress(std::string(8, '\xFF'))}}}));
    TempFolder second("velkora-redaction");
    // x 30..50, y 70..90: picture columns 2, 3 and rows 0, 1; mask columns 4 to 7 and row 0.
    const std::string out = redacted_file(second, source, {{0, {{30, 70, 50, 90}}}});
    const auto before = pdfimages_png(source, 1), after = pdfimages_png(out, 1);
    ASSERT_EQ(after.size(), 2u);
    // The default cleared value 0 applies to the picture; the mask below needs 255 because of the
    // way pdfimages writes its bits.
    expect_blanked(before[0], after[0], {{2, 4, 0, 2}});
    // pdfimages writes a stencil bit of 0 (painted) as white.
    expect_blanked(before[1], after[1], {{4, 8, 0, 1}}, 255);
}

// The grey JPEG of img2pdf's first page.
std::string fixture_jpeg() {
    // Takes the first entry of the page's XObject resources and returns the stream's data without
    // decoding it, which for a JPEG picture is the JPEG file itself. Failures give an empty
    // string, and the caller asserts that it got something.
    auto doc = load_pdf_document(read_file(fixture_path("pictures.pdf")));
    EXPECT_TRUE(doc);
    if (!doc) return {};
    auto resources = page_resources(**doc, 0);
    const PdfObject* pictures = resources ? resources->find("XObject") : nullptr;
    if (pictures == nullptr || pictures->dictionary() == nullptr || pictures->dictionary()->empty()) return {};
    auto image = resolve_object(**doc, pictures->dictionary()->begin()->value);
    return image && image->stream() ? image->stream()->data : std::string();
}

// The JPEG with the size in its frame header changed.
std::string with_jpeg_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    // FF C0 opens a baseline frame header. Two marker bytes, two of length and one of precision
    // come first, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte first:
    // 65000 is written as FD E8.
    const std::size_t frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    if (frame == std::string::npos) return jpeg;
    jpeg[frame + 5] = static_cast<char>(height >> 8), jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8), jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// The size in the dictionary is free to differ from the one in the JPEG data, which two of the
// cases below rely on.
std::string jpeg_image(int width, int height) {
    return fmt::format(
        "/Type/XObject/Subtype/Image/Width {}/Height {}/BitsPerComponent 8/ColorSpace/DeviceGray"
        "/Filter/DCTDecode",
        width, height);
}

// Where single samples cannot be cleared, the whole picture has to go, and the redaction still
// succeeds. Each case gives one reason, from sample depth and colour space to filters and sizes.
TEST(PictureRedaction, PicturesBeyondBlankingAreRemovedWhole) {
    const std::string grey_jpeg = fixture_jpeg();
    ASSERT_FALSE(grey_jpeg.empty());
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        bool listed = true;  // whether pdfimages lists the picture of the source
    };
    const std::string rgb = zlib_compress(pattern(4, 4, 3));
    // Some sizes worked out: at sixteen bits a row of 4 RGB pixels takes 24 bytes, which
    // pattern(8, 4, 3) supplies. Three rows of 12 bytes are 36 where 48 are needed. 20000 by 20000
    // RGB pixels would be 1.2 billion bytes, and 4294967296 squared is 2 to the power 64, which
    // wraps to 0 in 64-bit arithmetic. The dictionary says 97 columns where the JPEG has 96.
    const std::vector<Case> cases = {
        {"one bit per component",
         "/Type/XObject/Subtype/Image/Width 4/Height 4/BitsPerComponent 1/ColorSpace/DeviceGray",
         std::string(4, '\x55')},
        {"sixteen bits per component", flate_image(4, 4, "/ColorSpace/DeviceRGB", 16), zlib_compress(pattern(8, 4, 3))},
        {"stencil mask", "/Type/XObject/Subtype/Image/Width 8/Height 4/ImageMask true", std::string(4, '\x0F')},
        {"separation colour space", flate_image(4, 4, "/ColorSpace[/Separation/Spot/DeviceCMYK 30 0 R]"),
         zlib_compress(pattern(4, 4, 1))},
        {"LZW data",
         "/Type/XObject/Subtype/Image/Width 4/Height 4/BitsPerComponent 8/ColorSpace/DeviceGray"
         "/Filter/LZWDecode",
         std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)},
        {"fax data",
         "/Type/XObject/Subtype/Image/Width 4/Height 4/BitsPerComponent 1/ColorSpace/DeviceGray"
         "/Filter/CCITTFaxDecode",
         std::string(4, '\0')},
        {"too few samples", flate_image(4, 4), zlib_compress(pattern(4, 3, 3))},
        {"an unreadable soft mask", flate_image(4, 4, "/ColorSpace/DeviceRGB/SMask 21 0 R"), rgb},
        // Sizes past the decoding limit, or past 64 bits, are refused before anything is decoded.
        {"samples past the decoding limit", flate_image(20000, 20000), rgb},
        {"a size past 64 bits",
         flate_image(4, 4).replace(flate_image(4, 4).find("/Width 4/Height 4"), 17,
                                   "/Width 4294967296/Height 4294967296"),
         rgb, false},
        {"a JPEG of another size than the dictionary's", jpeg_image(97, 64), grey_jpeg},
        {"a JPEG past the decoding limit", jpeg_image(65000, 65000), with_jpeg_size(grey_jpeg, 65000, 65000)},
    };
    for (const Case& c : cases) {
        TempFolder folder("velkora-redaction");
        // Every case gets the same page: the picture from 10 to 90 both ways, and a word at 5, 5
        // that the area does not reach. Objects 21 and 30 are always in the file, though just the
        // soft mask case and the separation case refer to them.
        const std::string source = folder.write(
            "source.pdf",
            picture_file({{"q 80 0 0 80 10 10 cm /Im Do Q BT /F1 12 Tf 5 5 Td (kept) Tj ET",
                           "<</XObject<</Im 20 0 R>>/Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>"}},
                         {{20, {c.dict, c.data}},
                          {21,
                           {"/Type/XObject/Subtype/Image/Width 2/Height 2/BitsPerComponent 8/ColorSpace/DeviceGray"
                            "/Filter/LZWDecode",
                            std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)}},
                          {30, {"/FunctionType 4/Domain[0 1]/Range[0 1 0 1 0 1 0 1]", "{0 0 0}"}}}));
        if (c.listed) {
            // Checks that the source does show its picture. The case with a size past 64 bits is
            // exempt because pdfimages does not list it even before the redaction.
            ASSERT_FALSE(images_on(source, 1).empty()) << c.name;
        }
        TempFolder second("velkora-redaction");
        const std::string out = redacted_file(second, source, {{0, {{30, 30, 40, 40}}}});
        EXPECT_TRUE(images_on(out, 1).empty()) << c.name;
        // Nothing refers to the picture any more, so its samples are not written.
        EXPECT_EQ(qdf_dump(out).find("/Subtype /Image"), std::string::npos) << c.name;
        // Taking the picture out must leave the rest of the content as it was and the file well
        // formed.
        EXPECT_NE(plain_text(out).find("kept"), std::string::npos) << c.name;
        EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(out))) << c.name;
    }
}

// The area covers a corner of the left drawing, which spans x 0 to 40 and y 30 to 70. That drawing
// goes, but the right one lies under no area, so the picture and its resource name must remain for
// it.
TEST(PictureRedaction, ARemovedPictureDrawnElsewhereOnThePageStaysThere) {
    // An LZW picture, which cannot be blanked, drawn on the left and on the right.
    const std::string content = "q 40 0 0 40 0 30 cm /Im Do Q q 40 0 0 40 60 30 cm /Im Do Q";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write(
        "twice.pdf", picture_file({{content, "<</XObject<</Im 20 0 R>>>>"}},
                                  {{20,
                                    {"/Type/XObject/Subtype/Image/Width 2/Height 2/BitsPerComponent 8"
                                     "/ColorSpace/DeviceGray/Filter/LZWDecode",
                                     std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)}}}));
    TempFolder second("velkora-redaction");
    const std::string out = redacted_file(second, source, {{0, {{0, 60, 10, 70}}}});
    EXPECT_EQ(images_on(out, 1).size(), 1u);
}

// A shared edge is no overlap, and then the picture is not decoded and stored again: the listing
// still says jpeg, where a blanked picture would say image.
TEST(PictureRedaction, APictureThatOnlyTouchesAnAreaStaysAsItWas) {
    const std::string source = fixture_path("pictures.pdf");
    TempFolder folder("velkora-redaction");
    // The picture covers 0..96 × 0..64; the area starts at its right edge.
    const std::string out = redacted_file(folder, source, {{0, {{96, 10, 120, 30}}}});
    EXPECT_EQ(images_on(out, 1).at(0).encoding, "jpeg");
}

// The form has no /Resources and finds /A, /B and /F1 through the page. Once a form has resources
// of its own, names are looked up there and not on the page, so a rewritten form must still be
// able to reach the untouched picture and the font as well as the blanked one.
TEST(PictureRedaction, AFormWithoutResourcesKeepsWhatItWasPaintedWith) {
    // The form draws two pictures and a word from the page's resources.
    const std::string form =
        "q 40 0 0 40 0 0 cm /A Do Q q 40 0 0 40 50 0 cm /B Do Q BT /F1 10 Tf 0 45 Td (formword) Tj ET";
    TempFolder folder("velkora-redaction");
    const std::string source = folder.write(
        "form.pdf", picture_file({{"q 1 0 0 1 5 5 cm /Fm Do Q",
                                   "<</XObject<</Fm 22 0 R/A 20 0 R/B 21 0 R>>"
                                   "/Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>"}},
                                 {{20, {flate_image(4, 4), zlib_compress(pattern(4, 4, 3))}},
                                  {21, {flate_image(4, 4), zlib_compress(pattern(4, 4, 3))}},
                                  {22, {"/Type/XObject/Subtype/Form/BBox[0 0 100 100]", form}}}));
    TempFolder second("velkora-redaction");
    // Over the left picture's lower left pixel: x 5..15, y 5..15.
    const std::string out = redacted_file(second, source, {{0, {{5, 5, 14, 14}}}});
    const auto before = pdfimages_png(source, 1), after = pdfimages_png(out, 1);
    ASSERT_EQ(after.size(), 2u);
    // The left picture spans 5 to 45 with 10 points a pixel. The area ends at 14, so u and v run
    // from 0 to 0.225: column 0, and counted from the top the last row, 3.
    expect_blanked(before[0], after[0], {{0, 1, 3, 4}});
    // The second picture, drawn from x 55 on, must come back unchanged.
    expect_blanked(before[1], after[1], {});
    EXPECT_NE(plain_text(out).find("formword"), std::string::npos);
}

// Data that cannot be decompressed is an error and not a reason to drop the picture. This differs
// from the case of too few samples above, where the data decompresses properly but is short, and
// the picture is removed.
TEST(PictureRedaction, DamagedPictureDataStopsTheRedaction) {
    const std::string whole = zlib_compress(pattern(8, 8, 3));
    // One text that was never zlib data, and one real stream cut in half.
    for (const std::string& data : {std::string("not zlib data at all"), whole.substr(0, whole.size() / 2)}) {
        auto doc = load_pdf_document(picture_file({{"q 80 0 0 80 10 10 cm /Im Do Q", "<</XObject<</Im 20 0 R>>>>"}},
                                                  {{20, {flate_image(8, 8), data}}}));
        ASSERT_TRUE(doc);
        // redact_page is called directly so that the kind of its error can be checked.
        auto done = redact_page(**doc, 0, {{30, 30, 40, 40}});
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind(), PdfErrorKind::StreamDecode) << pdf_error_to_string(done.error());
    }
}

}  // namespace
