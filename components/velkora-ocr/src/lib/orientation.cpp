#include <cmath>
#include <utility>

#include "ostrel-ocr-core/utils/utf8.hpp"
#include "velkora-ocr/recognition.hpp"

namespace velkora::ocr {
namespace {

bool is_wide(const OcrLine& line) { return line.x1 - line.x0 >= line.y1 - line.y0; }

std::size_t character_count(const OcrLine& line) { return ostrel::ocr::utf8_code_points(line.text).size(); }

float normalised_angle(float angle) {
    float r = std::fmod(angle, 360.0f);
    if (r > 180.0f) r -= 360.0f;
    if (r <= -180.0f) r += 360.0f;
    return r;
}

// A box on the raster turned by `turn`, mapped back onto the given width × height raster.
template <typename Box>
void map_box(Box& box, std::uint16_t turn, float w, float h) {
    const float x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    float a = x0, b = y0, c = x1, d = y1;
    if (turn == 90) a = y0, b = h - x1, c = y1, d = h - x0;
    else if (turn == 180) a = w - x1, b = h - y1, c = w - x0, d = h - y0;
    else if (turn == 270) a = w - y1, b = x0, c = w - y0, d = x1;
    box.x0 = std::min(a, c), box.x1 = std::max(a, c);
    box.y0 = std::min(b, d), box.y1 = std::max(b, d);
}

float angle_change(std::uint16_t turn) {
    switch (turn) {
        case 90: return -90.0f;
        case 180: return 180.0f;
        case 270: return 90.0f;
        default: return 0.0f;
    }
}

}  // namespace

bool reads_clearly(const std::vector<OcrLine>& lines) {
    if (lines.size() < 4) return false;
    std::size_t characters = 0, wide = 0;
    float confidence = 0.0f;
    for (const OcrLine& line : lines) {
        characters += character_count(line);
        confidence += line.confidence;
        if (is_wide(line)) ++wide;
    }
    return characters >= 60 && confidence / static_cast<float>(lines.size()) >= 0.8f &&
           wide * 10 >= lines.size() * 7;
}

float reading_score(const std::vector<OcrLine>& lines) {
    float score = -0.0f;
    for (const OcrLine& line : lines)
        if (is_wide(line)) score += line.confidence * static_cast<float>(character_count(line));
    return score;
}

std::vector<OcrLine> lines_from_turn(std::vector<OcrLine> lines, std::uint16_t turn, std::uint32_t width,
                                     std::uint32_t height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height), change = angle_change(turn);
    for (OcrLine& line : lines) {
        map_box(line, turn, w, h);
        line.angle = normalised_angle(line.angle + change);
        for (OcrWord& word : line.words) {
            map_box(word, turn, w, h);
            word.angle = normalised_angle(word.angle + change);
        }
    }
    return lines;
}

std::expected<PageOcr, OcrEngineError> recognize_page_with(const PageRaster& raster, const RecognitionPass& pass) {
    auto upright = pass(raster);
    if (!upright) return std::unexpected(std::move(upright.error()));
    if (reads_clearly(*upright)) return PageOcr{std::move(*upright), 0};

    std::vector<OcrLine> best = std::move(*upright);
    std::uint16_t best_turn = 0;
    float best_score = reading_score(best);
    for (const std::uint16_t turn : {std::uint16_t{90}, std::uint16_t{270}, std::uint16_t{180}}) {
        auto lines = pass(rotate_page_raster(raster, turn));
        if (!lines) return std::unexpected(std::move(lines.error()));
        const float score = reading_score(*lines);
        if (score > 1.25f * best_score) {
            best = std::move(*lines);
            best_turn = turn;
            best_score = score;
        }
        if (reads_clearly(best)) break;
    }
    if (best_turn == 0) return PageOcr{std::move(best), 0};
    return PageOcr{lines_from_turn(std::move(best), best_turn, raster.width, raster.height), best_turn};
}

std::expected<PageOcr, OcrEngineError> recognize_page(const OcrEngine& engine, const PageRaster& raster) {
    return recognize_page_with(raster, [&engine](const PageRaster& page) { return recognize_page_once(engine, page); });
}

}  // namespace velkora::ocr
