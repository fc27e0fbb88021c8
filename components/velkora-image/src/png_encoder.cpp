/*
 * Encodes raw 8-bit RGB or RGBA pixels as a PNG held in memory. encode_png checks the input size,
 * owns the output vector and lends it to write_png through WriteState; libpng then passes its
 * compressed bytes to on_png_write, which appends them. A libpng failure goes through
 * on_png_error, which leaves its text in the shared state and jumps back into write_png. That
 * function frees the libpng structs and returns false, and encode_png turns the text into an
 * ImageError.
 */
#include "velkora-image/png_encoder.hpp"

#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

namespace velkora::image {
namespace {

// What the libpng callbacks share. libpng reports errors by longjmp back into write_png, so
// everything that frame holds must be trivially destructible; the output vector lives with the
// caller.
struct WriteState {
    std::vector<std::uint8_t>* out;
    char message[200];
};

extern "C" void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    // The copy stops one byte short of the buffer, and encode_png zeroes the whole state, so even
    // a message that is cut still ends in a null.
    std::strncpy(state->message, message ? message : "ошибка", sizeof state->message - 1);
    png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) {}

extern "C" void on_png_write(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    // png_error jumps away, so it is called only once the catch block has ended; a longjmp out of
    // the handler would skip the cleanup of the caught exception.
    if (!stored) png_error(png, "не хватает памяти");
}

extern "C" void on_png_flush(png_structp) {}

// Returns false with state.message set when libpng failed.
bool write_png(WriteState& state, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int channels,
               int filters) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    if (!png) {
        std::strcpy(state.message, "libpng не запустился");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A later libpng error comes back here with setjmp returning nonzero. Neither png nor info is
    // reassigned between setjmp and the jump, so both still hold their values and can be freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::strcpy(state.message, "libpng не запустился");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &state, on_png_write, on_png_flush);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    const std::size_t row_bytes = std::size_t{width} * static_cast<std::size_t>(channels);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ImageError> encode_png(std::span<const std::uint8_t> pixels,
                                                                std::uint32_t width, std::uint32_t height,
                                                                PngChannels channels, PngRowFilter filter) {
    const int channel_count = static_cast<int>(channels);
    if (width == 0 || height == 0 ||
        pixels.size() != std::size_t{width} * height * static_cast<std::size_t>(channel_count)) {
        return std::unexpected(ImageError{ImageErrorKind::NotEncoded, "размер картинки не сходится с её байтами"});
    }
    std::vector<std::uint8_t> out;
    try {
        // A first guess at the compressed size, not a limit: 3,000,000 bytes of pixels reserve
        // 376,024, and on_png_write grows the vector when more is needed.
        out.reserve(pixels.size() / 8 + 1024);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ImageError{ImageErrorKind::NoMemory, "не хватает памяти"});
    }
    WriteState state{&out, {}};
    const int filters = filter == PngRowFilter::Sub ? PNG_FILTER_SUB : PNG_ALL_FILTERS;
    if (!write_png(state, pixels.data(), width, height, channel_count, filters)) {
        return std::unexpected(ImageError{ImageErrorKind::NotEncoded, std::string(state.message)});
    }
    return out;
}

}  // namespace velkora::image
