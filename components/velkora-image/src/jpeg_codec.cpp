// JPEG through libjpeg-turbo. The library reports errors by longjmp; every setjmp sits in a
// function of its own whose locals are plain C values, so no jump ever crosses a C++ object.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <jerror.h>
#include <jpeglib.h>

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

#include "orientation.hpp"

namespace velkora::image {
namespace {

// The largest side a JPEG header can record in libjpeg.
constexpr std::uint32_t kMaxJpegSide = 65500;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpeg_jump_on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a truncated file, a stray marker) are not reported: the picture decodes as far as
// the data goes, as every viewer shows it.
extern "C" void jpeg_ignore_message(j_common_ptr) {}

void install_error_manager(jpeg_common_struct& cinfo, ErrorManager& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_jump_on_error;
    err.pub.output_message = jpeg_ignore_message;
    err.message[0] = '\0';
}

// A picture libjpeg refused: why, in Russian, and the library's own message for the log.
ImageError jpeg_failure(const ErrorManager& err) {
    const bool not_jpeg = err.pub.msg_code == JERR_NO_SOI;
    return ImageError{ImageErrorKind::Damaged,
                      not_jpeg ? "JPEG не разбирается: это не JPEG" : "JPEG не разбирается: данные картинки повреждены",
                      err.message};
}

struct DecodeJob {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool cmyk = false;
    bool grey = false;
    std::uint8_t orientation = 1;  // of the first Exif segment
    ErrorManager err{};
};

// The orientation of the first APP1 segment that carries Exif, among the saved markers.
std::uint8_t saved_exif_orientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        const std::string_view payload(reinterpret_cast<const char*>(m->data), m->data_length);
        if (payload.starts_with(std::string_view("Exif\0\0", 6))) return detail::exif_orientation(payload);
    }
    return 1;
}

// CMYK samples (Adobe files store them inverted) as RGB.
void cmyk_row_to_rgb(const unsigned char* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x) {
        unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        rgb[3 * x] = static_cast<std::uint8_t>(c * k / 255);
        rgb[3 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        rgb[3 * x + 2] = static_cast<std::uint8_t>(y * k / 255);
    }
}

// Opens the data and reads the header: the size and the colour model, nothing decoded yet.
bool read_header(DecodeJob& job, jpeg_decompress_struct& cinfo) {
    if (setjmp(job.err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data, job.size);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    job.orientation = saved_exif_orientation(cinfo);
    job.width = cinfo.image_width;
    job.height = cinfo.image_height;
    job.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    job.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    return true;
}

// Decodes the rows into `out` (width × height × 1 or 3 bytes); CMYK rows pass `cmyk_row`.
bool read_samples(DecodeJob& job, jpeg_decompress_struct& cinfo, std::uint8_t* out, unsigned char* cmyk_row) {
    if (setjmp(job.err.jump)) return false;
    cinfo.out_color_space = job.cmyk ? JCS_CMYK : job.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * (job.grey ? 1 : 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row_out = out + stride * cinfo.output_scanline;
        JSAMPROW row = job.cmyk ? cmyk_row : row_out;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (job.cmyk) cmyk_row_to_rgb(cmyk_row, row_out, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

struct EncodeJob {
    PictureView picture;
    int quality = 0;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager err{};
};

bool run_compress(EncodeJob& job, jpeg_compress_struct& cinfo) {
    if (setjmp(job.err.jump)) return false;
    jpeg_create_compress(&cinfo);
    const PictureView& picture = job.picture;
    const bool grey = picture.layout == PictureLayout::Grey;
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{picture.width} * (grey ? 1 : 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg reads the rows without changing them.
        JSAMPROW row = const_cast<std::uint8_t*>(picture.samples.data()) + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

std::expected<Picture, ImageError> decode_jpeg(std::string_view bytes) {
    DecodeJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = static_cast<unsigned long>(bytes.size());
    jpeg_decompress_struct cinfo{};
    install_error_manager(*reinterpret_cast<jpeg_common_struct*>(&cinfo), job.err);
    Picture picture;
    std::vector<unsigned char> cmyk_row;
    std::optional<ImageError> failure;
    if (!read_header(job, cinfo)) {
        failure = jpeg_failure(job.err);
    } else if (auto over = over_pixel_budget(job.width, job.height, kMaxFramePixels)) {
        failure = std::move(over);
    } else {
        picture.width = job.width;
        picture.height = job.height;
        picture.layout = job.grey ? PictureLayout::Grey : PictureLayout::Rgb;
        picture.samples.resize(std::size_t{job.width} * job.height * (job.grey ? 1 : 3));
        if (job.cmyk) cmyk_row.resize(std::size_t{job.width} * 4);
        if (!read_samples(job, cinfo, picture.samples.data(), cmyk_row.data())) failure = jpeg_failure(job.err);
    }
    jpeg_destroy_decompress(&cinfo);
    if (failure) return std::unexpected(std::move(*failure));
    auto shown = detail::upright(std::move(picture), job.orientation);
    if (!shown) return std::unexpected(ImageError{ImageErrorKind::Damaged, std::move(shown.error().text)});
    return std::move(*shown);
}

std::expected<std::string, JpegEncodeError> encode_jpeg(PictureView picture, int quality) {
    if (picture.layout != PictureLayout::Grey && picture.layout != PictureLayout::Rgb)
        return std::unexpected(JpegEncodeError{"в JPEG пишутся только серые и цветные картинки без прозрачности"});
    if (picture.width > kMaxJpegSide || picture.height > kMaxJpegSide)
        return std::unexpected(
            JpegEncodeError{fmt::format("сторона картинки больше {} точек, столько JPEG не вмещает", kMaxJpegSide)});
    EncodeJob job;
    job.picture = picture;
    job.quality = quality;
    jpeg_compress_struct cinfo{};
    install_error_manager(*reinterpret_cast<jpeg_common_struct*>(&cinfo), job.err);
    const bool ok = run_compress(job, cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out;
    if (ok) out.assign(reinterpret_cast<const char*>(job.buffer), job.size);
    std::free(job.buffer);
    if (!ok) return std::unexpected(JpegEncodeError{std::string(job.err.message)});
    return out;
}

}  // namespace velkora::image
