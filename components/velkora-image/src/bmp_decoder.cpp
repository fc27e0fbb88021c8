// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, with palettes and bit fields, rows
// bottom-up or top-down, and run-length compressed 4- and 8-bit bitmaps.

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace velkora::image {
namespace {

// Turns the bytes of a bitmap file into a packed Picture with rows from the top, or into an
// ImageError. decode_bmp has read_header pull the raw fields out first, then settles the size,
// depth, palette and channel masks, and only then reaches the samples. Run-length data go through
// decode_rle into one palette index per pixel, while uncompressed rows are read in place from the
// file. Both paths meet in one pixel loop, which looks indexes up in the palette or splits the
// pixel into channels. The order matters: each later step indexes, shifts or multiplies without
// checks, on values the earlier steps have bounded.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// Assembled byte by byte, so neither the alignment nor the byte order of the host matters. The
// caller must have checked that four bytes exist at `at`.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// One channel of a bit-field pixel, scaled to 8 bits; 0 for an empty mask.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // For a mask of adjacent bits, `max` is the largest value the channel can hold: 0x03E0 gives
    // shift 5 and max 31. The 64-bit shift keeps a mask of all 32 bits defined. An empty mask
    // returns early and leaves max 0.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = (std::uint64_t{1} << std::popcount(m >> shift)) - 1;
    }
    // Scales by 255 / max, rounding down: a five-bit value of 16 becomes 16 × 255 / 31 = 131, and
    // 31 becomes 255. The product is 64 bits wide because a wide mask would overflow 32. The zero
    // test also prevents a division by zero.
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (max == 0) return 0;
        return static_cast<std::uint8_t>(std::uint64_t{(pixel & mask) >> shift} * 255 / max);
    }
};

struct Header {
    std::uint32_t pixel_offset = 0;
    std::uint32_t header_size = 0;
    // Wider than the 32-bit file fields, so that negating the lowest possible height does not
    // overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top-down
    std::uint16_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colours_used = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
};

std::expected<Header, ImageError> read_header(std::string_view b) {
    // 18 bytes are just enough for the two reads that follow, the pixel offset at 10 and the
    // header size at 14.
    if (b.size() < kFileHeaderSize + 4) return std::unexpected(ImageError{ImageErrorKind::Truncated, "BMP обрезан"});
    Header h;
    h.pixel_offset = le32(b, 10);
    h.header_size = le32(b, 14);
    // Once the whole declared header is known to be present, the fixed offsets below need no
    // checks of their own; at least 12 bytes cover the core header's fields.
    if (h.header_size < kCoreHeaderSize || b.size() < kFileHeaderSize + h.header_size)
        return std::unexpected(ImageError{ImageErrorKind::Truncated, "заголовок BMP обрезан"});
    const std::size_t at = kFileHeaderSize;
    // The short header holds unsigned 16-bit sizes, so its rows are always bottom-up. It has no
    // compression or colour count, and those fields keep their defaults: uncompressed, full
    // palette.
    if (h.header_size == kCoreHeaderSize) {
        h.width = le16(b, at + 4);
        h.height = le16(b, at + 6);
        h.bits = le16(b, at + 10);
        return h;
    }
    if (h.header_size < kInfoHeaderSize)
        return std::unexpected(ImageError{ImageErrorKind::Truncated, "заголовок BMP обрезан"});
    h.width = static_cast<std::int32_t>(le32(b, at + 4));
    h.height = static_cast<std::int32_t>(le32(b, at + 8));
    h.bits = le16(b, at + 14);
    h.compression = le32(b, at + 16);
    h.colours_used = le32(b, at + 32);
    // Masks stand inside a V2 or later header, or right after a plain information header.
    const std::size_t masks_at = at + kInfoHeaderSize;
    // A 52-byte header has room for red, green and blue only; from 56 bytes on there is an alpha
    // mask too.
    const std::size_t mask_count = h.compression == kAlphaBitfields || h.header_size >= 56 ? 4 : 3;
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        // Checked separately because after a 40-byte header the masks lie beyond the part already
        // measured: three of them need 54 + 12 = 66 bytes of file.
        if (b.size() < masks_at + 4 * mask_count)
            return std::unexpected(ImageError{ImageErrorKind::Truncated, "маски цветов BMP обрезаны"});
        for (std::size_t i = 0; i < mask_count; ++i) h.masks[i] = le32(b, masks_at + 4 * i);
    } else if (h.header_size >= 56) {
        // Without bit fields the colour masks are not read, only the alpha one. It ends at byte 70
        // = 14 + 56, which the header check has already covered.
        h.masks[3] = le32(b, masks_at + 12);
    }
    return h;
}

