// The resolution a picture file records, read from its bytes.

#include "velkora-documents/imagedoc/limits.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"

namespace velkora::imagedoc {
namespace {

// Big-endian. Both bytes are read unchecked, so the caller makes sure they exist; the uint8_t
// casts keep bytes from 0x80 up from being sign-extended.
std::uint32_t be16(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint8_t(b[at + 1]);
}
std::uint64_t be32(std::string_view b, std::size_t at) {
    return std::uint64_t(std::uint8_t(b[at])) << 24 | std::uint64_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint64_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

// The density of the first JFIF header among the first 64 bytes.
std::optional<double> jfif_resolution(std::string_view b) {
    using namespace std::string_view_literals;
    // The sv literal keeps the closing NUL, so five bytes are compared.
    constexpr std::string_view kJfif = "JFIF\0"sv;
    for (std::size_t p = 0; p < kJfifSearchBytes && p + kJfif.size() <= b.size(); ++p) {
        if (b.substr(p, kJfif.size()) != kJfif) continue;
        // The density's second byte is at p + 9; a header cut short before it gives no resolution.
        if (p + 9 >= b.size()) return std::nullopt;
        const auto units = std::uint8_t(b[p + 7]);
        const double density = be16(b, p + 8);
        if (units == 1) return density;
        // Dots per centimetre: 118 becomes 299.72 dpi.
        if (units == 2) return density * 2.54;
        return std::nullopt;
    }
    return std::nullopt;
}

// The pHYs chunk before the first IDAT, when its unit is the metre.
std::optional<double> png_resolution(std::string_view b) {
    // The chunks start after the 8-byte signature.
    std::size_t o = 8;
    while (o + 8 <= b.size()) {
        const std::uint64_t length = be32(b, o);
        const std::string_view type = b.substr(o + 4, 4);
        if (type == "IDAT") return std::nullopt;
        if (type == "pHYs") {
            // Length and type (8 bytes), two 4-byte densities and the unit byte make 17.
            if (o + 17 > b.size()) return std::nullopt;
            if (std::uint8_t(b[o + 16]) != 1) return std::nullopt;
            // Only the horizontal density is read: 11811 per metre gives about 300 dpi.
            return static_cast<double>(be32(b, o + 8)) * 0.0254;
        }
        // Length, type and CRC add 12 bytes to the data: a 13-byte chunk at 8 leads to 33.
        o += 12 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> picture_resolution(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.size() < 2) return std::nullopt;
    if (bytes.substr(0, 2) == "\xFF\xD8"sv) return jfif_resolution(bytes);
    if (bytes.size() >= 16 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n"sv) return png_resolution(bytes);
    return std::nullopt;
}

}  // namespace velkora::imagedoc
