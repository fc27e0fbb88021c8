#include <cmath>

#include "ostrel-ocr-core/utils/resample.hpp"
#include "velkora-ocr/enhance.hpp"

namespace velkora::ocr {

double projection_profile_score(const std::vector<std::pair<float, float>>& points, std::size_t counters,
                                float diagonal, float angle) {
    const float r = angle * 0.017453292f;
    const float s = std::sin(r), c = std::cos(r);
    std::vector<std::uint32_t> rows(counters, 0);
    for (const auto& [x, y] : points) {
        const float v = std::round(diagonal * 0.5f + y * c - x * s);
        const std::size_t at = v < 0.0f ? 0 : static_cast<std::size_t>(v);
        if (at < counters) ++rows[at];
    }
    double score = 0.0;
    for (std::size_t i = 0; i + 1 < counters; ++i) {
        const double d = static_cast<double>(rows[i + 1]) - static_cast<double>(rows[i]);
        score += d * d;
    }
    return score;
}

float estimate_skew_angle(const image::PictureView& image) {
    // Wide pages are read at 800 pixels of width, narrower ones where they are.
    GreyImage smaller;
    if (image.width > 800) {
        const double s = 800.0 / image.width;
        const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(image.width * s)));
        const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(image.height * s)));
        smaller = {w, h, image::PictureLayout::Grey,
                   ostrel::ocr::resample(image.samples, image.width, image.height, 1, w, h,
                                         ostrel::ocr::FilterType::Triangle)};
    }
    const image::PictureView used = image.width > 800 ? image::PictureView(smaller) : image;
    if (used.samples.empty()) return 0.0f;
    const std::uint8_t threshold = otsu_threshold(used);
    std::vector<std::pair<float, float>> points;
    const float half_w = static_cast<float>(used.width) * 0.5f, half_h = static_cast<float>(used.height) * 0.5f;
    for (std::uint32_t y = 0; y < used.height; ++y)
        for (std::uint32_t x = 0; x < used.width; ++x)
            if (used.samples[static_cast<std::size_t>(y) * used.width + x] < threshold)
                points.emplace_back(static_cast<float>(x) - half_w, static_cast<float>(y) - half_h);
    if (points.size() < 200) return 0.0f;

    const float w = static_cast<float>(used.width), h = static_cast<float>(used.height);
    const float diagonal = std::sqrt(w * w + h * h);
    const std::size_t counters = static_cast<std::size_t>(std::ceil(diagonal)) + 2;
    float best = 0.0f;
    double best_score = projection_profile_score(points, counters, diagonal, 0.0f);
    const auto sweep = [&](float from, float step, float to) {
        for (float angle = from; angle <= to; angle += step) {
            const double score = projection_profile_score(points, counters, diagonal, angle);
            if (score > best_score) best = angle, best_score = score;
        }
    };
    sweep(-5.0f, 0.5f, 5.001f);
    const float centre = best;
    sweep(centre - 0.5f, 0.05f, centre + 0.5f + 0.001f);
    return std::fabs(best) < 0.15f ? 0.0f : best;
}

}  // namespace velkora::ocr
