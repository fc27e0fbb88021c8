#pragma once
// Matching the typeface of the old print: the faces of the font set ranked by how well the old
// word, set in each of them at the size fitted to its ink, covers the ink mask of the scan, and
// the size fitting itself. Pure functions; the font set is only read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/text_rasterizer.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// Which faces take part: the regular ones, the bold ones, or all.
enum class WeightFilter : std::uint8_t { Regular = 0, Bold = 1, All = 2 };

struct FaceScore {
    std::string name;
    double score = 0.0;  // 0 to 1: the share of ink and print that overlap

    friend bool operator==(const FaceScore&, const FaceScore&) = default;
};

// The faces of the filter, best first (set order among equal scores); empty for an empty text
// or an empty mask. A face that cannot draw the text is left out.
std::vector<FaceScore> rank_faces_by_ink(const pdf::FontSet& set, const ScanCanvas& canvas, const InkBox& ink,
                                         std::string_view old_text, WeightFilter filter);

// The size (points) at which the face's x-height (for text with a lower-case letter) or cap
// height spans the ink's core band, and how far the ink reaches below its baseline (points).
struct FittedSize {
    double size = 0.0;
    double descent = 0.0;
};
FittedSize fit_font_size(const pdf::FontFace& face, const InkBox& ink, std::string_view old_text, double sy);

// One byte per pixel of the ink box, row by row: 1 where the picture is darker than the ink
// threshold.
struct InkMask {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;
};
InkMask ink_mask(const ScanCanvas& canvas, const InkBox& ink);

// The glyph bitmap thickened (a pixel set when any of its 3 × 3 neighbours is) or thinned (set
// when all nine are); pixels beyond the bitmap count as unset.
pdf::TextRunBitmap adjust_stroke_3x3(const pdf::TextRunBitmap& bitmap, bool thicken);

}  // namespace velkora::scanedit
