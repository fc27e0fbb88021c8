#pragma once
// Base64 and the data URL of a PNG picture.

#include <cstdint>
#include <span>
#include <string>

namespace velkora::pdfium {

// Standard Base64 ("+" and "/", padded with "=").
std::string base64_encode(std::span<const std::uint8_t> bytes);

// "data:image/png;base64," followed by the Base64 of `png`.
std::string png_data_url(std::span<const std::uint8_t> png);

}  // namespace velkora::pdfium
