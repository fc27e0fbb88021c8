#pragma once
// Picture files as PDF documents: a JPEG, PNG, BMP or TIFF file becomes a PDF with one picture
// filling each page (one page per TIFF frame).
//
// Everything here is pure: no state, no locks, no files (the caller has read the file). Errors
// are one Russian text that the caller shows unchanged or inside its own message. Results belong
// to the caller. images_to_pdf encodes the pages on the shared thread pool and returns when all
// are done.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-image/picture.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora::imagedoc {

using image::DecodedPicture;

// True exactly for "jpeg", "tiff", "jpg", "png", "tif" and "bmp", compared byte for byte: the
// caller lower-cases the extension first.
bool is_image_extension(std::string_view extension);

// The pictures of a picture file, one per page. A "tif" or "tiff" file is read frame by frame
// (decode_tiff_frames); when that fails the file is read once more as a single picture. Every
// other file, and such a TIFF, is read by its content (JPEG, PNG, BMP, TIFF, GIF or WebP,
// whatever the extension says), with the resolution found in its bytes (picture_resolution).
// Error: PictureUnreadable with the decoder's text.
std::expected<std::vector<DecodedPicture>, AppError> decode_image_file(std::string_view bytes,
                                                                       std::string_view extension);

// The resolution a JPEG (its JFIF header in the first 64 bytes) or PNG (its pHYs chunk before
// the first IDAT) records, in dots per inch; none for anything else.
std::optional<double> picture_resolution(std::string_view bytes);

// A complete PDF with one page per picture, in order. A page is the picture's size at its
// resolution when that lies in 50..2400 dpi, else at 300 dpi unless the long side would exceed
// A4 (then the long side is exactly 297 mm). Each picture is stored as a baseline JPEG of
// quality 90 (grey pictures as grey, alpha dropped). The pictures are consumed.
// Errors: NoPictures, EmptyPicture (number from 1), PictureNotEncoded, or a PDF error.
std::expected<std::string, AppError> images_to_pdf(std::vector<DecodedPicture> pictures);

struct PictureDocument {
    std::string pdf;
    std::uint64_t page_count = 0;
};

// decode_image_file, then images_to_pdf; the first error unchanged.
std::expected<PictureDocument, AppError> image_file_to_pdf(std::string_view bytes, std::string_view extension);

}  // namespace velkora::imagedoc
