// Every frame of a TIFF file as an 8-bit page picture, and the first frame alone as libtiff's
// RGBA reader draws it.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

#include "tiff_file.hpp"

namespace velkora::image {
namespace {

constexpr std::string_view kDamagedFrameText = "Кадр TIFF повреждён";

// Wider than what accepted_layout takes, so that a refused frame can still be named in the error.
// Other is what remains when no case in colour_type fits.
enum class ColourModel { Grey, Rgb, Palette, GreyAlpha, Rgba, Cmyk, CmykAlpha, YCbCr, Lab, Other };

// The colour type of a frame: its colour model, bits per sample, samples per pixel and whether
// the samples are unsigned integers.
struct ColourType {
    ColourModel model = ColourModel::Other;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    bool unsigned_integers = true;
};

std::string describe(const ColourType& type) {
    std::string model;
    switch (type.model) {
        case ColourModel::Grey: model = "серый"; break;
        case ColourModel::Rgb: model = "RGB"; break;
        case ColourModel::Palette: model = "палитра"; break;
        case ColourModel::GreyAlpha: model = "серый с прозрачностью"; break;
        case ColourModel::Rgba: model = "RGBA"; break;
        case ColourModel::Cmyk: model = "CMYK"; break;
        case ColourModel::CmykAlpha: model = "CMYK с прозрачностью"; break;
        case ColourModel::YCbCr: model = "YCbCr"; break;
        case ColourModel::Lab: model = "Lab"; break;
        case ColourModel::Other: model = fmt::format("{} каналов", type.samples); break;
    }
    return fmt::format("{} {} бит{}", model, type.bits, type.unsigned_integers ? "" : " (не целые без знака)");
}

// Reads the colour tags of the current frame. For JPEG-compressed YCbCr it also changes the
// decoder's state, so it has to run for each frame before the row size is asked for or samples are
// read.
ColourType colour_type(const TiffFile& file) {
    const dynlib::TiffLibrary& lib = file.lib();
    TIFF* tiff = file.get();
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = 1, samples = 1, format = 1;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    lib.TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    ColourType type{ColourModel::Other, bits, samples, format == SAMPLEFORMAT_UINT};
    // Two samples count as grey with alpha only if one is declared extra: 2 - 1 = 1 gives
    // GreyAlpha, while 2 - 0 = 2 stays Other.
    const int colour_samples = samples - extra_count;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (samples == 1) type.model = ColourModel::Grey;
            if (samples == 2 && colour_samples == 1) type.model = ColourModel::GreyAlpha;
            break;
        case PHOTOMETRIC_RGB:
            if (samples == 3) type.model = ColourModel::Rgb;
            if (samples == 4) type.model = ColourModel::Rgba;
            break;
        case PHOTOMETRIC_PALETTE: type.model = ColourModel::Palette; break;
        case PHOTOMETRIC_SEPARATED:
            if (samples == 4) type.model = ColourModel::Cmyk;
            if (samples == 5) type.model = ColourModel::CmykAlpha;
            break;
        case PHOTOMETRIC_YCBCR: {
            // JPEG-compressed YCbCr frames are delivered as RGB by the codec itself.
            std::uint16_t compression = COMPRESSION_NONE;
            lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
            if (compression == COMPRESSION_JPEG && samples == 3 &&
                lib.TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
                type.model = ColourModel::Rgb;
            } else {
                type.model = ColourModel::YCbCr;
            }
            break;
        }
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: type.model = ColourModel::Lab; break;
        default: break;
    }
    return type;
}

// Only the combinations of the conversion table are accepted.
std::optional<PictureLayout> accepted_layout(const ColourType& type) {
    if (!type.unsigned_integers) return std::nullopt;
    // Depths are matched exactly, so 4-bit grey and 16-bit RGB are both refused. convert_frame
    // relies on this: its 1-bit and 16-bit branches expect grey alone.
    if (type.model == ColourModel::Grey && (type.bits == 1 || type.bits == 8 || type.bits == 16))
        return PictureLayout::Grey;
    if (type.model == ColourModel::Rgb && type.bits == 8) return PictureLayout::Rgb;
    if (type.model == ColourModel::Rgba && type.bits == 8) return PictureLayout::Rgba;
    return std::nullopt;
}

// The frame's resolution in dots per inch from XResolution and ResolutionUnit.
std::optional<double> frame_resolution(const TiffFile& file) {
    const dynlib::TiffLibrary& lib = file.lib();
    TIFF* tiff = file.get();
    float x = 0.0f;
    if (lib.TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1) return std::nullopt;
    std::uint16_t unit = 0;
    // A missing unit counts as inches, which is why the tag is read without libtiff's default. A
    // unit that is neither inch nor centimetre gives no resolution. 100 dots per centimetre become
    // 254 per inch.
    if (lib.TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) != 1) return double{x};
    if (unit == RESUNIT_INCH) return double{x};
    if (unit == RESUNIT_CENTIMETER) return double{x} * 2.54;
    return std::nullopt;
}

