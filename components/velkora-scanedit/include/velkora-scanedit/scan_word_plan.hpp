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

#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-scanedit/error.hpp"
#include "velkora-scanedit/face_ranking.hpp"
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
    // The other words of the word's line (words_on_line): the size fitted to the old ink stays
    // within kLineSizeSpread of the size their ink gives in the same face.
    std::vector<BoxedWord> line;
};

// How far the printed size may stray from the size of the line's other words, as a share of it.
inline constexpr double kLineSizeSpread = 0.1;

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
    RgbColor ink;  // the print colour
    std::array<double, 4> look_bounds{};  // reach left, bottom, right, top; only without ink
};

// The plan for the request over `picture`, a rendering of `page` as displayed, with the faces of
// `set`. Notes under "чернила слова: ", "начертание " and "план печати: ". Errors: NoSuchFace;
// FontSetEmpty; the patch encoder's, when ink was found.
std::expected<ScanWordPlan, ScanEditError> plan_scan_word(const ScanPicture& picture,
                                                        const pdf::PageEntry& page, const pdf::FontSet& set,
                                                        const ScanWordRequest& request, const NoteSink& notes);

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

// `fitted`, the size fitted to a word's own ink in `face`, brought within kLineSizeSpread of the
// upper median of the sizes that the ink of the line's other words gives in the same face (their
// ink heights against its x-height or cap height): a word's own core band reads too tall when
// the line is tilted or the word is long. Unchanged when no word of the line has ink.
double size_on_line(const pdf::FontFace& face, const ScanCanvas& canvas, double fitted,
                    const std::vector<BoxedWord>& line);

// "#rrggbb" (blanks around it, any number of leading '#', one leading '+' in the number) as a
// colour; none for anything else.
std::optional<RgbColor> parse_ink_color(std::string_view text);

// The width (points) to print `text` in `face` at `size` over old ink `ink_width` points wide:
// the natural width squeezed or stretched towards the old one within 60 .. 120 %; the old width
// when no character has a glyph.
double new_word_width(const pdf::FontFace& face, std::string_view text, double size, double ink_width);

}  // namespace velkora::scanedit
