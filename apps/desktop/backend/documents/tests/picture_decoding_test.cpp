// Decoding picture files into page pictures: formats, resolutions, TIFF frames and the pixel
// budgets, checked against ImageMagick's reading of the same files.

#include <algorithm>
#include <cctype>
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"
#include "velkora-documents/imagedoc/limits.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"

#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::image;
using namespace velkora::imagedoc;
using namespace velkora::test_support;

namespace {

// ImageMagick's samples of a picture: "rgb", "rgba" or "gray", 8 bits.
std::vector<std::uint8_t> magick_samples(const std::string& name, const std::string& format) {
    // ImageMagick writes the raw samples to standard output, so the vector holds nothing but
    // pixels, row by row. The suffix [0] takes only the first frame of a file with several, and
    // -depth 8 brings 16-bit files down to one byte per channel.
    const ToolRun run = run_tool("/usr/bin/convert " + quoted(fixture(name)) + "[0] -depth 8 " + format + ":-");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    return {run.out.begin(), run.out.end()};
}

// An empty picture comes back when decoding fails or gives a page count other than one. The
// caller's comparison of sample counts then fails, and no missing page is read.
Picture decode_one(const std::string& name, const std::string& extension) {
    auto pictures = decode_image_file(fixture_bytes(name), extension);
    EXPECT_TRUE(pictures.has_value()) << (pictures ? std::string() : pictures.error().text());
    if (!pictures || pictures->size() != 1) return {};
    return std::move(pictures->front().picture);
}

// Low byte first: 24 written in 4 bytes gives 18 00 00 00. The callers depend on this order
// because the TIFF header they write begins with II, the little-endian mark.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A classic TIFF of one 1-bit frame whose header claims `width` × `height` and that holds a few
// bytes of samples only.
std::string claimed_tiff(std::uint32_t width, std::uint32_t height) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    // Tags must rise in a TIFF directory, so keep the order when adding one. Tag 278 equals the
    // height, which puts all rows in a single strip; tags 273 and 279 place that strip at offset 8
    // with 16 bytes, whatever size the header claims.
    const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 1},      {259, 3, 1},
                             {262, 3, 1},     {273, 4, 8},      {278, 4, height}, {279, 4, 16}};
    // The zero byte that completes the signature is pushed separately, because a string built from
    // a plain literal stops at the first zero.
    std::string out = "II*";
    out.push_back('\0');
    // The signature and this offset take 8 bytes and the samples 16, so the directory starts at
    // 24. If the sample count changes, this offset and the value of tag 279 must change with it.
    put_le(out, 24, 4);  // the directory follows 16 bytes of samples
    out.append(16, '\0');
    put_le(out, std::size(entries), 2);
    for (const Entry& e : entries) {
        put_le(out, e.tag, 2);
        put_le(out, e.type, 2);
        put_le(out, 1, 4);
        // Four bytes suit both types used here: a type 3 value takes the first two bytes of the
        // field, and in little-endian order those hold the number itself.
        put_le(out, e.value, 4);
    }
    // A next-directory offset of zero ends the chain, so the file has exactly one frame.
    put_le(out, 0, 4);
    return out;
}

}  // namespace

