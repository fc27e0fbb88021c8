#pragma once
// Page pictures: a JPEG picture stored as an image XObject, a page whose whole content becomes
// one such picture (scans, pictures opened as documents), and the sizes of the pictures a page
// names in its resources.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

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
                                                       std::string_view name, const JpegImage& picture);

// Replaces everything page `page_index` shows by `picture`, stretched over the page's visible box
// (CropBox within MediaBox, else MediaBox; /Rotate left to the viewer): the picture becomes an
// image object, a new Flate-compressed stream "q w 0 0 h x y cm /VelkoraIm Do Q\n" the page's
// only /Contents, and fresh direct /Resources naming only /XObject /VelkoraIm the page's
// resources; /Thumb is dropped. Pictures and forms the page drew through resources it shared
// with other pages (an inherited /Resources of the page tree, a dictionary several pages refer
// to) stay only where other pages paint them themselves: those pages get resources of their own
// without the rest, and the page-tree nodes lose such /Resources. So a whole write keeps nothing
// that only the old content needed. The page's other entries (annotations, /Rotate, boxes) stay.
// When a step before the page is stored fails, the page keeps its old content; a picture object
// already made stays unreferenced, other pages may already hold their own resources.
// Errors: NoSuchPage; those of page_dictionary, page_resources and flate_stream; EditFailed when
// object numbers run out.
std::expected<void, PdfError> set_page_image(PdfDocument& doc, std::uint64_t page_index, const JpegImage& picture);

// One picture a page names: its size in pixels.
struct PageImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PageImage&, const PageImage&) = default;
};

// The image XObjects of page `page_index`'s resources (own or inherited), in the order of their
// /XObject names: those whose /Subtype is the name /Image and whose /Width and /Height are whole
// numbers above zero (a real without fraction counts). Form XObjects and what they draw, inline
// pictures and entries that cannot be read are passed over; an image named twice is listed
// twice. Whether the content draws a listed picture plays no part.
// Errors: those of page_resources (NoSuchPage among them); of resolving /XObject, and /Width or
// /Height of a listed image.
std::expected<std::vector<PageImage>, PdfError> list_page_images(const PdfDocument& doc, std::uint64_t page_index);

}  // namespace velkora::pdf
