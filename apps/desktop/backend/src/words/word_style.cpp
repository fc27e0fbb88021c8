/*
 * Turns three floating-point colour channels into lower-case #rrggbb text, bringing each channel
 * to a whole byte first.
 */
#include "velkora/words/word_style.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velkora {
namespace {

int colour_byte(double channel) {
    // NaN has to leave here: std::clamp would pass it through, and casting NaN to int is
    // undefined.
    if (std::isnan(channel)) return 0;
    // Half rounds up: 0.5 gives 127.5, then 128, printed as 80.
    const double scaled = std::round(std::clamp(channel, 0.0, 1.0) * 255.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

}  // namespace

std::string hex_colour(double red, double green, double blue) {
    return fmt::format("#{:02x}{:02x}{:02x}", colour_byte(red), colour_byte(green), colour_byte(blue));
}

std::optional<PageWordStyle> word_style_from_edit(const WordEdit&) { return std::nullopt; }

PageEditStyles::PageEditStyles(const std::vector<WordEdit>&, std::uint64_t) {}

std::optional<PageWordStyle> PageEditStyles::layer_word_style(double, double) const { return std::nullopt; }

std::optional<PageWordStyle> PageEditStyles::recognised_word_style(std::size_t) const {
    return std::nullopt;
}

}  // namespace velkora
