#pragma once
// Planning a corrected word on a scanned page picture: the old word's ink found, the typeface
// chosen (the one asked for, the best match with the old print, or a fallback by stroke weight),
// the size fitted to the old ink, the print colour picked, and the patch of clean paper over the
// old ink built. Nothing is changed: the caller draws the plan.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/error.hpp"
#include "velkora-scanedit/face_ranking.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-scanedit/word_erasing.hpp"

namespace velkora::scanedit {

// From this score on the best-matching face is taken.
inline constexpr double kLeastSimilarity = 0.2;

struct ScanWordRequest {
    LineNeighbours neighbours;  // view frame
    pdf::PdfRect word_box;      // user space
    std::string old_text;
    std::string new_text;             // trimmed by the caller
    std::optional<double> size;       // asked for; over found ink, one of 0.5 or less gives way
    std::optional<RgbColor> color;    // asked for; else the old ink's
    std::optional<std::string> face;  // asked for; else chosen
    // The other words of the word's line (words_on_line): they reject a size fitted to the old
    // ink that strays from theirs by more than kLineSizeSpread.
    std::vector<BoxedWord> line;
    // The line's tilt in the picture, degrees counter-clockwise: the old ink and the line's are
    // read along it.
    double tilt = 0.0;
};

// How far the size fitted to a word's own ink may stray from the size of its line's other words,
// as a share of theirs, before the line's size stands in for it.
inline constexpr double kLineSizeSpread = 0.3;
// Words with fewer letters than this, and words with a digit, never give the line's size: the
// core band of a number, a dash or a short word says little about the size of the print.
inline constexpr std::size_t kLeastLettersForSize = 3;

struct ScanWordPlan {
    std::optional<double> similarity;  // the chosen face's score when chosen by similarity
    std::optional<double> font_size;   // fitted when ink was found, else the size asked for
    std::optional<double> descent;     // ink below the baseline; only when ink was found
    std::string face;
    std::string text;  // the old text, the reference of the print
    std::optional<pdf::JpegImage> patch;
    pdf::PdfRect patch_box;  // meaningful with a patch
    pdf::PdfRect text_box;   // the old ink, or the word box without ink
    RgbColor paper;
    RgbColor ink;                         // the print colour
    std::array<double, 4> look_bounds{};  // reach left, bottom, right, top; only without ink
};

// The plan for the request over `picture`, a rendering of `page` as displayed, with the faces of
// `set`. Notes under "чернила слова: ", "начертание " and "план печати: ". Errors: NoSuchFace;
// FontSetEmpty; the patch encoder's, when ink was found; NoRoomForWord when the new word, squeezed
// as far as it may be, would still reach the ink of the next word on its line.
std::expected<ScanWordPlan, ScanEditError> plan_scan_word(const ScanPicture& picture, const pdf::PageEntry& page,
                                                          const pdf::FontSet& set, const ScanWordRequest& request,
                                                          const NoteSink& notes);

// The face a ranking of faces gives: the best when its score reaches kLeastSimilarity (noted
// "начертание по сходству: …" with the next two), else a sans face of the weight (noted
// "начертание не подобрано …"): PT Astra Sans, PT Astra Serif, the set's first sans face of the
// weight, the set's first face. Error: FontSetEmpty.
struct ChosenFace {
    std::string name;
    std::optional<double> similarity;  // when chosen by likeness
};
std::expected<ChosenFace, ScanEditError> face_from_ranking(const NoteSink& notes, const pdf::FontSet& set,
                                                           std::vector<FaceScore> ranked, bool bold);

// `fitted`, the size fitted to a word's own ink in `face`, checked against the line: the upper
// median of the sizes that the ink of the line's other words of kLeastLettersForSize letters or
// more and no digit gives in the same face (their level ink against its x-height or cap height,
// read along `tilt`) replaces it when the two differ by more than kLineSizeSpread of it. Unchanged
// when no such word of the line has ink.
double size_on_line(const pdf::FontFace& face, const ScanCanvas& canvas, double fitted,
                    const std::vector<BoxedWord>& line, double tilt);

// Whether a word's ink can give a line's size: kLeastLettersForSize letters or more, no digit.
bool sets_line_size(std::string_view text);

// "#rrggbb" (blanks around it, any number of leading '#', one leading '+' in the number) as a
// colour; none for anything else.
std::optional<RgbColor> parse_ink_color(std::string_view text);

// The width (points) to print `text` in `face` at `size` over old ink `ink_width` points wide:
// the natural width squeezed or stretched towards the old one within 60 .. 120 %; the old width
// when no character has a glyph.
double new_word_width(const pdf::FontFace& face, std::string_view text, double size, double ink_width);

}  // namespace velkora::scanedit
