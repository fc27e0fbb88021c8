#pragma once
// The style of the program's last print of a word on a scan, read from the word edits of the
// edit log.
//
// For each word the edits are searched from the newest to the oldest; the first edit that
// concerns the word is the only one considered, even when it gives no style (an erase-only
// edit). Only edits with a scan part concern the words of a layer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "velkora-documents/words/edit/word_edit.hpp"
#include "velkora-documents/words/layer/page_word.hpp"

namespace velkora {

// The style of one edit: none without a scan part or for an erase-only edit; otherwise its face,
// size, ink as "#rrggbb" (each channel clamped to 0..1, times 255, rounded half away from zero),
// underline and strike, and no similarity.
std::optional<PageWordStyle> word_style_from_edit(const WordEdit& edit);

// The "#rrggbb" text of a colour of three channels from 0 to 1 (values outside are clamped).
std::string hex_colour(double red, double green, double blue);

// The scan edits of one page (its identity `page`), newest first, for matching the words of its
// layer. Holds the pointers of `edits` (oldest first), whose edits must outlive it and stay
// unchanged meanwhile.
class PageEditStyles {
public:
    PageEditStyles(const std::vector<const WordEdit*>& edits, std::uint64_t page);

    // The style of the newest edit of a word of the page's own text layer at (x0, y0) of PDF user
    // space (within 0.5 on both axes).
    std::optional<PageWordStyle> layer_word_style(double x0, double y0) const;
    // The style of the newest edit of the recognised word at `index` of the page's results.
    std::optional<PageWordStyle> recognised_word_style(std::size_t index) const;

private:
    std::vector<const WordEdit*> newest_first_;
};

}  // namespace velkora
