// JPEG files with an Exif orientation decode upright: a 32 × 16 grey picture whose top-left
// 16 × 8 block is dark, given each orientation in either byte order, lands with its dark block in
// the corner the orientation names; Exif that is cut short, names no orientation or a value
// outside 1 to 8 leaves the picture as stored.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"

using namespace velkora::image;

namespace {

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

std::string stored_jpeg() {
    Picture picture{32, 16, PictureLayout::Grey, std::vector<std::uint8_t>(32 * 16, 240)};
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) picture.samples[y * 32 + x] = 10;
    return *encode_jpeg(picture, 95);
}

std::string u16(unsigned v, bool big) {
    return big ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
}
std::string u32(unsigned v, bool big) {
    return big ? u16(v >> 16, true) + u16(v & 0xFFFF, true) : u16(v & 0xFFFF, false) + u16(v >> 16, false);
}

// An APP1 segment: marker, length, payload.
std::string app1(const std::string& payload) {
    return std::string("\xFF\xE1", 2) + u16(static_cast<unsigned>(payload.size() + 2), true) + payload;
}

// Exif with one directory: an unrelated entry, then the orientation entry of `type`.
std::string exif(unsigned orientation, bool big, unsigned type = 3) {
    std::string tiff = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    tiff += u32(8, big) + u16(2, big);
    tiff += u16(0x010F, big) + u16(2, big) + u32(4, big) + std::string("Cam\0", 4);
    tiff += u16(0x0112, big) + u16(type, big) + u32(1, big) + u16(orientation, big) + u16(0, big);
    tiff += u32(0, big);
    return std::string("Exif\0\0", 6) + tiff;
}

// The JPEG with `segments` right after its start marker.
std::string with_segments(const std::string& segments) {
    const std::string jpeg = stored_jpeg();
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// The quadrant whose centre is dark.
Corner dark_corner(const Picture& picture) {
    const std::uint32_t w = picture.width, h = picture.height;
    const auto dark = [&](std::uint32_t x, std::uint32_t y) { return picture.samples[y * w + x] < 128; };
    if (dark(w / 4, h / 4)) return Corner::TopLeft;
    if (dark(3 * w / 4, h / 4)) return Corner::TopRight;
    return dark(w / 4, 3 * h / 4) ? Corner::BottomLeft : Corner::BottomRight;
}

}  // namespace

TEST(ExifOrientation, EachOrientationInEitherByteOrderDecodesUpright) {
    struct Case {
        unsigned orientation;
        std::uint32_t width, height;
        Corner dark;
    };
    const Case cases[] = {
        {1, 32, 16, Corner::TopLeft},     {2, 32, 16, Corner::TopRight},   {3, 32, 16, Corner::BottomRight},
        {4, 32, 16, Corner::BottomLeft},  {5, 16, 32, Corner::TopLeft},    {6, 16, 32, Corner::TopRight},
        {7, 16, 32, Corner::BottomRight}, {8, 16, 32, Corner::BottomLeft},
    };
    for (const bool big : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (big ? " MM" : " II"));
            auto picture = decode_picture(with_segments(app1(exif(c.orientation, big))));
            ASSERT_TRUE(picture) << picture.error().text;
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
            EXPECT_EQ(picture->samples.size(), std::size_t{c.width} * c.height);
            EXPECT_EQ(dark_corner(*picture), c.dark);
        }
}

TEST(ExifOrientation, OnlyAWholeOrientationEntryCounts) {
    const std::string xmp = app1(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    const std::string cut = exif(6, false);
    struct Case {
        const char* what;
        std::string segments;
        std::uint32_t width;
    };
    const Case cases[] = {
        {"no Exif", "", 32},
        {"after another APP1", xmp + app1(exif(6, false)), 16},
        {"value 0", app1(exif(0, true)), 32},
        {"value 9", app1(exif(9, false)), 32},
        {"a long instead of a short", app1(exif(6, false, 4)), 32},
        {"directory cut short", app1(cut.substr(0, cut.size() - 10)), 32},
        {"directory beyond the block", app1(std::string("Exif\0\0II*\0\xFF\xFF\0\0", 14)), 32},
        {"not a TIFF header", app1(std::string("Exif\0\0XX*\0\x08\0\0\0", 14)), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = decode_picture(with_segments(c.segments));
        ASSERT_TRUE(picture) << picture.error().text;
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(dark_corner(*picture), c.width == 16 ? Corner::TopRight : Corner::TopLeft);
    }
}
