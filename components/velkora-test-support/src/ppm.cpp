/*
 * Reads a binary PPM picture whole into memory and takes its header apart with a small tokenizer
 * that shares one position with the sample copy. A header field that is no plain number becomes 0,
 * so a single check after the header turns down malformed, empty and truncated files alike, with
 * no value returned.
 */
#include "velkora-test-support/ppm.hpp"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace velkora::testing {

std::optional<Picture> read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Header: "P6", width, height, maximum value, each after white space, then one blank. A '#'
    // in the white space starts a comment up to the end of its line (Ghostscript writes one).
    std::size_t at = 0;
    const auto next_token = [&]() -> std::string {
        while (at < file.size() && (std::isspace(file[at]) || file[at] == '#')) {
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n') ++at;
            else ++at;
        }
        const std::size_t start = at;
        while (at < file.size() && !std::isspace(file[at])) ++at;
        return std::string(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(at));
    };
    const auto number = [](const std::string& text) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole token must be digits: "12x" stops before the end and "" has none, so both give
        // 0, as does a value past 32 bits.
        return error == std::errc{} && end == text.data() + text.size() ? value : 0;
    };
    if (next_token() != "P6") return std::nullopt;
    const std::uint32_t width = number(next_token());
    const std::uint32_t height = number(next_token());
    const std::uint32_t maximum = number(next_token());
    // Exactly one byte is skipped, because the next one may be a sample that looks like white
    // space.
    ++at;
    const std::size_t size = std::size_t(width) * height * 3;
    // The length is checked before the copy: a 2 by 2 picture needs 12 bytes after the header.
    // Bytes after the samples are ignored.
    if (width == 0 || height == 0 || maximum != 255 || file.size() < at + size) return std::nullopt;
    Picture picture{width, height, image::PictureLayout::Rgb, {}};
    picture.samples.assign(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + size));
    return picture;
}

}  // namespace velkora::testing
