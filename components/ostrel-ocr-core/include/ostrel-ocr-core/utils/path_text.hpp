#pragma once
// Paths as text for messages: the native bytes read as UTF-8, each invalid sequence replaced by
// U+FFFD, so that the text can travel in JSON.

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::ocr {

std::string lossy_utf8(std::string_view bytes);

inline std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace ostrel::ocr
