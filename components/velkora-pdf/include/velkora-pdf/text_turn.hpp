#pragma once
// The text turn: the turn in which a word's (or a line's) text is level.
//
// A turn is a quarter turn counted clockwise, as /Rotate counts it: 0, 90, 180 or 270 degrees.
// The text turn of a word in a frame is the turn that, applied to that frame as /Rotate applies
// to a page, makes the word's text run left to right and upright: 0 for upright text, 90 for
// text running up the frame, 180 for text upside down, 270 for text running down. It comes from
// the word's own direction, counter-clockwise in user space and rounded to the nearest quarter
// turn (a content word's from its baseline, a recognised word's from its angle), and, on the page
// as shown, from the page's /Rotate: the same text has the same turn in user space however the
// page is shown, and its turn on the page as shown moves back by the /Rotate.
//
// The level frame of a turn is the frame turned by it. Boxes of text of that turn mapped into it
// lie level, so lines are made, measured and read there exactly as on an upright page.
//
// Pure functions; none fails.

#include <cstdint>
#include <vector>

#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

struct PdfWord;

// 0, 90, 180 or 270: degrees clockwise.
using Turn = std::uint16_t;

// The turn that levels text running `degrees` counter-clockwise from the x axis: the nearest
// quarter turn (half-way angles go to the turn further from 0), in 0 .. 270. Any finite value;
// a value that is not finite counts as 0.
Turn nearest_turn(double degrees);

// (a + b) and (a − b) as turns, in 0 .. 270.
Turn add_turns(Turn a, Turn b);
Turn subtract_turns(Turn a, Turn b);

// The direction of a word's baseline in user space: degrees counter-clockwise from the x axis,
// in (−180, 180]; 0 for a word whose baseline has no length.
double baseline_angle(const PdfWord& word);

// The text turn in user space (the page unturned) of text running `user_angle` degrees
// counter-clockwise, and of a content word by its baseline.
Turn user_text_turn(double user_angle);
Turn user_text_turn(const PdfWord& word);

// The text turn on the page as shown (its view frame, page_box_to_view): the user-space turn
// less the page's /Rotate.
Turn shown_text_turn(const PageEntry& page, double user_angle);
Turn shown_text_turn(const PageEntry& page, const PdfWord& word);

// The turn most of `turns` hold; of turns held equally often, the one that comes first in the
// list; 0 for an empty list. The turn of a line or a page from the turns of its words.
Turn prevailing_turn(const std::vector<Turn>& turns);

// The size of the page as shown, turned by `turn`: width and height exchanged for 90 and 270.
PageSize level_frame_size(const PageEntry& page, Turn turn);

// A box of the page as shown in the level frame of `turn`, and back; corners ordered.
PdfRect view_box_to_level(const PageEntry& page, Turn turn, const PdfRect& view_box);
PdfRect level_box_to_view(const PageEntry& page, Turn turn, const PdfRect& level_box);

// The page as it reads level for text of user-space turn `turn`: the same page with `turn` as
// its /Rotate, so that page_box_to_view maps user space straight into the level frame.
PageEntry level_page(const PageEntry& page, Turn turn);

}  // namespace velkora::pdf