// The frame's samples as stored (before conversion), rows of `row_bytes` packed one after
// another. Error: the decoder's text.
std::expected<std::vector<std::uint8_t>, ImageError> read_frame_samples(const TiffFile& file, std::uint32_t width,
                                                                        std::uint32_t height, std::size_t row_bytes) {
    const dynlib::TiffLibrary& lib = file.lib();
    TIFF* tiff = file.get();
    // Sized from the frame's header, so the caller must have checked the pixel limits first.
    std::vector<std::uint8_t> out(row_bytes * height);
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // With one sample per pixel both planar settings store the same bytes, so only frames with
    // more samples are refused.
    if (planar != PLANARCONFIG_CONTIG && samples > 1)
        return std::unexpected(file.error_text("кадр с раздельными плоскостями цветов"));
    if (!lib.TIFFIsTiled(tiff)) {
        // TIFFReadScanline writes a line of libtiff's own length into out, so a line longer than
        // row_bytes would run past the buffer on the last row.
        if (static_cast<std::uint64_t>(lib.TIFFScanlineSize64(tiff)) != row_bytes)
            return std::unexpected(file.error_text("неожиданная длина строки"));
        for (std::uint32_t y = 0; y < height; ++y) {
            if (lib.TIFFReadScanline(tiff, out.data() + row_bytes * y, y, 0) < 0)
                return std::unexpected(file.error_text("строка не читается"));
        }
        return out;
    }
    std::uint32_t tile_width = 0, tile_height = 0;
    lib.TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    lib.TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
    const std::uint64_t tile_row_bytes = static_cast<std::uint64_t>(lib.TIFFTileRowSize64(tiff));
    if (tile_width == 0 || tile_height == 0 || tile_row_bytes == 0 || width == 0)
        return std::unexpected(file.error_text("плитки без размера"));
    // libtiff fills whole tiles even at the right and bottom edges, so each one is read into a
    // full-size buffer and trimmed while copying.
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(lib.TIFFTileSize64(tiff)));
    for (std::uint32_t ty = 0; ty < height; ty += tile_height) {
        for (std::uint32_t tx = 0; tx < width; tx += tile_width) {
            if (lib.TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                return std::unexpected(file.error_text("плитка не читается"));
            // The tile's columns start at a whole byte: tile widths are multiples of 16.
            const std::uint64_t first_byte = tile_row_bytes * (tx / tile_width);
            // The last column of tiles is cut to the row. A 1-bit frame 100 pixels wide has rows
            // of 13 bytes; with tiles 64 pixels wide, 8 bytes a row, the second tile starts at
            // byte 8 and gives min(8, 13 - 8) = 5.
            const std::uint64_t copy = std::min<std::uint64_t>(tile_row_bytes, row_bytes - first_byte);
            for (std::uint32_t y = ty; y < std::min(height, ty + tile_height); ++y)
                std::memcpy(out.data() + row_bytes * y + first_byte, tile.data() + tile_row_bytes * (y - ty), copy);
        }
    }
    return out;
}

