/*
 * Finds the style a page word was last given by a scan edit. PageEditStyles gathers one page's
 * scan edits newest first, and its two lookups match a layer word by position and a recognised
 * word by index. It keeps pointers, so the edits must outlive it.
 */
#include "velkora-documents/words/layer/word_style.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace velkora {
namespace {

int colour_byte(double channel) {
    // NaN passes through clamp unchanged, and converting it to int is undefined.
    if (std::isnan(channel)) return 0;
    // Rounded to nearest: 0.5 gives 127.5, then 128, written as 80 in hex.
    const double scaled = std::round(std::clamp(channel, 0.0, 1.0) * 255.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

bool near(double a, double b) { return std::abs(a - b) < kSameWordDistance; }

}  // namespace

std::string hex_colour(double red, double green, double blue) {
    return fmt::format("#{:02x}{:02x}{:02x}", colour_byte(red), colour_byte(green), colour_byte(blue));
}

std::optional<PageWordStyle> word_style_from_edit(const WordEdit& edit) {
    // An erased word has no print to take a style from.
    if (!edit.scan || edit.scan->erase_only) return std::nullopt;
    const ScanWordEdit& print = *edit.scan;
    PageWordStyle style;
    style.face_id = print.face;
    style.size = print.size;
    style.color = hex_colour(print.ink.r, print.ink.g, print.ink.b);
    style.underline = print.underline;
    style.strike = print.strike;
    style.similarity = std::nullopt;
    return style;
}

PageEditStyles::PageEditStyles(const std::vector<const WordEdit*>& edits, std::uint64_t page) {
    // Walked from the back, so the list must come oldest first.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        if ((*it)->page == page && (*it)->scan) newest_first_.push_back(*it);
}

std::optional<PageWordStyle> PageEditStyles::layer_word_style(double x0, double y0) const {
    // The first match decides: if the newest edit only erased the word, the answer is none, not an
    // older edit's style.
    for (const WordEdit* edit : newest_first_)
        if (edit->scan->layer_word && near(edit->x, x0) && near(edit->y, y0)) return word_style_from_edit(*edit);
    return std::nullopt;
}

std::optional<PageWordStyle> PageEditStyles::recognised_word_style(std::size_t index) const {
    for (const WordEdit* edit : newest_first_)
        if (!edit->scan->layer_word && edit->scan->index == index) return word_style_from_edit(*edit);
    return std::nullopt;
}

}  // namespace velkora
