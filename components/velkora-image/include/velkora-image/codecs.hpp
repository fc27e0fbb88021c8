#pragma once
// The picture codecs, one per format (JPEG, PNG, BMP, GIF, WebP, TIFF with its frames), and the
// JPEG encoder. Each decoder checks the picture's size from its header against the pixel budget
// (limits.hpp) before it decodes a sample, and answers an ImageError on failure. Pure functions,
// callable from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-image/picture.hpp"

namespace velkora::image {

// Why a picture could not be decoded, or encoded.
enum class ImageErrorKind : std::uint8_t {
    UnknownFormat,   // no decoder knows the file's signature
    Truncated,       // the file ends inside what its header announces
    Damaged,         // the decoder refuses the data, or the samples do not fill the picture
    Unsupported,     // a well-formed picture of a kind no decoder reads (compression, depth, animation)
    TooLarge,        // over the pixel budget
    NoMemory,        // the decoder's library could not allocate
    LibraryMissing,  // the decoder's library could not be loaded
    NotEncoded,      // the encoder refused the pixels: their size or its library
};

// A decoder's failure: its kind and the short Russian text shown, with the library's own cause
// where it gave one ("PNG не разбирается: …", "BMP обрезан", "картинка слишком велика: …").
struct ImageError {
    ImageError(ImageErrorKind error_kind, std::string user_text, std::string library_words = {})
        : kind(error_kind), text(std::move(user_text)), detail(std::move(library_words)) {}

    ImageErrorKind kind;
    std::string text;    // a Russian sentence for the user
    std::string detail;  // the decoding library's own words, for the log; empty when it gave none
};

// TooLarge, "картинка слишком велика: {w} × {h} точек", when w × h exceeds `budget`, else none.
std::optional<ImageError> over_pixel_budget(std::uint64_t width, std::uint64_t height, std::uint64_t budget);

// TooLarge, "картинка слишком велика для {n} байт сжатых данных: {w} × {h} точек", when
// w × h exceeds `input_bytes` × `pixels_per_byte`, else none: the budget of compressed pictures,
// tied to how many bytes hold them.
std::optional<ImageError> over_compressed_budget(std::uint64_t width, std::uint64_t height, std::uint64_t input_bytes,
                                                 std::uint64_t pixels_per_byte);

// Each decodes one picture of its format (the first frame of a TIFF, GIF or WebP animation). A
// JPEG comes turned and mirrored upright as the orientation of its first Exif segment says
// (all eight values), the way cameras and phones expect it shown.
std::expected<Picture, ImageError> decode_jpeg(std::string_view bytes);
std::expected<Picture, ImageError> decode_png(std::string_view bytes);
std::expected<Picture, ImageError> decode_bmp(std::string_view bytes);
std::expected<Picture, ImageError> decode_gif(std::string_view bytes);
std::expected<Picture, ImageError> decode_webp(std::string_view bytes);
std::expected<Picture, ImageError> decode_tiff_first_frame(std::string_view bytes);

// One picture per frame of a TIFF file, in file order. Accepted frames: grey of 1, 8 or 16 bits
// (WhiteIsZero inverted, 16 bits reduced to the high byte), RGB and RGBA of 8 bits. The resolution
// comes from XResolution with ResolutionUnit (inch or absent: as it is; centimetre: × 2.54; other:
// none). Errors: Unsupported, "Кадр TIFF {} не поддерживается" with the colour type; Damaged,
// "Кадр TIFF повреждён", when the samples do not fill the frame or the frame is over the pixel
// budget; or the decoder's own. One failing frame fails the whole file.
std::expected<std::vector<DecodedPicture>, ImageError> decode_tiff_frames(std::string_view bytes);

// The frames of a TIFF file (decode_tiff_frames) under budgets of its own: over `frame_pixels` in
// one frame or `file_pixels` in all frames so far, the file fails with Damaged, "Кадр TIFF
// повреждён".
std::expected<std::vector<DecodedPicture>, ImageError> decode_tiff_frames_within(std::string_view bytes,
                                                                                 std::uint64_t frame_pixels,
                                                                                 std::uint64_t file_pixels);

// One picture of any of the formats above, recognised by its signature.
std::expected<Picture, ImageError> decode_picture(std::string_view bytes);

// A grey or RGB picture as a baseline JPEG file: standard tables scaled to `quality`, every
// component sampled 1 × 1, a JFIF header without a resolution (unit 0, density 1 × 1). Other
// layouts are refused. Error: the encoder's message.
struct JpegEncodeError {
    std::string text;
};
std::expected<std::string, JpegEncodeError> encode_jpeg(PictureView picture, int quality);

// The picture with its alpha dropped: Grey or Rgb.
Picture without_alpha(Picture picture);

}  // namespace velkora::image
