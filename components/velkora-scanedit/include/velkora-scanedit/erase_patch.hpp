#pragma once
// Patches of clean paper that hide a word's ink on a scanned page picture.
//
// erase_rect_for_word grows the measured ink by a margin, stops at ruled lines (so table borders
// and underlines stay), follows the faint halo of the letters and keeps clear of the neighbouring
// words. make_clean_patch fills a rectangle with paper: a copy of a clean block of the same size
// beside it, else a plain colour or a texture of clean paper samples around it, encoded as JPEG at
// the rectangle's size. Pure functions over a picture that is only read; the same rectangle on the
// same picture always gives the same patch.

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-scanedit/error.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// The quality of patch pictures.
inline constexpr int kPatchJpegQuality = 97;

// Pixel columns of the neighbouring words on the line: the right edge of the one on the left and
// the left edge of the one on the right.
struct NeighbourLimits {
    std::optional<std::int64_t> left;
    std::optional<std::int64_t> right;
};

// The pixels to cover for `ink`, with room for a new word `new_width` pixels wide, clamped to the
// picture. Never fails.
PixelRect erase_rect_for_word(const ScanCanvas& canvas, const InkBox& ink, std::int64_t new_width,
                              const NeighbourLimits& limits);

// The top-left corner of a block of `rect`'s size beside it whose pixels, with a border of two,
// lie inside the picture and are no darker than `level`; none when there is none near.
std::optional<std::pair<std::int64_t, std::int64_t>> find_clean_block(const ScanCanvas& canvas, const PixelRect& rect,
                                                                      double level);

// The paper patch for `rect` (inside the picture): pixels darker than `dark_level` are ink, `fill`
// (components 0 to 1) the colour used when too little clean paper is around. Error:
// PatchNotEncoded with the encoder's text.
std::expected<pdf::JpegImage, ScanEditError> make_clean_patch(const ScanCanvas& canvas, const PixelRect& rect,
                                                              double dark_level, const RgbColor& fill);

// The patch as JPEG at kPatchJpegQuality: grey when no pixel's green differs from its red or blue
// by more than 5, else colour. Error: PatchNotEncoded with the encoder's text.
std::expected<pdf::JpegImage, ScanEditError> encode_patch_jpeg(const image::PictureView& patch);

}  // namespace velkora::scanedit
