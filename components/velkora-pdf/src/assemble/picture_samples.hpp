#pragma once
// The samples of an image XObject (or of its soft or stencil mask) as a redaction clears them,
// and the blanked copy made of them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

#include "assemble/redaction_geometry.hpp"

namespace velkora::pdf {
class PdfDocument;
}

namespace velkora::pdf::detail {

// What the samples belong to: the picture itself, its /SMask or its stencil /Mask.
enum class SampleRole : std::uint8_t { Picture, SoftMask, StencilMask };

// Decoded samples: rows from the top, `width` pixels of `components` bytes each (8 bits per
// component), or of one bit each, rows padded to whole bytes (stencil masks).
struct SampleGrid {
    std::string data;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t components = 1;
    bool one_bit = false;
    bool from_jpeg = false;  // decoded from DCTDecode data
};

// The samples of `image` in its role; none when they cannot be cleared here (kind, entries,
// filter, colour space, size beyond kMaxDecodedStreamBytes or an overflowing one, a JPEG that does
// not decode or whose size differs from /Width and /Height, too few bytes), so the picture must
// go. Errors: of resolving entries and of decode_stream for Flate and unfiltered data, among
// them data that inflate only in part.
std::expected<std::optional<SampleGrid>, PdfError> read_samples(const PdfDocument& doc, const PdfStream& image,
                                                                SampleRole role);

// Sets the pixels of the rectangle to zero, all components, row by row where a row's bytes lie
// inside the data.
void clear_pixels(SampleGrid& grid, const PixelRect& rect);

// A copy of the image dictionary without /Filter and /DecodeParms (for JPEG samples also with
// the device colour space of their components and without /Decode) holding the samples,
// Flate-compressed. Errors: of flate_stream.
std::expected<PdfStream, PdfError> blanked_stream(PdfDictionary dict, const SampleGrid& grid);

}  // namespace velkora::pdf::detail
