// The decoders against inputs whose few bytes claim large pictures: the inputs the fuzz targets
// once failed on, kept in their corpora, and small compressed files made here. Each must be
// refused from its header, before samples are allocated, by the budget that bounds it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkora::image;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_be32(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An 8-bit run-length compressed BMP of a grey palette with the given runs as its pixel data.
std::string rle8_bmp(std::int32_t width, std::int32_t height, const std::string& runs) {
    std::string info;
    put_le(info, 40, 4);
    put_le(info, static_cast<std::uint32_t>(width), 4);
    put_le(info, static_cast<std::uint32_t>(height), 4);
    put_le(info, 1, 2);
    put_le(info, 8, 2);
    put_le(info, 1, 4);  // BI_RLE8
    put_le(info, static_cast<std::uint32_t>(runs.size()), 4);
    put_le(info, 2835, 4);
    put_le(info, 2835, 4);
    put_le(info, 256, 4);
    put_le(info, 0, 4);
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += {char(i), char(i), char(i), 0};
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size() + palette.size());
    std::string file = "BM";
    put_le(file, offset + static_cast<std::uint32_t>(runs.size()), 4);
    put_le(file, 0, 4);
    put_le(file, offset, 4);
    return file + info + palette + runs;
}

void put_chunk(std::string& png, std::string_view type, std::string_view data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + std::string(data);
    png += body;
    put_be32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An 8-bit grey PNG whose image data inflate to `samples` (filter bytes included).
std::string grey_png(std::uint32_t width, std::uint32_t height, const std::string& samples) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += {8, 0, 0, 0, 0};
    put_chunk(png, "IHDR", header);
    uLongf size = compressBound(static_cast<uLong>(samples.size()));
    std::string deflated(size, '\0');
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(samples.data()),
             static_cast<uLong>(samples.size()));
    deflated.resize(size);
    put_chunk(png, "IDAT", deflated);
    put_chunk(png, "IEND", "");
    return png;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(PictureBudgets, KeptReproducersAreRefusedFromTheirHeaders) {
    const fs::path corpus = VELKORA_IMAGE_SEEDS;
    // A text chunk that claims 2 GB in a 42-byte file.
    auto png = decode_png(read_file(corpus / "png" / "reproducer-chunk-2gb-alloc.png"));
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().text, "PNG обрезан: блок в 2009595941 байт длиннее файла");
    EXPECT_EQ(png.error().kind, ImageErrorKind::Truncated);
    // A run-length bitmap 0 pixels wide and 1.6 billion rows high.
    auto bmp = decode_bmp(read_file(corpus / "bmp" / "reproducer-rle-slow.bmp"));
    ASSERT_FALSE(bmp);
    EXPECT_EQ(bmp.error().text, "BMP без точек: 0 × 1631140086");
    EXPECT_EQ(bmp.error().kind, ImageErrorKind::Damaged);
}

TEST(PictureBudgets, SmallCompressedFilesCannotClaimLargePictures) {
    // Within the frame budget, but two bytes ("end of bitmap") cannot fill 16384 × 16384 pixels.
    const std::string end_of_bitmap("\x00\x01", 2);
    auto bmp = decode_bmp(rle8_bmp(16384, 16384, end_of_bitmap));
    ASSERT_FALSE(bmp);
    EXPECT_EQ(bmp.error().text, "картинка слишком велика для 2 байт сжатых данных: 16384 × 16384 точек");
    EXPECT_EQ(bmp.error().kind, ImageErrorKind::TooLarge);

    // A few hundred bytes of deflate data cannot hold 16384 rows of 16384 samples.
    const std::string rows = repeated(std::string(1, '\0') + std::string(16384, '\x7F'), 4);
    const std::string file = grey_png(16384, 16384, rows);
    auto png = decode_png(file);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().text, "картинка слишком велика для " + std::to_string(file.size()) +
                                    " байт сжатых данных: 16384 × 16384 точек");
}

TEST(PictureBudgets, CompressedPicturesWithinTheirBudgetsDecode) {
    // A page-wide bitmap of runs, 255 pixels each, every row ended by its end-of-line code.
    std::string row = repeated(std::string("\xFF\x80", 2), 9) + std::string("\x19\x40\x00\x00", 4);
    auto bmp = decode_bmp(rle8_bmp(2320, 48, repeated(row, 48) + std::string("\x00\x01", 2)));
    ASSERT_TRUE(bmp) << bmp.error().text;
    EXPECT_EQ(bmp->width, 2320u);
    EXPECT_EQ(bmp->samples.front(), 0x80);
    EXPECT_EQ(bmp->samples.back(), 0x40);

    // A blank grey page compressed near deflate's own limit.
    const std::string rows = repeated(std::string(1, '\0') + std::string(2480, '\xFF'), 700);
    auto png = decode_png(grey_png(2480, 700, rows));
    ASSERT_TRUE(png) << png.error().text;
    EXPECT_EQ(png->samples.size(), std::size_t{2480} * 700);
}
