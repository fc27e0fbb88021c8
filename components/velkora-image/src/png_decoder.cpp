// PNG through libpng. The library reports errors by longjmp; every setjmp sits in a function of
// its own whose locals are plain C values, so no jump ever crosses a C++ object.

#include <fmt/format.h>

#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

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

bool read_header(PngJob& job, png_structp png, png_infop info) {
    if (setjmp(job.jump)) return false;
    png_set_read_fn(png, &job, png_read_from_memory);
    // Each side alone may reach the frame budget; their product is checked by the caller.
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxFramePixels),
                        static_cast<png_uint_32>(kMaxFramePixels));
    png_read_info(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    return true;
}

// Every picture becomes 8-bit grey, grey with alpha, RGB or RGBA; 16-bit samples keep their high
// byte.
bool configure(PngJob& job, png_structp png, png_infop info) {
    if (setjmp(job.jump)) return false;
    const int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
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

}  // namespace

std::expected<Picture, std::string> decode_png(std::string_view bytes) {
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_jump_on_error, png_ignore_warning);
    if (png == nullptr) return std::unexpected("PNG не разбирается: нет памяти");
    png_infop info = png_create_info_struct(png);
    Picture picture;
    std::vector<png_bytep> rows;
    std::optional<std::string> failure;
    if (info == nullptr) {
        failure = "PNG не разбирается: нет памяти";
    } else if (!read_header(job, png, info)) {
        failure = fmt::format("PNG не разбирается: {}", job.message);
    } else if (auto over = over_pixel_budget(job.width, job.height, kMaxFramePixels)) {
        failure = std::move(over);
    } else if (!configure(job, png, info) || job.channels < 1 || job.channels > 4 ||
               job.row_bytes != std::size_t{job.width} * job.channels) {
        failure = fmt::format("PNG не разбирается: {}",
                              job.message[0] ? job.message : "неожиданное устройство строк");
    } else {
        picture.width = job.width;
        picture.height = job.height;
        picture.layout = layout_of(job.channels);
        picture.samples.resize(job.row_bytes * job.height);
        rows.resize(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = picture.samples.data() + job.row_bytes * y;
        if (!read_rows(job, png, rows.data())) failure = fmt::format("PNG не разбирается: {}", job.message);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (failure) return std::unexpected(std::move(*failure));
    return picture;
}

}  // namespace velkora::image
