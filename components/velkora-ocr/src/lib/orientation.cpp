/*
 * Finds which way up a page reads and returns its lines in the coordinates of the page as given.
 * The upright pass comes first, and if it does not read clearly the page is read again at 90, 270
 * and 180 degrees. The best-scoring reading wins, and its boxes and angles are mapped back by
 * lines_from_turn. Both entry points share with_turns and differ in how the raster is kept for the
 * turned passes.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-ocr/recognition.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ocr {
namespace {

bool is_wide(const OcrLine& line) { return line.x1 - line.x0 >= line.y1 - line.y0; }

std::size_t character_count(const OcrLine& line) { return text::code_point_count(line.text); }

// Brings an angle into the range above -180 up to and including 180: 260 becomes -100, and -180
// becomes 180.
float normalised_angle(float angle) {
    float r = std::fmod(angle, 360.0f);
    if (r > 180.0f) r -= 360.0f;
    if (r <= -180.0f) r += 360.0f;
    return r;
}

template <typename Box>
void map_box(Box& box, std::uint16_t turn, std::uint32_t width, std::uint32_t height) {
    const PixelBox back = box_from_turn({box.x0, box.y0, box.x1, box.y1}, turn, width, height);
    box.x0 = back.x0, box.y0 = back.y0, box.x1 = back.x1, box.y1 = back.y1;
}

// The page was turned clockwise, so going back subtracts the turn: 90 gives -90, and 270 gives
// -270, which is the same direction as 90.
float angle_change(std::uint16_t turn) {
    switch (turn) {
        case 90: return -90.0f;
        case 180: return 180.0f;
        case 270: return 90.0f;
        default: return 0.0f;
    }
}

// The turns tried after the upright pass read `upright` on `raster`.
std::expected<PageOcr, OcrEngineError> with_turns(std::vector<OcrLine> upright, const image::PictureView& raster,
                                                  const RecognitionPass& pass) {
    if (reads_clearly(upright)) return PageOcr{std::move(upright), 0, {}};

    std::vector<OcrLine> best = std::move(upright);
    std::uint16_t best_turn = 0;
    float best_score = reading_score(best);
    for (const std::uint16_t turn : {std::uint16_t{90}, std::uint16_t{270}, std::uint16_t{180}}) {
        // A failed pass ends the whole search with its error, even if an earlier reading was
        // usable.
        VELKORA_TRY(auto lines, pass(rotate_page_raster(raster, turn)));
        const float score = reading_score(lines);
        // A turn must beat the best so far by more than a quarter. With upright at 40, a score of
        // 48 is refused (limit 50) and 60 is taken, after which the next turn needs more than 75.
        if (score > 1.25f * best_score) {
            best = std::move(lines);
            best_turn = turn;
            best_score = score;
        }
        if (reads_clearly(best)) break;
    }
    if (best_turn == 0) return PageOcr{std::move(best), 0, {}};
    return PageOcr{lines_from_turn(std::move(best), best_turn, raster.width, raster.height), best_turn, {}};
}

}  // namespace

bool reads_clearly(const std::vector<OcrLine>& lines) {
    // Also keeps the division by the line count below away from zero.
    if (lines.size() < 4) return false;
    std::size_t characters = 0, wide = 0;
    float confidence = 0.0f;
    for (const OcrLine& line : lines) {
        characters += character_count(line);
        confidence += line.confidence;
        if (is_wide(line)) ++wide;
    }
    // The share of wide lines is compared in integers: of 10 lines at least 7 must be wide.
    return characters >= 60 && confidence / static_cast<float>(lines.size()) >= 0.8f && wide * 10 >= lines.size() * 7;
}

// Sums confidence times character count over wide lines only. Text lying on its side gives tall
// boxes, so a page read in the wrong direction scores low even if many characters were found.
float reading_score(const std::vector<OcrLine>& lines) {
    float score = -0.0f;
    for (const OcrLine& line : lines)
        if (is_wide(line)) score += line.confidence * static_cast<float>(character_count(line));
    return score;
}

// Maps a box from the turned page back to the upright one; width and height are those of the
// upright page. For turn 90 on a 100 by 200 page, the box (10, 20, 50, 30) becomes (20, 150, 30,
// 190).
PixelBox box_from_turn(const PixelBox& box, std::uint16_t turn, std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    PixelBox out = box;
    if (turn == 90) out = {box.y0, h - box.x1, box.y1, h - box.x0};
    else if (turn == 180) out = {w - box.x1, h - box.y1, w - box.x0, h - box.y0};
    else if (turn == 270) out = {w - box.y1, box.x0, w - box.y0, box.x1};
    return {std::min(out.x0, out.x1), std::min(out.y0, out.y1), std::max(out.x0, out.x1), std::max(out.y0, out.y1)};
}

// Changes boxes and angles but not the order of the lines, which stays the reading order found on
// the turned page.
std::vector<OcrLine> lines_from_turn(std::vector<OcrLine> lines, std::uint16_t turn, std::uint32_t width,
                                     std::uint32_t height) {
    const float change = angle_change(turn);
    for (OcrLine& line : lines) {
        map_box(line, turn, width, height);
        line.angle = normalised_angle(line.angle + change);
        for (OcrWord& word : line.words) {
            map_box(word, turn, width, height);
            word.angle = normalised_angle(word.angle + change);
        }
    }
    return lines;
}

std::expected<PageOcr, OcrEngineError> recognize_page_with(const image::PictureView& raster,
                                                           const RecognitionPass& pass) {
    // The upright pass reads a copy: the turns are made from the raster itself.
    VELKORA_TRY(
        auto upright,
        pass(PageRaster{raster.width, raster.height, raster.layout, {raster.samples.begin(), raster.samples.end()}}));
    return with_turns(std::move(upright), raster, pass);
}

std::expected<PageOcr, OcrEngineError> recognize_page(const OcrEngine& engine, PageRaster raster) {
    // The raster is given away here, so the turned passes are made from the picture that this pass
    // hands back.
    VELKORA_TRY(auto upright, read_page_once(engine, std::move(raster)));
    auto page = with_turns(std::move(upright.lines), view_of(upright.picture),
                           [&engine](PageRaster turned) { return recognize_page_once(engine, std::move(turned)); });
    // Moved only after with_turns has finished, because the turns read their pixels through a view
    // of this picture.
    if (page) page->picture = std::move(upright.picture);
    return page;
}

}  // namespace velkora::ocr
