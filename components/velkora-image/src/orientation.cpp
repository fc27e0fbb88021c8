#include "orientation.hpp"

#include <cstddef>

#include "velkora-expected/try.hpp"

namespace velkora::image::detail {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kTiffStart = 6;  // after "Exif\0\0"
constexpr std::size_t kEntrySize = 12;

// Reads unsigned numbers of a TIFF block in its own byte order, refusing reads past its end.
struct TiffReader {
    std::string_view bytes;
    bool big_endian = false;

    bool has(std::size_t at, std::size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    std::uint32_t number(std::size_t at, std::size_t count) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[at + (big_endian ? i : count - 1 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }
};

}  // namespace

std::uint8_t exif_orientation(std::string_view app1) {
    using namespace std::string_view_literals;
    if (!app1.starts_with("Exif\0\0"sv)) return 1;
    TiffReader tiff{app1.substr(kTiffStart)};
    if (tiff.bytes.starts_with("MM\0*"sv)) tiff.big_endian = true;
    else if (!tiff.bytes.starts_with("II*\0"sv)) return 1;
    if (!tiff.has(4, 4)) return 1;
    const std::size_t directory = tiff.number(4, 4);
    if (!tiff.has(directory, 2)) return 1;
    const std::size_t entries = tiff.number(directory, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntrySize;
        if (!tiff.has(entry, kEntrySize)) return 1;
        if (tiff.number(entry, 2) != kOrientationTag) continue;
        if (tiff.number(entry + 2, 2) != kShortType || tiff.number(entry + 4, 4) != 1) return 1;
        const std::uint32_t value = tiff.number(entry + 8, 2);
        return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : 1;
    }
    return 1;
}

std::expected<Picture, pixelops::PixelOpsError> upright(Picture picture, std::uint8_t orientation) {
    if (orientation < 2 || orientation > 8 || picture.samples.empty()) return picture;
    const int channels = static_cast<int>(channel_count(picture.layout));
    VELKORA_TRY(auto shown, pixelops::orient(picture.samples, picture.width, picture.height, channels, orientation));
    if (orientation >= 5) std::swap(picture.width, picture.height);
    picture.samples = std::move(shown);
    return picture;
}

}  // namespace velkora::image::detail
