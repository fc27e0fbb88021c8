#pragma once
// Full-page pictures: a JPEG picture stored as an image XObject, and a page whose whole content
// becomes one such picture (scans, pictures opened as documents).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

class PdfDocument;

// A picture ready for a page: a complete baseline JPEG file and what its header says.
struct JpegImage {
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool grey = false;  // one component (DeviceGray), else three (DeviceRGB)
};

// The resource name of a page's full-page picture.
inline constexpr std::string_view kPagePictureName = "VelkoraIm";

// Stores `picture` as an image XObject (/DCTDecode, the JPEG bytes unchanged) under a fresh
// object number and registers it as `name` in the page's /XObject resources, replacing an entry
// of that name. Returns the name. Errors: those of add_page_resource (the image object then stays
// in the document, unreferenced), EditFailed when object numbers run out.
std::expected<std::string, PdfError> add_image_xobject(PdfDocument& doc, std::uint64_t page_index,
                                                       std::string_view name,
                                                       const JpegImage& picture);

// Replaces everything page `page_index` shows by `picture`, stretched over the page's visible box
// (CropBox within MediaBox, else MediaBox; /Rotate left to the viewer): the picture is
// registered as "VelkoraIm" and a new Flate-compressed stream "q w 0 0 h x y cm /VelkoraIm Do Q\n"
// becomes the page's only /Contents. The page's other entries stay. When a step after the
// picture's registration fails, the page keeps its old content.
// Errors: NoSuchPage; those of add_image_xobject, flate_stream and page_dictionary.
std::expected<void, PdfError> set_page_image(PdfDocument& doc, std::uint64_t page_index,
                                             const JpegImage& picture);

}  // namespace velkora::pdf
