#pragma once
// The words of one page as the user interface sees them, and their JSON form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/text_turn.hpp"

namespace velkora {

// How a word is printed, for words that have a style.
struct PageWordStyle {
    std::string face_id;         // the font face to print it with
    std::optional<double> size;  // font size in points
    std::string color;
    bool underline = false;
    bool strike = false;
    std::optional<double> similarity;  // how well the face matches the printed one
};

// One word of a page's word layer. The box is in points on the page as displayed: from the
// lower-left corner of the visible area after rotation, y upwards.
struct PageWord {
    std::uint64_t id = 0;  // the id the word commands take
    std::string text;
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    bool editable = false;
    std::optional<std::string> why_not;  // why it cannot be edited
    std::string font;                    // the font's name as the file gives it, subset tag dropped
    bool ocr = false;                    // from recognition, not from the page's content
    bool covered = false;                // lies under a picture
    // Of a recognised text layer, ours or another program's: its text is invisible (drawn in
    // text render mode 3 or 7), the reader sees the picture's ink. Its font is no font the
    // reader sees.
    bool layer = false;
    double angle = 0.0;
    std::optional<PageWordStyle> style;
    // The turn in which the word's text reads level on the page as shown (pdf::shown_text_turn):
    // by its baseline for a content word, by its angle for a recognised one. Not in the JSON.
    pdf::Turn turn = 0;
};

// The word layer of one page: its words, and why the page's own words could not be read.
struct PageWordLayer {
    std::vector<PageWord> words;
    std::optional<std::string> error;
};

// The keys of a word and of its style, in wire order.
inline constexpr std::array<std::string_view, 14> kPageWordKeys{
    "id", "text", "x", "y", "w", "h", "editable", "whyNot", "font", "ocr", "covered", "layer", "angle", "style"};
inline constexpr std::array<std::string_view, 6> kPageWordStyleKeys{"faceId",    "size",   "color",
                                                                    "underline", "strike", "similarity"};

// A word with the keys of kPageWordKeys; its style null or with the keys of kPageWordStyleKeys.
Json page_word_json(const PageWord& word);
Json page_words_json(const std::vector<PageWord>& words);

}  // namespace velkora