// The stored samples converted by the conversion table. Error: "Кадр TIFF повреждён" when the
// samples do not fill the frame.
std::expected<Picture, ImageError> convert_frame(std::vector<std::uint8_t> stored, const ColourType& type,
                                                 PictureLayout layout, std::uint32_t width, std::uint32_t height,
                                                 bool invert) {
    Picture picture{width, height, layout, {}};
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (type.bits == 1) {
        // Each byte gives eight pixels, most significant bit first; bytes past the end read as 0.
        const std::size_t row_bytes = (std::size_t{width} + 7) / 8;
        std::array<std::array<std::uint8_t, 8>, 256> expand{};
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned bit = 0; bit < 8; ++bit)
                expand[byte][bit] = (((byte >> (7 - bit)) & 1) ^ unsigned{invert}) ? 255 : 0;
        picture.samples.resize(pixels);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* out = picture.samples.data() + std::size_t{width} * y;
            for (std::uint32_t x = 0; x < width; x += 8) {
                const std::size_t at = row_bytes * y + x / 8;
                const std::uint8_t byte = at < stored.size() ? stored[at] : 0;
                // The last group of a row may be partial: a width of 10 copies 8 pixels and then
                // min(8, 2) = 2, so the padding bits never reach the next row.
                std::memcpy(out + x, expand[byte].data(), std::min<std::uint32_t>(8, width - x));
            }
        }
        return picture;
    }
    const std::uint64_t wanted = pixels * channel_count(layout);
    if (type.bits == 16) {
        if (stored.size() / 2 < wanted)
            return std::unexpected(ImageError{ImageErrorKind::Damaged, std::string(kDamagedFrameText)});
        picture.samples.resize(wanted);
        for (std::uint64_t i = 0; i < wanted; ++i) {
            std::uint16_t sample = 0;  // in the machine's byte order, as libtiff delivers it
            std::memcpy(&sample, stored.data() + 2 * i, 2);
            // Only the high byte is kept: 0x80FF becomes 0x80, which is 128, or 255 - 128 = 127
            // when inverted.
            const auto high = static_cast<std::uint8_t>(sample >> 8);
            picture.samples[i] = invert ? static_cast<std::uint8_t>(255 - high) : high;
        }
        return picture;
    }
    if (stored.size() < wanted)
        return std::unexpected(ImageError{ImageErrorKind::Damaged, std::string(kDamagedFrameText)});
    stored.resize(wanted);
    if (invert) {
        // Flipping the bits equals 255 - v, so 10 becomes 245. It touches every byte, alpha
        // included, which is why the caller asks for it only with grey.
        for (std::uint8_t& v : stored) v = static_cast<std::uint8_t>(~v);
    }
    picture.samples = std::move(stored);
    return picture;
}

}  // namespace

std::expected<std::vector<DecodedPicture>, ImageError> decode_tiff_frames(std::string_view bytes) {
    return decode_tiff_frames_within(bytes, kMaxFramePixels, kMaxFilePixels);
}

