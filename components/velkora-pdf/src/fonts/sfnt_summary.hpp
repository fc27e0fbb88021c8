#pragma once
// What the font set needs of a TrueType or OpenType file, read from its table directory and the
// head, hhea, maxp, OS/2, post and name tables alone, so that loading the set touches a few
// pages of each file instead of parsing the whole face. The values are those FreeType gives the
// same file (FontProgramView::sfnt_values).

#include <optional>
#include <string_view>

#include "velkora-pdf/font_program.hpp"

namespace velkora::pdf::detail {

struct SfntSummary {
    SfntFaceValues values;
    std::string_view name_table;  // empty when the file has none
};

// The summary of an sfnt file (version 0x00010000, "true" or "OTTO"; the first face of a "ttcf"
// collection); none when the table directory runs past the end of the file, or head, hhea or
// maxp is missing or too short, or head's units per em lie outside 16–16384 (files FreeType
// refuses). Tables that run past the end of the file count as missing.
std::optional<SfntSummary> read_sfnt_summary(std::string_view file);

}  // namespace velkora::pdf::detail
