/*
 * Reads the character dictionary from disk as raw bytes, accepts it only if it is valid UTF-8, and
 * splits such text into one entry per line.
 */
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/path_text.hpp"
#include "ostrel-ocr/builder.hpp"
#include "velkora-text/text.hpp"

namespace ostrel::ocr {
namespace {

OcrError unreadable(const std::filesystem::path& path, std::string_view why) {
    return OcrError::invalid_input(
        fmt::format("Failed to read character dictionary from '{}': {}", path_text(path), why));
}

}  // namespace

std::vector<std::string> split_dictionary_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a CR right before an LF is dropped; one at the very end of the text stays.
        // "a\r\n\nb" gives "a", an empty line and "b".
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // After a last line without LF this passes the end and stops the loop.
        start = end + 1;
    }
    return lines;
}

std::expected<std::string, OcrError> read_character_dictionary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(unreadable(path, std::strerror(errno)));
    std::string text;
    char buffer[65536];
    // The final read usually comes up short and fails, yet `gcount` still tells how many bytes
    // arrived, so the tail is kept.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected(unreadable(path, std::strerror(errno)));
    if (!velkora::text::is_valid_utf8(text))
        return std::unexpected(unreadable(path, "stream did not contain valid UTF-8"));
    return text;
}

}  // namespace ostrel::ocr
