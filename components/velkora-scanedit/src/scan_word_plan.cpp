/*
 * Decides how one scanned word is replaced: face, size, colours, the paper patch and the box to
 * print into. plan_scan_word measures the word's look, then its ink, and takes one of two routes.
 * With ink, the face is ranked against it, the size is checked against the line, the new width
 * against the next word, and the patch covers old and new print. Without ink, the word box itself
 * is patched and printed into. Values pass from step to step in that order: the face gives the
 * size, the size gives the width, and the width gives the erase rectangle. Notes about the choices
 * go to the caller's sink.
 */
#include "velkora-scanedit/scan_word_plan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-scanedit/erase_patch.hpp"
#include "velkora-scanedit/face_ranking.hpp"
#include "velkora-scanedit/word_erasing.hpp"
#include "velkora-scanedit/word_ink.hpp"
#include "velkora-scanedit/word_look.hpp"
#include "velkora-text/text.hpp"

namespace velkora::scanedit {
namespace {

using pdf::font_by_name;
using pdf::FontFace;
using pdf::FontSet;

constexpr double kLeastStyleSize = 0.5;  // a style size at or below this is ignored
// Together with the next limit this bounds how far new_word_width squeezes or stretches a word
// towards the old ink's width.
constexpr double kLeastSqueeze = 60.0;   // per cent of the natural width
constexpr double kMostStretch = 120.0;
// face_from_ranking also cuts its list to this length, so later candidates are dropped, not just
// left out of the note.
constexpr std::size_t kCandidatesLogged = 3;

// The face names to try, in order, when no face was asked for and none matched.
constexpr std::string_view kSansBold = "ptastrasans-bold";
constexpr std::string_view kSansRegular = "ptastrasans-regular";
constexpr std::string_view kSerifBold = "ptastraserif-bold";
constexpr std::string_view kSerifRegular = "ptastraserif-regular";

bool is_bold(const WordLook& look) { return look.stroke >= kBoldStroke; }

std::string score_text(const FaceScore& s) { return fmt::format("{} {:.2f}", s.name, s.score); }

// The face of the set named `name`, else NoSuchFace.
std::expected<const FontFace*, ScanEditError> named_face(const FontSet& set, std::string_view name) {
    const FontFace* face = font_by_name(set, name);
    if (face == nullptr) return std::unexpected(ScanEditError{ScanEditErrorKind::NoSuchFace, std::string(name)});
    return face;
}

// The first of the named faces the set has; then the first face of `family` with the weight;
// then the set's first face. FontSetEmpty for an empty set.
std::expected<std::string, ScanEditError> fallback_face(const FontSet& set,
                                                        std::initializer_list<std::string_view> names,
                                                        pdf::FontClass family, bool bold) {
    for (std::string_view name : names)
        if (const FontFace* face = font_by_name(set, name)) return face->key;
    if (const auto picked = pdf::pick_font_face(set, family, bold, false); !picked.empty()) return picked.front()->key;
    // Checked before front(), which is undefined on an empty vector.
    if (set.faces.empty()) return std::unexpected(ScanEditError{ScanEditErrorKind::FontSetEmpty, {}});
    return set.faces.front().key;
}

// The face for a word whose ink was found: the one asked for, else the ranking's choice among
// the faces of the old print's weight.
std::expected<ChosenFace, ScanEditError> face_for_ink(const NoteSink& notes, const FontSet& set,
                                                      const ScanCanvas& canvas, const InkBox& ink, const WordLook& look,
                                                      const ScanWordRequest& request) {
    // A face asked for is not compared with the ink, so it carries no similarity. If the set lacks
    // it the plan fails; no substitute is picked.
    if (request.face) {
        VELKORA_TRY(auto face, named_face(set, *request.face));
        return ChosenFace{face->key, std::nullopt};
    }
    // One weight decision serves both the ranking filter and the fallback, so a face of the other
    // weight cannot win on similarity.
    const bool bold = is_bold(look);
    return face_from_ranking(
        notes, set,
        rank_faces_by_ink(set, canvas, ink, request.old_text, bold ? WeightFilter::Bold : WeightFilter::Regular), bold);
}

std::int64_t width_of(const PixelRect& r) { return r.x1 - r.x0 + 1; }
std::int64_t height_of(const PixelRect& r) { return r.y1 - r.y0 + 1; }

// Whether a print `room` pixels wide from the old ink's first column keeps clear of the ink of the
// right neighbour (its box when no ink is found in it) by half the old word space, at least one
// pixel.
bool fits_before_next_word(const ScanCanvas& canvas, const InkBox& ink, std::int64_t room,
                           const LineNeighbours& neighbours) {
    if (!neighbours.right) return true;
    // Neighbour rectangles are in the view frame, while measure_word_ink is given page boxes as
    // for the word itself, so the box is converted first.
    const pdf::PdfRect next_box = pdf::view_box_to_page(canvas.page, *neighbours.right);
    const auto next_ink = measure_word_ink(canvas, next_box);
    // Real ink is preferred to the box edge, which may be looser or tighter than the letters. The
    // fallback scales the view-frame edge to a pixel column and rounds down.
    const std::int64_t next = next_ink ? next_ink->x0 : saturate_to_i64(std::floor(neighbours.right->x0 * canvas.sx));
    if (next <= ink.x1) return true;  // the old word ran into it already: nothing to keep
    // With old ink ending at 149 and the next starting at 160, ten columns lie between and five
    // are kept: the new print must end at 154 or earlier. The minimum of 1 stops touching words
    // from being joined.
    const std::int64_t keep = std::max<std::int64_t>((next - ink.x1 - 1) / 2, 1);
    return ink.x0 + room - 1 < next - keep;
}

// Steps with ink found: face, size, the room for the new word, the patch over the old ink.
std::expected<ScanWordPlan, ScanEditError> plan_over_ink(const NoteSink& notes, const FontSet& set,
                                                         const ScanCanvas& canvas, const InkBox& ink,
                                                         const WordLook& look, const ScanWordRequest& request,
                                                         ScanWordPlan plan) {
    notes(fmt::format(
        "чернила слова: рамка {}..{}×{}..{} px, сердцевина {}..{}, порог {:.0f}, бумага {:.0f}, штрих {:.2f}", ink.x0,
        ink.x1, ink.y0, ink.y1, ink.core_top, ink.core_bottom, ink.threshold, ink.paper, look.stroke));
    VELKORA_TRY(auto chosen, face_for_ink(notes, set, canvas, ink, look, request));
    // The choice carries a name, so the face is looked up again to reach its metrics.
    VELKORA_TRY(auto face, named_face(set, chosen.name));
    // Computed even when the request sets a size, because the plan takes its descent from here.
    const FittedSize fitted = fit_font_size(*face, level_ink(canvas, ink, request.tilt), request.old_text, canvas.sy);
    // A requested size wins if it is above the least style size; exactly 0.5 is ignored. Otherwise
    // the fitted size is compared with the other words of the line.
    const double size = request.size && *request.size > kLeastStyleSize
                            ? *request.size
                            : size_on_line(*face, canvas, fitted.size, request.line, request.tilt);

    const double ink_width = static_cast<double>(ink.x1 - ink.x0 + 1) / canvas.sx;
    const double width = new_word_width(*face, request.new_text, size, ink_width);
    // Rounded up so that a partly used pixel column counts as occupied in the room check and in
    // the erase rectangle.
    const std::int64_t room = saturate_to_i64(std::ceil(width * canvas.sx));
    // Must come before the patch is made: a word that does not fit ends the plan here, and no
    // erase rectangle is computed for it.
    if (!fits_before_next_word(canvas, ink, room, request.neighbours)) {
        notes(fmt::format("план печати: «{}» шириной {} px не помещается до следующего слова", request.new_text, room));
        return std::unexpected(ScanEditError{ScanEditErrorKind::NoRoomForWord, request.new_text});
    }
    const PixelRect rect = erase_rect_for_word(canvas, ink, room, neighbour_limits(canvas, request.neighbours));
    // On this route a patch that fails to encode fails the whole plan, since the old ink would
    // otherwise stay under the new word.
    VELKORA_TRY(auto patch, make_clean_patch(canvas, rect, ink.threshold, look.paper));

    notes(fmt::format("план печати: начертание {}{}, кегль {:.1f} пт, чернила {}×{} px, заплатка {}×{} px", chosen.name,
                      chosen.similarity ? fmt::format(" (сходство {:.2f})", *chosen.similarity) : std::string(), size,
                      ink.x1 - ink.x0 + 1, ink.y1 - ink.y0 + 1, width_of(rect), height_of(rect)));
    plan.similarity = chosen.similarity;
    plan.font_size = size;
    plan.descent = fitted.descent;
    // Moved only now because the note above still prints the name.
    plan.face = std::move(chosen.name);
    plan.patch = std::move(patch);
    plan.patch_box = pixel_rect_to_page(canvas, rect);
    // The text box is the old ink box and not the erase rectangle, which is larger by margin and
    // halo.
    plan.text_box = pixel_rect_to_page(canvas, {ink.x0, ink.y0, ink.x1, ink.y1});
    return plan;
}

// Steps without ink: the padded word box patched if it can be, the word printed into its box.
std::expected<ScanWordPlan, ScanEditError> plan_without_ink(const NoteSink& notes, const FontSet& set,
                                                            const ScanCanvas& canvas, const WordLook& look,
                                                            const ScanWordRequest& request, ScanWordPlan plan) {
    const PaddedBox padded = padded_word_box(canvas, request.word_box);
    // A failed patch is not an error here: no ink was found to hide, so the plan goes on with its
    // patch fields as they were.
    if (auto patch = make_clean_patch(canvas, padded.rect, dark_level_of(look.paper), look.paper)) {
        plan.patch = std::move(*patch);
        plan.patch_box = pixel_rect_to_page(canvas, padded.rect);
    }
    notes(fmt::format("план печати: чернил в рамке {}×{} px не нашли, печать по рамке, заплатка {}×{} px",
                      padded.box.x1 - padded.box.x0, padded.box.y1 - padded.box.y0, width_of(padded.rect),
                      height_of(padded.rect)));
    if (request.face) {
        VELKORA_TRY(auto face, named_face(set, *request.face));
        plan.face = face->key;
    } else {
        // There is no ink to rank faces against, so the weight comes from the measured look and a
        // serif face is tried first, unlike the sans choice after a failed ranking.
        auto fallback = fallback_face(set, {is_bold(look) ? kSerifBold : kSerifRegular}, pdf::FontClass::Serif,
                                      is_bold(look));
        if (!fallback) return std::unexpected(std::move(fallback.error()));
        plan.face = std::move(*fallback);
    }
    // Passed on as requested, possibly empty, without the least-size test of the other route; with
    // no ink there is nothing to fit a size to.
    plan.font_size = request.size;
    plan.text_box = request.word_box;
    plan.look_bounds = {look.left, look.bottom, look.right, look.top};
    return plan;
}

}  // namespace

// Expects the list sorted best first, as rank_faces_by_ink returns it, because just the front
// entry is tested against the least similarity. An empty list is allowed and leads to the
// fallback.
std::expected<ChosenFace, ScanEditError> face_from_ranking(const NoteSink& notes, const FontSet& set,
                                                           std::vector<FaceScore> ranked, bool bold) {
    if (ranked.size() > kCandidatesLogged) ranked.resize(kCandidatesLogged);
    if (!ranked.empty() && ranked.front().score >= kLeastSimilarity) {
        std::string rest;
        for (std::size_t i = 1; i < ranked.size(); ++i) rest += (i > 1 ? ", " : "") + score_text(ranked[i]);
        notes(fmt::format("начертание по сходству: {}; далее {}", score_text(ranked.front()), rest));
        return ChosenFace{ranked.front().name, ranked.front().score};
    }
    notes(fmt::format("начертание не подобрано (лучшее {}), берётся гротеск по штриху",
                      ranked.empty() ? std::string("ничего") : score_text(ranked.front())));
    // Tries the sans face of the weight, then the regular serif, then whatever fallback_face can
    // pick. The result has no similarity, which tells callers it was not matched to the ink.
    VELKORA_TRY(auto fallback,
                fallback_face(set, {bold ? kSansBold : kSansRegular, kSerifRegular}, pdf::FontClass::Sans, bold));
    return ChosenFace{std::move(fallback), std::nullopt};
}

bool sets_line_size(std::string_view text) {
    std::size_t letters = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = text::next_code_point(text, at);
        // A single digit rules the whole word out, however many letters it has.
        if (c >= U'0' && c <= U'9') return false;
        if (text::is_letter(c)) ++letters;
    }
    return letters >= kLeastLettersForSize;
}

