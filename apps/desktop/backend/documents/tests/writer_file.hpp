#pragma once
// The LibreOffice Writer file with three subset fonts (Liberation Serif, PT Sans, DejaVu Sans
// Mono) that the word tests correct, and the ids of the words of its first line.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace velkora::test_support {

inline const std::filesystem::path kWriterFile = std::filesystem::path(VELKORA_PDF_TEXT_FIXTURES) /
                                                 "libreoffice-cyrillic.pdf";

// Ids of the Writer file's first line in its word layer: "Съешь же ещё этих мягких
// французских булок, да выпей чаю."
inline constexpr std::uint64_t kEshchyo = 2, kEtikh = 3, kMyagkikh = 4, kFrantsuzskikh = 5;

inline std::string writer_file_bytes() {
    std::ifstream in(kWriterFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

}  // namespace velkora::test_support