// The expected values are densities converted to dots per inch: 118 per centimetre is 118 × 2.54 =
// 299.72, and 11811 per metre is 11811 × 0.0254 = 299.9994. The function gets only bytes, so
// png-named.jpg has to be recognised as a PNG by its content.
TEST(PictureResolution, FromTheBytesOfTheFile) {
    struct Case {
        const char* file;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        {"photo-300dpi.jpg", 300.0},        {"photo-nodpi.jpg", std::nullopt}, {"photo-dpcm.jpg", 118 * 2.54},
        {"phys-11811.png", 11811 * 0.0254}, {"phys-unit0.png", std::nullopt},  {"phys-after-idat.png", std::nullopt},
        {"png-named.jpg", 11811 * 0.0254},  {"picture.bmp", std::nullopt},     {"fax-3.tif", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> dpi = picture_resolution(fixture_bytes(c.file));
        // Once both sides agree on whether a value exists, testing dpi alone is enough to
        // dereference both.
        ASSERT_EQ(dpi.has_value(), c.dpi.has_value()) << c.file;
        if (dpi) {
            EXPECT_NEAR(*dpi, *c.dpi, 1e-9) << c.file;
        }
    }
    // A lone 0xFF is the first byte of a JPEG signature with nothing after it, so the reader must
    // give up without looking further.
    EXPECT_EQ(picture_resolution("\xFF"), std::nullopt);
    EXPECT_NEAR(*picture_resolution(fixture_bytes("phys-11811.png")), 299.9994, 1e-4);
}

TEST(PictureDecoding, SamplesMatchImageMagick) {
    struct Case {
        const char* file;
        const char* extension;
        PictureLayout layout;
        const char* magick_format;
    };
    const Case cases[] = {
        {"picture.bmp", "bmp", PictureLayout::Rgb, "rgb"},      {"grey.bmp", "bmp", PictureLayout::Grey, "gray"},
        {"grey16.png", "png", PictureLayout::Grey, "gray"},     {"rgba.png", "png", PictureLayout::Rgba, "rgba"},
        {"photo-dpcm.jpg", "jpg", PictureLayout::Grey, "gray"}, {"palette.tif", "tif", PictureLayout::Rgba, "rgba"},
    };
    for (const Case& c : cases) {
        const Picture picture = decode_one(c.file, c.extension);
        EXPECT_EQ(picture.layout, c.layout) << c.file;
        const std::vector<std::uint8_t> expected = magick_samples(c.file, c.magick_format);
        // The sizes must agree before the loop, which indexes both buffers up to the expected
        // size.
        ASSERT_EQ(picture.samples.size(), expected.size()) << c.file;
        // Differing samples are counted so that a bad file gives one failure instead of one per
        // sample. A difference of one level is allowed, as two decoders may round differently.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differing += std::abs(int{picture.samples[i]} - int{expected[i]}) > 1;
        EXPECT_EQ(differing, 0u) << c.file;
    }
}

// The extension passed in is jpg, yet the file decodes with the size and density of its PNG
// content: 11811 × 0.0254 = 299.9994.
TEST(PictureDecoding, ContentDecidesTheFormatAndTheResolution) {
    auto pictures = decode_image_file(fixture_bytes("png-named.jpg"), "jpg");
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), 1u);
    EXPECT_EQ(pictures->front().picture.width, 100u);
    EXPECT_TRUE(pictures->front().resolution_known);
    EXPECT_NEAR(pictures->front().dpi, 299.9994, 1e-4);

    auto photo = decode_image_file(fixture_bytes("photo-300dpi.jpg"), "jpeg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->front().picture.width, 3000u);
    EXPECT_EQ(photo->front().picture.height, 4000u);
    EXPECT_EQ(photo->front().dpi, 300.0);

    EXPECT_EQ(decode_image_file("not a picture at all", "png").error(),
              "Картинка не читается: формат картинки не распознан");
    // Only the fixed start of the message is compared, because the reason after it depends on
    // where decoding stops.
    EXPECT_TRUE(decode_image_file(fixture_bytes("picture.bmp").substr(0, 200), "bmp")
                    .error()
                    .text()
                    .starts_with("Картинка не читается: "));
}

// The frames carry their own resolution of 200 dpi, although picture_resolution reports none for
// the same file. Frame order matters because each frame becomes a page.
TEST(TiffFrames, ThreeFaxFramesInFileOrder) {
    auto frames = decode_tiff_frames(fixture_bytes("fax-3.tif"));
    ASSERT_TRUE(frames) << frames.error().text;
    ASSERT_EQ(frames->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const DecodedPicture& frame = (*frames)[i];
        EXPECT_TRUE(frame.resolution_known);
        EXPECT_EQ(frame.dpi, 200.0);
        ASSERT_EQ(frame.picture.layout, PictureLayout::Grey);
        // The lambda below uses 1728 as its row length and does not check its index, so the size
        // has to be asserted first.
        ASSERT_EQ(frame.picture.width, 1728u);
        ASSERT_EQ(frame.picture.height, 2200u);
        // Frame i has a black square from 100 + 100 i to 400 + 100 i on white (WhiteIsZero).
        auto at = [&](std::size_t x, std::size_t y) { return frame.picture.samples[1728 * y + x]; };
        // For i = 2 the square covers 300 to 600, so (450, 450) is black and (650, 450) is white.
        // Swapped frames would fail: the second frame is black at (450, 250), where the first must
        // be white.
        EXPECT_EQ(at(50, 50), 255) << i;
        EXPECT_EQ(at(250 + 100 * i, 250 + 100 * i), 0) << i;
        EXPECT_EQ(at(450 + 100 * i, 250 + 100 * i), 255) << i;
    }
    EXPECT_EQ(decode_image_file(fixture_bytes("fax-3.tif"), "tiff")->size(), 3u);
}