// Compares the word's fitted size with the usual size of its line, all measured with the same face
// so that the numbers are comparable. Words with digits, too few letters or no ink found are left
// out.
double size_on_line(const FontFace& face, const ScanCanvas& canvas, double fitted, const std::vector<BoxedWord>& line,
                    double tilt) {
    std::vector<double> sizes;
    for (const BoxedWord& word : line)
        if (sets_line_size(word.text))
            if (const auto ink = measure_word_ink(canvas, word.box))
                sizes.push_back(fit_font_size(face, level_ink(canvas, *ink, tilt), word.text, canvas.sy).size);
    if (sizes.empty()) return fitted;
    std::sort(sizes.begin(), sizes.end());
    // The middle of the sorted sizes, the upper one for an even count: 10, 11, 12, 13 gives 12.
    // One badly measured word hardly moves it.
    const double usual = sizes[sizes.size() / 2];
    // The band is a ratio both ways, from usual / (1 + spread) to usual * (1 + spread). Inside it
    // the word keeps its own size, so small real differences survive.
    const bool plainly_off = fitted > usual * (1 + kLineSizeSpread) || fitted < usual / (1 + kLineSizeSpread);
    return plainly_off ? usual : fitted;
}

// Accepts six hexadecimal digits with surrounding white space and leading # signs removed.
// Anything else gives no colour instead of a partial one.
std::optional<RgbColor> parse_ink_color(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    // from_chars does not accept a plus sign, so it is removed by hand. It has already counted
    // towards the six characters, so "+1A2B3" is read as the five digits 1A2B3.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    std::uint32_t v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    // from_chars stops quietly at the first character that is not a digit, so the end must be
    // compared to refuse text such as "12345G".
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    // Red is in the top byte: 1A2B3C gives 26, 43 and 60, each divided by 255 to lie between 0 and
    // 1.
    return RgbColor{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// Adds up the glyph advances at the given size, then scales the sum towards the old ink's width
// within the limits. A natural width of 40 over ink of 50 asks for 125 %, is held at 120 % and
// gives 48; 100 over 50 is held at 60 % and gives 60, wider than the old ink, which is why the
// room is checked afterwards.
double new_word_width(const FontFace& face, std::string_view text, double size, double ink_width) {
    const double units = std::max<double>(face.metrics.units_per_em, 1.0);
    double natural = 0.0;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = text::next_scalar_value(text, at);
        if (!c) continue;
        const auto glyph = pdf::face_glyph(face, *c);
        // Glyph 0 stands for a missing character, so characters the face lacks add no width.
        if (!glyph || *glyph == 0) continue;
        if (const auto advance = pdf::face_advance(face, *glyph)) natural += *advance / units * size;
    }
    // With nothing measurable the old width is used, which also avoids dividing by zero below.
    if (natural <= 0) return ink_width;
    return natural * std::min(std::max(100.0 * ink_width / natural, kLeastSqueeze), kMostStretch) / 100.0;
}

std::expected<ScanWordPlan, ScanEditError> plan_scan_word(const ScanPicture& picture, const pdf::PageEntry& page,
                                                          const FontSet& set, const ScanWordRequest& request,
                                                          const NoteSink& notes) {
    const ScanCanvas canvas = make_scan_canvas(picture, page);
    // Measured before the ink because both routes need it: the first for stroke weight and paper
    // colour, the second for its bounds as well.
    const WordLook look = measure_word_look(picture, page, request.word_box, request.old_text);

    ScanWordPlan plan;
    plan.text = request.old_text;
    plan.paper = look.paper;
    // A colour in the request takes precedence over the measured one.
    plan.ink = request.color.value_or(look.ink);
    if (const auto ink = measure_word_ink(canvas, request.word_box))
        return plan_over_ink(notes, set, canvas, *ink, look, request, std::move(plan));
    return plan_without_ink(notes, set, canvas, look, request, std::move(plan));
}

}  // namespace velkora::scanedit
