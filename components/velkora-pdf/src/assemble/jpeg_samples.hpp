#pragma once
// JPEG pictures decoded to 8-bit samples through libjpeg, for blanking under redaction areas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pdf::detail {

struct JpegSamples {
    std::string data;  // rows from the top, width × components bytes each
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;  // 1 (grey) or 3 (RGB)
};

// The samples of an 8-bit grey or colour (YCbCr or RGB) JPEG file; none for any other kind
// (CMYK, YCCK, 12-bit), for a file libjpeg cannot read, and for one whose samples would take
// more than `max_bytes` (checked before anything is allocated). Warnings such as a cut-off end
// are passed over, as viewers do: the missing rows come out as libjpeg fills them.
std::optional<JpegSamples> decode_jpeg_samples(std::string_view bytes, std::uint64_t max_bytes);

}  // namespace velkora::pdf::detail