// The frame decoder names the kind of frame it refuses, while decode_image_file still returns a
// picture for the same bytes. The price of that second route is visible here: one page instead of
// a list of frames, and no known resolution.
TEST(TiffFrames, RefusedFramesFallBackToOnePage) {
    EXPECT_EQ(decode_tiff_frames(fixture_bytes("rgb16-3.tif")).error().text, "Кадр TIFF RGB 16 бит не поддерживается");
    EXPECT_EQ(decode_tiff_frames(fixture_bytes("palette.tif")).error().text,
              "Кадр TIFF палитра 8 бит не поддерживается");
    EXPECT_EQ(decode_tiff_frames(fixture_bytes("palette.tif")).error().kind, ImageErrorKind::Unsupported);
    auto pictures = decode_image_file(fixture_bytes("rgb16-3.tif"), "tif");
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), 1u);
    EXPECT_FALSE(pictures->front().resolution_known);
    EXPECT_EQ(pictures->front().picture.width, 40u);
    EXPECT_TRUE(decode_tiff_frames("II*\0garbage").error().text.starts_with("TIFF не разбирается: "));
}

TEST(PixelBudget, CheckedFromTheHeaderBeforeDecoding) {
    // A PNG header claiming 20000 × 20000 pixels, with no image data behind it.
    std::string png = fixture_bytes("phys-11811.png");
    // The header's data begins right after the four letters of its type, with the width and then
    // the height, each four bytes with the high byte first.
    const std::size_t ihdr = png.find("IHDR") + 4;
    const char side[] = {0x00, 0x00, 0x4E, 0x20};  // 20000
    std::memcpy(png.data() + ihdr, side, 4);
    std::memcpy(png.data() + ihdr + 4, side, 4);
    // A PNG check sum covers the chunk's type and data, here 4 + 13 = 17 bytes starting at the
    // type. It has to be renewed, or the header would be refused for its check sum before its size
    // was looked at.
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + ihdr - 4), 17));
    // The sum is stored high byte first, directly after the 13 data bytes; the shifts are 24, 16,
    // 8 and 0.
    for (int i = 0; i < 4; ++i) png[ihdr + 13 + i] = static_cast<char>(crc >> (24 - 8 * i));
    EXPECT_EQ(decode_image_file(png, "png").error(),
              "Картинка не читается: картинка слишком велика: 20000 × 20000 точек");

    // 70000 × 70000 is 4,900,000,000, more than 32 bits hold; a product wrapped to 605,032,704
    // would look far smaller. The frame decoder calls such a frame damaged, and the text about the
    // size comes from decode_image_file.
    const std::string tiff = claimed_tiff(70000, 70000);
    EXPECT_EQ(decode_tiff_frames(tiff).error().text, "Кадр TIFF повреждён");
    EXPECT_EQ(decode_tiff_frames(tiff).error().kind, ImageErrorKind::Damaged);
    EXPECT_EQ(decode_image_file(tiff, "tif").error(),
              "Картинка не читается: картинка слишком велика: 70000 × 70000 точек");

    // A JPEG whose frame header claims 60000 × 60000.
    std::string jpeg = fixture_bytes("photo-dpcm.jpg");
    // 0xFFC0 marks the baseline frame header. Two bytes of marker, two of length and one of
    // precision come before the height and width, hence the offset of 5 below.
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // 0xEA60 is 60000, high byte first. JPEG keeps each side in two bytes, so these four bytes
    // replace height and width together.
    const char big[] = {char(0xEA), 0x60, char(0xEA), 0x60};
    std::memcpy(jpeg.data() + sof + 5, big, 4);
    EXPECT_EQ(decode_image_file(jpeg, "jpg").error(),
              "Картинка не читается: картинка слишком велика: 60000 × 60000 точек");

    // A bitmap header claiming 20000 × 20000.
    std::string bmp = fixture_bytes("picture.bmp").substr(0, 54);
    // Bitmaps store numbers low byte first, so 20000 (0x4E20) is 20 4E 00 00. The width is at
    // offset 18 and the height at 22; the 54 bytes kept end before the pixels.
    const char bmp_side[] = {0x20, 0x4E, 0x00, 0x00};
    std::memcpy(bmp.data() + 18, bmp_side, 4);
    std::memcpy(bmp.data() + 22, bmp_side, 4);
    EXPECT_EQ(decode_image_file(bmp, "bmp").error(),
              "Картинка не читается: картинка слишком велика: 20000 × 20000 точек");
}

