#pragma once
// Whole-file reads and direct writes of small files. Errors are the system's own texts.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velkora {

// The file's bytes, or the system's error text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `path`, creating it or replacing its content, with no temporary file. For
// small state files only; documents go through the safe writer. Error: the system's text.
std::expected<void, std::string> write_file_directly(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace velkora
