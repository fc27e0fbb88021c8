// The reading order of recognised lines, taken in the page's own frame: on a tilted scan the
// axis boxes of long lines grow by their slope and overlap the lines above and below, so the
// lines are first turned level by the page's text angle and sorted by those boxes.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-ocr/recognition.hpp"

namespace velkora::ocr {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
// Below this |cos 2a| the half sides of a rectangle cannot be told from its bounds (near 45°).
constexpr float kSolvableTilt = 0.1f;

struct FrameBox {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The line's own rectangle, recovered from its axis bounds and tilt, turned by −page degrees
// about the origin and bounded again.
FrameBox box_in_page_frame(const OcrLine& line, float page) {
    const float cx = (line.x0 + line.x1) / 2, cy = (line.y0 + line.y1) / 2;
    const float hx = (line.x1 - line.x0) / 2, hy = (line.y1 - line.y0) / 2;
    const float a = line.angle * kRadiansPerDegree;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const float d = c * c - s * s;
    float half_w = hx, half_h = hy, own = 0.0f;
    if (d > kSolvableTilt) {
        const float w = (hx * c - hy * s) / d, h = (hy * c - hx * s) / d;
        if (w > 0.0f && h > 0.0f) half_w = w, half_h = h, own = a;
    }
    const float p = page * kRadiansPerDegree;
    const float u = cx * std::cos(p) + cy * std::sin(p), v = -cx * std::sin(p) + cy * std::cos(p);
    const float r = own - p;
    const float cr = std::fabs(std::cos(r)), sr = std::fabs(std::sin(r));
    const float hu = half_w * cr + half_h * sr, hv = half_w * sr + half_h * cr;
    return {u - hu, v - hv, u + hu, v + hv};
}

bool before(float a, float b) { return ostrel::ocr::total_order(a, b) < 0; }

}  // namespace

std::optional<float> measured_page_skew(const std::vector<OcrLine>& lines, std::uint32_t raster_width) {
    std::vector<float> angles;
    for (const OcrLine& line : lines)
        if (line.x1 - line.x0 > 0.2f * static_cast<float>(raster_width)) angles.push_back(line.angle);
    if (angles.empty()) return std::nullopt;
    std::stable_sort(angles.begin(), angles.end(), before);
    return angles[angles.size() / 2];
}

float page_skew(const std::vector<OcrLine>& lines, std::uint32_t raster_width) {
    return measured_page_skew(lines, raster_width).value_or(0.0f);
}

void sort_reading_order(std::vector<OcrLine>& lines, float page_angle) {
    std::vector<FrameBox> boxes;
    boxes.reserve(lines.size());
    for (const OcrLine& line : lines)
        boxes.push_back(page_angle == 0.0f ? FrameBox{line.x0, line.y0, line.x1, line.y1}
                                           : box_in_page_frame(line, page_angle));
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(boxes[a].y0, boxes[b].y0); });
    for (auto row = order.begin(); row != order.end();) {
        const FrameBox& first = boxes[*row];
        const float top = first.y0, height = std::max(first.y1 - first.y0, 1.0f);
        const auto end = std::find_if(row + 1, order.end(),
                                      [&](std::size_t i) { return std::fabs(boxes[i].y0 - top) > height / 2; });
        std::stable_sort(row, end, [&](std::size_t a, std::size_t b) { return before(boxes[a].x0, boxes[b].x0); });
        row = end;
    }
    std::vector<OcrLine> sorted;
    sorted.reserve(lines.size());
    for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
    lines = std::move(sorted);
}

}  // namespace velkora::ocr
