#pragma once
// The part of a page picture that the work on one word reads: measuring its look and its ink,
// erasing it and planning its print read only rows near the word, so that the page can be drawn
// as a band of whole rows around the word instead of as a whole picture.

#include <cstdint>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// The rows of a picture of `width` × `height` pixels, a rendering of `page` as displayed, that
// measure_word_look, measure_word_ink, erase_word_patch and plan_scan_word read for `word_box`
// (user space), with all the picture's columns: the rows of the word's pixel box grown by
// 4 × its height + 16 above and below, clipped to the picture. Empty (x1 < x0 or y1 < y0) when
// nothing of the picture is left.
PixelRect scan_word_window(std::uint32_t width, std::uint32_t height, const pdf::PageEntry& page,
                           const pdf::PdfRect& word_box);

}  // namespace velkora::scanedit