// Both limits are inclusive. A frame has 3,801,600 pixels: one less allowed per frame refuses the
// file, and so does a total of 7,603,200, since the third frame passes it. A total of exactly
// 11,404,800 lets all three through. Exceeding the total fails the whole call; the frames that
// fitted are not returned.
TEST(PixelBudget, TiffFramesAndFiles) {
    const std::string fax = fixture_bytes("fax-3.tif");
    const std::uint64_t frame = 1728 * 2200;
    EXPECT_EQ(decode_tiff_frames_within(fax, frame - 1, kMaxFilePixels).error().text, "Кадр TIFF повреждён");
    EXPECT_EQ(decode_tiff_frames_within(fax, frame, 2 * frame).error().text, "Кадр TIFF повреждён");
    EXPECT_EQ(decode_tiff_frames_within(fax, frame, 3 * frame)->size(), 3u);
}

TEST(JpegEncoding, BaselineWithStandardTablesAtQuality90) {
    Picture picture{64, 32, PictureLayout::Rgb, std::vector<std::uint8_t>(64 * 32 * 3, 90)};
    auto jpeg = encode_jpeg(picture, kPageJpegQuality);
    ASSERT_TRUE(jpeg) << jpeg.error().text;
    // JFIF without a resolution: unit 0, density 1 × 1.
    EXPECT_EQ(jpeg->substr(6, 5), std::string("JFIF\0", 5));
    // The lengths are given explicitly because both expected strings contain zero bytes. Offset 13
    // follows the JFIF mark at 6 to 10 and two bytes of version.
    EXPECT_EQ(jpeg->substr(13, 5), std::string("\x00\x00\x01\x00\x01", 5));
    // The luminance table's first row (zigzag positions 0, 1, 5, 6, 14, 15, 27, 28).
    const std::size_t dqt = jpeg->find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    // The table's values start after two bytes of marker, two of length and one of precision and
    // table number.
    const auto* table = reinterpret_cast<const std::uint8_t*>(jpeg->data() + dqt + 5);
    // At quality 90 the standard values are scaled to 20 % and rounded as (value × 20 + 50) / 100
    // in whole numbers: 16 gives 3, 11 gives 2, 61 gives 12. A change of kPageJpegQuality
    // therefore changes this row.
    const int first_row[] = {3, 2, 2, 3, 5, 8, 10, 12};
    const int zigzag[] = {0, 1, 5, 6, 14, 15, 27, 28};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table[zigzag[i]], first_row[i]) << i;
    // Every component sampled 1 × 1 (baseline frame header).
    const std::size_t sof = jpeg->find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // The component entries start 10 bytes after the marker and take three bytes each: number,
    // sampling, table. The sampling bytes are thus at 11, 14 and 17, and 0x11 means one by one, so
    // colour is not stored at a lower resolution.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::uint8_t((*jpeg)[sof + 10 + 3 * c + 1]), 0x11) << c;

    auto back = decode_jpeg(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 64u);
    EXPECT_EQ(back->layout, PictureLayout::Rgb);

    Picture grey{8, 8, PictureLayout::Grey, std::vector<std::uint8_t>(64, 200)};
    EXPECT_EQ(decode_jpeg(*encode_jpeg(grey, 90))->layout, PictureLayout::Grey);
    // A JPEG frame header has 16 bits for a side, at most 65535, so a width of 70000 must be
    // refused even though the picture is a single row.
    Picture wide{70000, 1, PictureLayout::Grey, std::vector<std::uint8_t>(70000, 0)};
    EXPECT_TRUE(encode_jpeg(wide, 90).error().text.starts_with("сторона картинки больше"));
}

