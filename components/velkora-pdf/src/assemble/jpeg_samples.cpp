// libjpeg reports errors by longjmp; each setjmp sits in a function of its own whose locals are
// plain C values, so no jump crosses a C++ object.

#include "assemble/jpeg_samples.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>

namespace velkora::pdf::detail {
namespace {

// `pub` has to stay the first member: libjpeg keeps a pointer to it, and the error handler casts
// that pointer back to the whole struct.
struct JumpingErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return. The jump lands in whichever of start_reading
// or read_rows is running, as each sets `jump` anew.
extern "C" void jump_on_jpeg_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// Keeps libjpeg from printing to stderr; warnings are still counted in num_warnings.
extern "C" void drop_jpeg_message(j_common_ptr) {}

bool start_reading(jpeg_decompress_struct& cinfo, JumpingErrors& errors, const unsigned char* data,
                   unsigned long size) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&cinfo);
    // libjpeg reads from the caller's buffer without copying it, so the bytes must outlive all
    // decoding.
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    return true;
}

// Rows `first` .. `first` + `count` − 1 into `out`, `stride` bytes apart. The rows before `first`
// are only skipped, which spares their inverse transform and colour conversion.
bool read_rows(jpeg_decompress_struct& cinfo, JumpingErrors& errors, unsigned char* out, std::size_t stride,
               std::uint32_t first, std::uint32_t count) {
    if (setjmp(errors.jump)) return false;
    jpeg_start_decompress(&cinfo);
    if (first > 0 && jpeg_skip_scanlines(&cinfo, first) != first) return false;
    while (cinfo.output_scanline < first + count) {
        JSAMPROW row = out + stride * (cinfo.output_scanline - first);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
    }
    // Finishing before the last row is an error in libjpeg and would throw away a good band, so a
    // partial read leaves the cleanup to jpeg_destroy_decompress.
    if (first + count == cinfo.output_height) jpeg_finish_decompress(&cinfo);
    return true;
}

// Output components for the file's colour model: grey stays grey, YCbCr and RGB become RGB.
std::uint32_t output_components(jpeg_decompress_struct& cinfo) {
    // 0 stands for a picture that is not supported; the caller then returns no samples.
    if (cinfo.data_precision != 8) return 0;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; return 1;
        case JCS_YCbCr:
        case JCS_RGB: cinfo.out_color_space = JCS_RGB; return 3;
        default: return 0;
    }
}

}  // namespace

std::optional<JpegSamples> decode_jpeg_rows(std::string_view bytes, std::uint32_t first, std::uint32_t count,
                                            std::uint64_t max_bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<unsigned long>::max()) return std::nullopt;
    // Zeroed so that the destroy call at the end is harmless even when creation itself failed.
    jpeg_decompress_struct cinfo{};
    JumpingErrors errors{};
    // This fills in every default handler, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jump_on_jpeg_error;
    errors.pub.output_message = drop_jpeg_message;

    std::optional<JpegSamples> result;
    if (start_reading(cinfo, errors, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned long>(bytes.size()))) {
        const std::uint32_t components = output_components(cinfo);
        // Subtracting from the height avoids `first` + `count`, which could overflow. Height 500,
        // `first` 480 and `count` 50 leave 20 rows.
        const std::uint32_t rows = first < cinfo.image_height ? std::min(count, cinfo.image_height - first) : 0;
        const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * rows;
        // Dividing the limit keeps the test free of overflow: 100 bytes at 3 components allow 33
        // pixels.
        if (components != 0 && pixels != 0 && pixels <= max_bytes / components) {
            JpegSamples samples;
            samples.width = cinfo.image_width;
            samples.height = rows;
            samples.components = components;
            samples.picture_height = cinfo.image_height;
            samples.data.resize(pixels * components);
            if (read_rows(cinfo, errors, reinterpret_cast<unsigned char*>(samples.data.data()),
                          std::size_t{samples.width} * components, first, rows)) {
                samples.damaged = errors.pub.num_warnings > 0;
                result = std::move(samples);
            }
        }
    }
    // Reached after success and failure alike, as a jump ends inside the helper functions and
    // never leaves this one.
    jpeg_destroy_decompress(&cinfo);
    return result;
}

std::optional<JpegSamples> decode_jpeg_samples(std::string_view bytes, std::uint64_t max_bytes) {
    // The largest count is cut to the picture's height, so all rows come out.
    return decode_jpeg_rows(bytes, 0, std::numeric_limits<std::uint32_t>::max(), max_bytes);
}

}  // namespace velkora::pdf::detail
