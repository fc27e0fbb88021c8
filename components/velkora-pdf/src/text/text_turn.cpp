/*
 * Reduces angles to quarter turns of 0, 90, 180 or 270 degrees, finds how a word's baseline is
 * turned on its page, and converts sizes and boxes between the page's shown frame and one turned
 * by such a step. Angles and turns pass through nearest_turn before they are used, so the callers
 * may hand in negative, large or slanted values.
 */
#include "velkora-pdf/text_turn.hpp"

#include <cmath>
#include <numbers>

#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf {

Turn nearest_turn(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    // The remainder keeps the quotient within -4 to 4, so the cast to int cannot overflow. For
    // example -100 rounds to -1, which wraps to 3 and gives 270, while 350 rounds to 4 and wraps
    // to 0.
    const double quarters = std::round(std::fmod(degrees, 360.0) / 90.0);
    const auto turns = static_cast<int>(quarters);
    return static_cast<Turn>(((turns % 4) + 4) % 4 * 90);
}

Turn add_turns(Turn a, Turn b) { return static_cast<Turn>((nearest_turn(a) + nearest_turn(b)) % 360); }

Turn subtract_turns(Turn a, Turn b) { return static_cast<Turn>((nearest_turn(a) + 360 - nearest_turn(b)) % 360); }

double baseline_angle(const PdfWord& word) {
    const double dx = word.baseline_end.x - word.baseline_start.x;
    const double dy = word.baseline_end.y - word.baseline_start.y;
    // A baseline of no length has no direction and counts as level.
    if (dx == 0.0 && dy == 0.0) return 0.0;
    return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

Turn user_text_turn(double user_angle) { return nearest_turn(user_angle); }

Turn user_text_turn(const PdfWord& word) { return nearest_turn(baseline_angle(word)); }

Turn shown_text_turn(const PageEntry& page, double user_angle) {
    return subtract_turns(user_text_turn(user_angle), page.rotate);
}

Turn shown_text_turn(const PageEntry& page, const PdfWord& word) { return shown_text_turn(page, baseline_angle(word)); }

Turn prevailing_turn(const std::vector<Turn>& turns) {
    std::size_t counts[4] = {0, 0, 0, 0};
    for (const Turn turn : turns) ++counts[nearest_turn(turn) / 90];
    Turn best = 0;
    std::size_t best_count = 0;
    for (const Turn turn : turns) {
        const Turn quarter = nearest_turn(turn);
        // The strict comparison gives a tie to the turn met first: {90, 0, 0, 90} yields 90. An
        // empty list yields 0.
        if (counts[quarter / 90] > best_count) best = quarter, best_count = counts[quarter / 90];
    }
    return best;
}

PageSize level_frame_size(const PageEntry& page, Turn turn) {
    const PageSize shown = page_box_size(page);
    const Turn quarter = nearest_turn(turn);
    if (quarter == 90 || quarter == 270) return {shown.height, shown.width};
    return shown;
}

PdfRect view_box_to_level(const PageEntry& page, Turn turn, const PdfRect& view_box) {
    const PageSize shown = page_box_size(page);
    return turned_frame_box(view_box, nearest_turn(turn), shown.width, shown.height);
}

PdfRect level_box_to_view(const PageEntry& page, Turn turn, const PdfRect& level_box) {
    const PageSize shown = page_box_size(page);
    return unturned_frame_box(level_box, nearest_turn(turn), shown.width, shown.height);
}

PageEntry level_page(const PageEntry& page, Turn turn) {
    PageEntry level = page;
    level.rotate = nearest_turn(turn);
    return level;
}

}  // namespace velkora::pdf