// What libjpeg, libtiff and libpng say of a damaged file goes to the log; the user reads why in
// Russian: a marker libjpeg does not know, a TIFF cut short, a file that only starts as one and a
// PNG header that fails its check sum.
TEST(PictureDecoding, DamagedPicturesAreExplainedInRussian) {
    const std::string photo = fixture_bytes("photo-300dpi.jpg");
    const std::string fax = fixture_bytes("fax-3.tif");
    std::string png = fixture_bytes("phys-11811.png");
    // The stored check sum is left as it was, unlike in the pixel budget test, so this header
    // fails on its sum and not on its size.
    png[20] = static_cast<char>(png[20] ^ 0x5A);  // a byte of the header's width
    // The explicit length of 11 keeps the bytes after the zero in the third case. The first case
    // replaces the two opening bytes of the photo and puts an extra marker behind them.
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xD8\xFF\x09" + photo.substr(2), "jpg"},
        {fax.substr(0, fax.size() / 10), "tif"},
        {std::string("II*\0garbage", 11), "tif"},
        {png, "png"},
    };
    for (const auto& [bytes, extension] : cases) {
        auto pictures = decode_image_file(bytes, extension);
        ASSERT_FALSE(pictures) << extension;
        const std::string& text = pictures.error().text();
        ASSERT_TRUE(text.starts_with("Картинка не читается: ")) << text;
        std::string reason = text;
        // Format names are the only Latin text allowed in a reason. Once they are removed, any
        // ASCII letter left would mean that a library's English message reached the user; the
        // bytes of Cyrillic letters in UTF-8 do not count as letters in the default C locale.
        for (const std::string_view format : {"JPEG", "TIFF", "PNG"})
            if (const auto at = reason.find(format); at != std::string::npos) reason.erase(at, format.size());
        EXPECT_EQ(std::count_if(reason.begin(), reason.end(),
                                [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
                  0)
            << text;
        // The library's own words must survive in the log detail, or the cause of a failure could
        // no longer be traced.
        EXPECT_FALSE(pictures.error().log_detail().empty()) << text;
    }
}

TEST(PictureDecoding, DamagedFilesFailCleanly) {
    // Cut and scrambled copies of every format: each either decodes to a whole picture or fails
    // with the unreadable-picture text; nothing is read outside the bytes (the sanitizer builds
    // check that).
    const std::pair<const char*, const char*> files[] = {
        {"photo-dpcm.jpg", "jpg"}, {"phys-11811.png", "png"}, {"grey16.png", "png"},  {"picture.bmp", "bmp"},
        {"grey.bmp", "bmp"},       {"fax-3.tif", "tif"},      {"palette.tif", "tif"}, {"rgb16-3.tif", "tif"},
    };
    for (const auto& [name, extension] : files) {
        const std::string whole = fixture_bytes(name);
        std::vector<std::string> damaged;
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{60},
                                         whole.size() / 3, whole.size() / 2, whole.size() - 1})
            damaged.push_back(whole.substr(0, length));
        // The steps are 7, 18 and 29, so a byte is flipped every 91, 234 or 377 bytes. Starting at
        // 16 leaves the signature intact, so the damage reaches the decoders instead of stopping
        // at format detection.
        for (std::size_t step = 7; step < 40; step += 11) {
            std::string scrambled = whole;
            for (std::size_t i = 16; i < scrambled.size(); i += step * 13)
                scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
            damaged.push_back(std::move(scrambled));
        }
        for (const std::string& bytes : damaged) {
            auto pictures = decode_image_file(bytes, extension);
            if (!pictures) {
                EXPECT_TRUE(pictures.error().text().starts_with("Картинка не читается: "))
                    << name << ": " << pictures.error();
                continue;
            }
            // Damaged input may still decode, but then the buffer must match the claimed size
            // exactly, as code that walks the samples relies on width × height × channels.
            for (const DecodedPicture& page : *pictures)
                EXPECT_EQ(page.picture.samples.size(),
                          std::size_t{page.picture.width} * page.picture.height * channel_count(page.picture.layout))
                    << name;
        }
    }
}
