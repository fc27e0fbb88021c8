// PNG through libpng. The library reports errors by longjmp; every setjmp sits in a function of
// its own whose locals are plain C values, so no jump ever crosses a C++ object.

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <png.h>

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace velkora::image {
namespace {

constexpr std::size_t kMessageLength = 200;

struct PngJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    std::jmp_buf jump;
    char message[kMessageLength] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    unsigned bits_per_pixel = 0;  // as stored: bit depth × channels
    int channels = 0;
    std::size_t row_bytes = 0;
};

extern "C" void png_jump_on_error(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, kMessageLength, "%s", message);
    std::longjmp(job->jump, 1);
}

extern "C" void png_ignore_warning(png_structp, png_const_charp) {}

extern "C" void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->offset) png_error(png, "данные кончились раньше картинки");
    std::memcpy(out, job->data + job->offset, length);
    job->offset += length;
}

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkHeadBytes = 8;    // length and type
constexpr std::size_t kChunkFrameBytes = 12;  // length, type and CRC around the data

std::uint32_t be32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// The chunks libpng reads whole before the image data must lie within the file: a length that
// reaches past its end would only make the reader ask for that much memory.
std::optional<ImageError> chunk_past_the_end(std::string_view bytes) {
    std::size_t at = kSignatureBytes;
    while (at + kChunkHeadBytes <= bytes.size()) {
        const std::uint64_t length = be32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND") return std::nullopt;
        if (length + kChunkFrameBytes > bytes.size() - at)
            return ImageError{ImageErrorKind::Truncated,
                              fmt::format("PNG обрезан: блок в {} байт длиннее файла", length)};
        at += kChunkFrameBytes + length;
    }
    return std::nullopt;
}

bool read_header(PngJob& job, png_structp png, png_infop info) {
    if (setjmp(job.jump)) return false;
    png_set_read_fn(png, &job, png_read_from_memory);
    // Each side alone may reach the frame budget; their product is checked by the caller.
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxFramePixels), static_cast<png_uint_32>(kMaxFramePixels));
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(kMaxPngChunkBytes));
    png_set_chunk_cache_max(png, kMaxPngStoredChunks);
    png_read_info(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    job.bits_per_pixel = png_get_bit_depth(png, info) * png_get_channels(png, info);
    return true;
}

// Pixels a byte of the file can hold once inflated, for the depth as stored (1032 × 8 bits
// divide evenly by every depth PNG has).
std::uint64_t pixels_per_deflated_byte(const PngJob& job) {
    return kMaxDeflateRatio * 8 / std::max(job.bits_per_pixel, 1u);
}

// Every picture becomes 8-bit grey, grey with alpha, RGB or RGBA; 16-bit samples keep their high
// byte.
bool configure(PngJob& job, png_structp png, png_infop info) {
    if (setjmp(job.jump)) return false;
    const int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    job.channels = png_get_channels(png, info);
    job.row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool read_rows(PngJob& job, png_structp png, png_bytepp rows) {
    if (setjmp(job.jump)) return false;
    png_read_image(png, rows);
    return true;
}

PictureLayout layout_of(int channels) {
    switch (channels) {
        case 1: return PictureLayout::Grey;
        case 2: return PictureLayout::GreyAlpha;
        case 3: return PictureLayout::Rgb;
        default: return PictureLayout::Rgba;
    }
}

// A picture libpng refused: why, in Russian, and the library's own message for the log.
ImageError png_failure(const char* message) {
    return ImageError{ImageErrorKind::Damaged, "PNG не разбирается: данные картинки повреждены", message};
}

}  // namespace

std::expected<Picture, ImageError> decode_png(std::string_view bytes) {
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_jump_on_error, png_ignore_warning);
    if (png == nullptr) return std::unexpected(ImageError{ImageErrorKind::NoMemory, "PNG не разбирается: нет памяти"});
    png_infop info = png_create_info_struct(png);
    Picture picture;
    std::vector<png_bytep> rows;
    std::optional<ImageError> failure;
    if (info == nullptr) {
        failure = ImageError{ImageErrorKind::NoMemory, "PNG не разбирается: нет памяти"};
    } else if (auto cut = chunk_past_the_end(bytes)) {
        failure = std::move(cut);
    } else if (!read_header(job, png, info)) {
        failure = png_failure(job.message);
    } else if (auto over = over_pixel_budget(job.width, job.height, kMaxFramePixels)) {
        failure = std::move(over);
    } else if (auto too_few = over_compressed_budget(job.width, job.height, bytes.size(),
                                                     pixels_per_deflated_byte(job))) {
        failure = std::move(too_few);
    } else if (!configure(job, png, info) || job.channels < 1 || job.channels > 4 ||
               job.row_bytes != std::size_t{job.width} * job.channels) {
        failure = job.message[0]
                      ? png_failure(job.message)
                      : ImageError{ImageErrorKind::Damaged, "PNG не разбирается: неожиданное устройство строк"};
    } else {
        picture.width = job.width;
        picture.height = job.height;
        picture.layout = layout_of(job.channels);
        picture.samples.resize(job.row_bytes * job.height);
        rows.resize(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = picture.samples.data() + job.row_bytes * y;
        if (!read_rows(job, png, rows.data())) failure = png_failure(job.message);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (failure) return std::unexpected(std::move(*failure));
    return picture;
}

}  // namespace velkora::image