// The palette indexes of a run-length compressed bitmap, rows from the top; pixels the runs skip
// keep index 0. Error: a text when the data end before the end-of-bitmap code.
std::expected<std::vector<std::uint8_t>, ImageError> decode_rle(std::string_view data, std::uint64_t width,
                                                                std::uint64_t height, int bits) {
    // The product is bounded by the caller's pixel budget checks, which must come before this
    // allocation.
    std::vector<std::uint8_t> indexes(width * height, 0);
    std::uint64_t x = 0, y = 0;  // y counts rows from the bottom
    // Pixels outside the picture are dropped, but x still advances, so a run past the right edge
    // is cut off there and does not wrap into the next row. The y test also keeps `height - 1 - y`
    // from going below zero.
    auto put = [&](std::uint8_t index) {
        if (x < width && y < height) indexes[(height - 1 - y) * width + x] = index;
        ++x;
    };
    std::size_t at = 0;
    while (at + 1 < data.size()) {
        const auto count = std::uint8_t(data[at]);
        const auto value = std::uint8_t(data[at + 1]);
        at += 2;
        if (count > 0) {
            // In 4-bit data one byte holds two indexes that alternate, high half first: count 5
            // with value 0x3A paints 3, A, 3, A, 3.
            for (unsigned i = 0; i < count; ++i) put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return indexes;
        } else if (value == 2) {  // move right and up
            // The two distance bytes follow the code; if they are missing, the loop ends in the
            // Truncated error below.
            if (at + 1 >= data.size()) break;
            x += std::uint8_t(data[at]);
            y += std::uint8_t(data[at + 1]);
            at += 2;
        } else {  // `value` pixels stored as they are, padded to a whole 16-bit word
            // Two 4-bit pixels share a byte, so an odd count rounds up: 5 pixels take 3 bytes.
            const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (at + bytes > data.size()) break;
            for (unsigned i = 0; i < value; ++i) {
                const auto byte = std::uint8_t(data[at + (bits == 8 ? i : i / 2)]);
                put(bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F));
            }
            // Skips the padding byte after an odd number of bytes, 3 becoming 4. If the file ends
            // before that byte, `at` passes the end and the loop condition stops the reading.
            at += (bytes + 1) / 2 * 2;
        }
        // Once the position has moved above the top row nothing more can be painted, so the
        // picture counts as complete even without an end-of-bitmap code.
        if (y >= height) return indexes;
    }
    return std::unexpected(ImageError{ImageErrorKind::Truncated, "сжатые точки BMP обрезаны"});
}

}  // namespace

