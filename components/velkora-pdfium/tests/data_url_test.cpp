/*
 * Checks the base64 encoder against fixed pairs and the PNG data URL against one whole string.
 */
#include "velkora-pdfium/data_url.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace velkora::pdfium {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(DataUrl, Base64KnownValues) {
    // Lengths 0 to 6 cover each remainder by 3: one byte left over ends in ==, two in =. FB FF BF
    // splits into the six-bit values 62, 63, 62, 63, hence + and /.
    const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
        {bytes_of(""), ""},
        {bytes_of("f"), "Zg=="},
        {bytes_of("fo"), "Zm8="},
        {bytes_of("foo"), "Zm9v"},
        {bytes_of("foob"), "Zm9vYg=="},
        {bytes_of("fooba"), "Zm9vYmE="},
        {bytes_of("foobar"), "Zm9vYmFy"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{0x00, 0x00, 0x00, 0xFF}, "AAAA/w=="},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(base64_encode(input), expected);
}

TEST(DataUrl, PngDataUrl) {
    EXPECT_EQ(png_data_url(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}), "data:image/png;base64,iVBORw==");
}

}  // namespace
}  // namespace velkora::pdfium