// Walks the frames in file order and returns all of them or an error: one bad frame discards those
// already decoded. The limits and the layout are checked before the samples are loaded, because
// the buffers are sized from the width and height in the header.
std::expected<std::vector<DecodedPicture>, ImageError> decode_tiff_frames_within(std::string_view bytes,
                                                                                 std::uint64_t frame_pixels,
                                                                                 std::uint64_t file_pixels_budget) {
    VELKORA_TRY(auto file, TiffFile::open(bytes));
    const dynlib::TiffLibrary& lib = file.lib();
    TIFF* tiff = file.get();
    std::vector<DecodedPicture> frames;
    std::uint64_t file_pixels = 0;
    while (true) {
        std::uint32_t width = 0, height = 0;
        if (lib.TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
            lib.TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
            return std::unexpected(file.error_text("у кадра нет размеров"));
        const ColourType type = colour_type(file);
        // ColourType does not tell the two grey variants apart, so the tag is read again here.
        // Min-is-white stores white as 0 and has to be inverted to make 0 black.
        std::uint16_t photometric = 0;
        const bool invert = lib.TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
                            photometric == PHOTOMETRIC_MINISWHITE;
        const std::optional<double> dpi = frame_resolution(file);
        // The product needs 64 bits: 70,000 × 70,000 is 4,900,000,000, past the 32-bit range. The
        // running total makes many small frames count against the file's budget too.
        const std::uint64_t pixels = std::uint64_t{width} * height;
        file_pixels += pixels;
        if (pixels > frame_pixels || file_pixels > file_pixels_budget)
            return std::unexpected(ImageError{ImageErrorKind::Damaged, std::string(kDamagedFrameText)});
        const std::optional<PictureLayout> layout = accepted_layout(type);
        if (!layout)
            return std::unexpected(
                ImageError{ImageErrorKind::Unsupported, fmt::format("Кадр TIFF {} не поддерживается", describe(type))});
        // One-bit rows round up to whole bytes: 100 pixels take 13 bytes in 1-bit grey, 200 in
        // 16-bit grey and 300 in RGB.
        const std::size_t row_bytes = type.bits == 1 ? (std::size_t{width} + 7) / 8
                                                     : std::size_t{width} * channel_count(*layout) * (type.bits / 8);
        VELKORA_TRY(auto stored, read_frame_samples(file, width, height, row_bytes));
        VELKORA_TRY(auto picture, convert_frame(std::move(stored), type, *layout, width, height,
                                                invert && *layout == PictureLayout::Grey));
        frames.push_back(DecodedPicture{dpi.has_value(), dpi.value_or(0.0), std::move(picture)});
        // Asking whether this is the last directory first lets a failed TIFFReadDirectory count as
        // an error and not as the end of the file. That call moves the same handle to the next
        // frame, so the tags are read anew at the top of the loop.
        if (lib.TIFFLastDirectory(tiff)) break;
        if (lib.TIFFReadDirectory(tiff) != 1) return std::unexpected(file.error_text("следующий кадр не читается"));
    }
    return frames;
}

// Accepts what libtiff's RGBA reader can draw, so a frame that decode_tiff_frames refuses, such as
// one with a palette, can still come through here.
std::expected<Picture, ImageError> decode_tiff_first_frame(std::string_view bytes) {
    VELKORA_TRY(auto file, TiffFile::open(bytes));
    const dynlib::TiffLibrary& lib = file.lib();
    TIFF* tiff = file.get();
    std::uint32_t width = 0, height = 0;
    lib.TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    lib.TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (auto over = over_pixel_budget(width, height, kMaxFramePixels)) return std::unexpected(std::move(*over));
    char why[1024] = {};
    // libtiff writes the reason for a refusal into the buffer and not to the error handler, so it
    // replaces the detail that error_text took from the last message.
    if (!lib.TIFFRGBAImageOK(tiff, why)) {
        ImageError refused = file.error_text("такой вид кадра не поддерживается");
        refused.detail = why;
        return std::unexpected(std::move(refused));
    }
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // The top-left orientation puts the upper row first, as Picture expects. The final 0 tells
    // libtiff to carry on past decoding errors where it can. An empty raster skips the call.
    if (!raster.empty() && !lib.TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return std::unexpected(file.error_text("кадр не читается"));
    std::uint16_t photometric = PHOTOMETRIC_RGB, samples = 1;
    lib.TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // libtiff has already drawn both grey variants with 0 as black and with red, green and blue
    // equal, so red alone gives the sample and nothing is inverted here.
    const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    Picture picture{width, height, grey ? PictureLayout::Grey : PictureLayout::Rgba, {}};
    picture.samples.reserve(raster.size() * (grey ? 1 : 4));
    for (const std::uint32_t abgr : raster) {
        // Each raster value packs red in the lowest byte and alpha in the highest: 0xFF0000C8
        // gives 200, 0, 0, 255.
        picture.samples.push_back(static_cast<std::uint8_t>(TIFFGetR(abgr)));
        if (grey) continue;
        picture.samples.push_back(static_cast<std::uint8_t>(TIFFGetG(abgr)));
        picture.samples.push_back(static_cast<std::uint8_t>(TIFFGetB(abgr)));
        picture.samples.push_back(static_cast<std::uint8_t>(TIFFGetA(abgr)));
    }
    return picture;
}

}  // namespace velkora::image
