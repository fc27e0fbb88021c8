#pragma once
// JPEG pictures decoded to 8-bit samples through libjpeg: whole, for blanking under redaction
// areas, or a band of rows, for drawing part of a scanned page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pdf::detail {

struct JpegSamples {
    std::string data;  // rows from the top, width × components bytes each
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;      // 1 (grey) or 3 (RGB)
    std::uint32_t picture_height = 0;  // rows of the whole picture
    // Whether libjpeg warned while decoding (data cut off or damaged): rows it could not read
    // hold what it filled in.
    bool damaged = false;
};

// The samples of an 8-bit grey or colour (YCbCr or RGB) JPEG file; none for any other kind
// (CMYK, YCCK, 12-bit), for a file libjpeg cannot read, and for one whose samples would take
// more than `max_bytes` (checked before anything is allocated). Warnings such as a cut-off end
// are passed over, as viewers do: the missing rows come out as libjpeg fills them.
std::optional<JpegSamples> decode_jpeg_samples(std::string_view bytes, std::uint64_t max_bytes);

// The same for rows `first` .. `first` + `count` − 1 only, cut at the picture's last row (`height`
// is how many came out); none also when no row is left. The rows before `first` are skipped
// without being converted, and those after the last are not decoded at all.
std::optional<JpegSamples> decode_jpeg_rows(std::string_view bytes, std::uint32_t first, std::uint32_t count,
                                            std::uint64_t max_bytes);

}  // namespace velkora::pdf::detail
