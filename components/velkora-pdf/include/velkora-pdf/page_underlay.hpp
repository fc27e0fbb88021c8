#pragma once
// The picture under a scanned page: a JPEG image that the page paints first, over its whole
// visible box, before anything else it shows (a text layer, patches painted over words). A band
// of such a page can be drawn from the band's rows of the picture alone, with the rest of the
// page drawn over them, instead of decoding the whole picture.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

class PdfDocument;

struct PageUnderlay {
    std::string data;      // the image's stream bytes: a JPEG file,
    bool ascii85 = false;  // or its ASCII85 text, decoded when rows are read
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool grey = false;  // /DeviceGray, else /DeviceRGB
    PdfRect box;        // where the page paints it: its visible box
};

// The page's underlay, when its content paints an image XObject before anything else, onto
// exactly the page's visible box: only `q`, `Q`, `cm` and text objects that show no text may come
// before it. The image is plain: /DCTDecode without parameters (alone or after /ASCII85Decode),
// 8 bits per component, /DeviceRGB or /DeviceGray, and no /Decode, /Mask, /SMask or /ImageMask.
// None for every other page, for a page turned by /Rotate, and for one that is a transparency
// group (/Group). Errors: NoSuchPage; those of page_content_streams, page_resources and
// resolving the image's entries.
std::expected<std::optional<PageUnderlay>, PdfError> page_underlay(const PdfDocument& doc, std::uint64_t page_index);

// Rows of an underlay's picture, from the top.
struct UnderlayRows {
    std::string samples;  // width × rows × components bytes
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    std::uint32_t components = 0;  // 1 or 3
};

// Rows `first` .. `first` + `count` − 1 of the picture, cut at its last row. The rows before
// `first` are skipped cheaply and those after the band are not decoded. None when the ASCII85
// text or the JPEG cannot be read, when libjpeg finds the JPEG cut off or damaged before the
// band's last row, when no row is left, or when the JPEG's own size or components differ from
// what the image dictionary says.
std::optional<UnderlayRows> underlay_rows(const PageUnderlay& underlay, std::uint32_t first, std::uint32_t count);

}  // namespace velkora::pdf