std::expected<Picture, ImageError> decode_bmp(std::string_view b) {
    auto header = read_header(b);
    if (!header) return std::unexpected(std::move(header.error()));
    Header& h = *header;
    // Each run-length method counts only with its own depth; a mismatched pair falls into the
    // Unsupported answer below.
    const bool rle = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
    if (!rle && h.compression != kRgb && h.compression != kBitfields && h.compression != kAlphaBitfields)
        return std::unexpected(
            ImageError{ImageErrorKind::Unsupported, fmt::format("сжатие BMP {} не поддерживается", h.compression)});
    if (rle && h.height < 0)
        return std::unexpected(ImageError{ImageErrorKind::Unsupported, "сжатый BMP не может идти сверху вниз"});
    const bool top_down = h.height < 0;
    // A negative width becomes 0 and is refused with the empty pictures.
    const std::uint64_t width = h.width < 0 ? 0 : std::uint64_t(h.width);
    const std::uint64_t height = top_down ? std::uint64_t(-h.height) : std::uint64_t(h.height);
    if (width == 0 || height == 0)
        return std::unexpected(
            ImageError{ImageErrorKind::Damaged, fmt::format("BMP без точек: {} × {}", width, height)});
    // Must precede every allocation: with width × height at most kMaxFramePixels, the casts to 32
    // bits and the sample count of up to four channels cannot overflow.
    if (auto over = over_pixel_budget(width, height, kMaxFramePixels)) return std::unexpected(std::move(*over));
    const std::uint16_t bits = h.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::unexpected(
            ImageError{ImageErrorKind::Unsupported, fmt::format("BMP с {} битами на точку не поддерживается", bits)});

    // Palette: BGR(X) entries after the header (and the masks of a plain information header).
    std::vector<std::uint8_t> palette;  // RGB triples
    bool grey_palette = true;
    if (bits <= 8) {
        const std::size_t entry = h.header_size == kCoreHeaderSize ? 3 : 4;
        std::size_t count = h.colours_used != 0 ? h.colours_used : std::size_t{1} << bits;
        // A file may announce more colours than the depth can index: 300 at 4 bits is cut to 16.
        count = std::min<std::size_t>(count, std::size_t{1} << bits);
        const std::size_t at = kFileHeaderSize + h.header_size +
                               (h.compression == kBitfields && h.header_size == kInfoHeaderSize ? 12 : 0);
        if (b.size() < at + entry * count)
            return std::unexpected(ImageError{ImageErrorKind::Truncated, "палитра BMP обрезана"});
        // Sized for every index the depth can express, not just the stored entries, so a pixel
        // pointing past a short palette reads black rather than memory beyond the vector.
        palette.resize(3 * (std::size_t{1} << bits), 0);
        for (std::size_t i = 0; i < count; ++i) {
            const auto* e = reinterpret_cast<const std::uint8_t*>(b.data() + at + entry * i);
            palette[3 * i] = e[2], palette[3 * i + 1] = e[1], palette[3 * i + 2] = e[0];
            // Stays true only while each stored entry has equal components; the picture then needs
            // one channel.
            grey_palette = grey_palette && e[0] == e[1] && e[1] == e[2];
        }
    }
    if (h.compression == kRgb) {
        // Uncompressed 16-bit pixels have five bits per channel, with red highest.
        if (bits == 16) h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
        // The fourth byte is ignored here, even when a longer header supplied an alpha mask, so
        // the picture comes out as Rgb.
        if (bits == 32) h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF, h.masks[3] = 0;
    }
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    const bool has_alpha = (bits == 16 || bits == 32) && h.masks[3] != 0;

    // Has to come before the subtractions from b.size() below, which are unsigned and would wrap,
    // and before substr, which throws on an offset past the end.
    if (h.pixel_offset > b.size()) return std::unexpected(ImageError{ImageErrorKind::Truncated, "точки BMP обрезаны"});
    std::vector<std::uint8_t> rle_indexes;
    if (rle) {
        const std::uint64_t compressed = b.size() - h.pixel_offset;
        if (auto over = over_compressed_budget(width, height, compressed, kMaxRunLengthPixelsPerByte))
            return std::unexpected(std::move(*over));
        VELKORA_TRY(auto decoded, decode_rle(b.substr(h.pixel_offset), width, height, bits));
        rle_indexes = std::move(decoded);
    }
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which makes 12
    // bytes.
    const std::uint64_t stride = (width * bits + 31) / 32 * 4;
    // Asks how many whole rows fit in the remaining bytes. This check is what lets the loop below
    // read `row` without bounds tests.
    if (!rle && (b.size() - h.pixel_offset) / std::max<std::uint64_t>(stride, 1) < height)
        return std::unexpected(ImageError{ImageErrorKind::Truncated, "точки BMP обрезаны"});

    Picture picture{static_cast<std::uint32_t>(width),
                    static_cast<std::uint32_t>(height),
                    bits <= 8 && grey_palette ? PictureLayout::Grey
                    : has_alpha               ? PictureLayout::Rgba
                                              : PictureLayout::Rgb,
                    {}};
    const std::size_t channels = channel_count(picture.layout);
    picture.samples.resize(width * height * channels);
    for (std::uint64_t y = 0; y < height; ++y) {
        // Uncompressed rows are flipped here unless stored top-down; run-length indexes were
        // already put in top-first order by decode_rle.
        const auto* row = rle ? nullptr
                              : reinterpret_cast<const std::uint8_t*>(b.data() + h.pixel_offset +
                                                                      stride * (top_down ? y : height - 1 - y));
        std::uint8_t* out = picture.samples.data() + width * channels * y;
        for (std::uint64_t x = 0; x < width; ++x, out += channels) {
            if (bits <= 8) {
                const std::size_t bit = x * bits;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 starts
                // at bit 12: byte 1, shift 8 − 4 − 4 = 0, so the low half is taken.
                const unsigned index = rle ? rle_indexes[width * y + x]
                                           : (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (channels == 1) {
                    // In a grey palette the three components are equal, so the first one stands
                    // for all.
                    out[0] = palette[3 * index];
                } else {
                    std::memcpy(out, &palette[3 * index], 3);
                }
                continue;
            }
            if (bits == 24) {
                out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x];
                continue;
            }
            const std::uint32_t pixel = bits == 16 ? std::uint32_t(row[2 * x] | row[2 * x + 1] << 8)
                                                   : std::uint32_t(row[4 * x]) | std::uint32_t(row[4 * x + 1]) << 8 |
                                                         std::uint32_t(row[4 * x + 2]) << 16 |
                                                         std::uint32_t(row[4 * x + 3]) << 24;
            out[0] = red(pixel), out[1] = green(pixel), out[2] = blue(pixel);
            if (has_alpha) out[3] = alpha(pixel);
        }
    }
    return picture;
}

}  // namespace velkora::image
