#pragma once
// One line of text in a face of the font set drawn into an ink mask, for stamping corrected
// words into page pictures: glyph outlines filled exactly by scanlines, without hinting,
// anti-aliasing or kerning.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velkora::pdf {

struct FontFace;

// An 8-bit mask, row by row from the top: 0 is background, 255 ink, nothing in between. A drawn
// mask is at least 1 × 1.
struct TextRunBitmap {
    std::vector<std::uint8_t> pixels;  // width × height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t baseline = 0;  // the baseline's row: pixels from the top edge
};

// The largest mask drawn: each side at most kMaxTextRunSide pixels, the whole at most
// kMaxTextRunBytes; a larger one is not drawn.
inline constexpr std::uint32_t kMaxTextRunSide = 32767;
inline constexpr std::uint64_t kMaxTextRunBytes = 64ULL << 20;

// Draws `text` at `size` × `scale` pixels per em (vertically; horizontally that times
// `stretch`), the pen starting at the left edge and moving by each glyph's advance. Height is
// ceil(ascent + descent) from the face's ascender and descender, the baseline ceil(ascent) rows
// down, the width ceil(total advance), each at least 1. Outlines are filled by the non-zero
// winding rule, sampled at the centre of each row; curves are cut into straight pieces (8 per
// quadratic, 10 per cubic). None when the face's data does not parse, when a character has no
// glyph in the face, or when the mask would exceed the limits above.
std::optional<TextRunBitmap> rasterize_text_run(const FontFace& face, std::string_view text, double size, double scale,
                                                double stretch);

}  // namespace velkora::pdf
