#pragma once
// What the font set needs of a TrueType or OpenType file, read from its table directory and the
// head, hhea, maxp, OS/2, post and name tables alone, so that loading the set reads a few
// kilobytes of each file instead of parsing the whole face. The values are those FreeType gives
// the same file (FontProgramView::sfnt_values).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/font_program.hpp"

namespace velkora::pdf::detail {

struct SfntSummary {
    SfntFaceValues values;
    std::string name_table;  // empty when the file has none
};

// `length` bytes of the file from `offset`; none when the file does not hold them all.
using SfntRangeReader = std::function<std::optional<std::string>(std::size_t offset, std::size_t length)>;

// The summary of an sfnt file (version 0x00010000, "true" or "OTTO"; the first face of a "ttcf"
// collection); none when the table directory runs past the end of the file, or head, hhea or
// maxp is missing or too short, or head's units per em lie outside 16–16384 (files FreeType
// refuses). Tables that run past the end of the file count as missing.
std::optional<SfntSummary> read_sfnt_summary(const SfntRangeReader& read);
// The same of bytes in memory, and of a file read in place (none when it cannot be read).
std::optional<SfntSummary> read_sfnt_summary(std::string_view file);
std::optional<SfntSummary> read_sfnt_summary_of_file(const std::filesystem::path& path);

}  // namespace velkora::pdf::detail
