#include <cmath>

#include "ostrel-ocr-core/utils/resample.hpp"
#include "velkora-ocr/enhance.hpp"

namespace velkora::ocr {
namespace {

// The dark pixels of a page relative to its centre, and the row counters their profiles use.
struct DarkPoints {
    std::vector<std::pair<float, float>> points;
    float diagonal = 0.0f;
    std::size_t counters = 0;
};

// Wide pages are read at 800 pixels of width, narrower ones where they are.
GreyImage at_most_800_wide(const image::PictureView& image) {
    const double s = 800.0 / image.width;
    const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(image.width * s)));
    const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(image.height * s)));
    return {
        w, h, image::PictureLayout::Grey,
        ostrel::ocr::resample(image.samples, image.width, image.height, 1, w, h, ostrel::ocr::FilterType::Triangle)};
}

DarkPoints dark_points(const image::PictureView& image) {
    GreyImage smaller;
    if (image.width > 800) smaller = at_most_800_wide(image);
    const image::PictureView used = image.width > 800 ? image::PictureView(smaller) : image;
    DarkPoints dark;
    if (used.samples.empty()) return dark;
    const std::uint8_t threshold = otsu_threshold(used);
    const float half_w = static_cast<float>(used.width) * 0.5f, half_h = static_cast<float>(used.height) * 0.5f;
    for (std::uint32_t y = 0; y < used.height; ++y)
        for (std::uint32_t x = 0; x < used.width; ++x)
            if (used.samples[static_cast<std::size_t>(y) * used.width + x] < threshold)
                dark.points.emplace_back(static_cast<float>(x) - half_w, static_cast<float>(y) - half_h);
    const float w = static_cast<float>(used.width), h = static_cast<float>(used.height);
    dark.diagonal = std::sqrt(w * w + h * h);
    dark.counters = static_cast<std::size_t>(std::ceil(dark.diagonal)) + 2;
    return dark;
}

// Beyond the searched range the profiles are tried every half degree up to this skew, to find
// out whether the page's own skew lies there.
constexpr float kBeyondLimit = 20.0f;

}  // namespace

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

SkewEstimate estimate_skew(const image::PictureView& image) {
    const DarkPoints dark = dark_points(image);
    if (dark.points.size() < 200) return {};
    const auto score = [&](float angle) {
        return projection_profile_score(dark.points, dark.counters, dark.diagonal, angle);
    };
    float best = 0.0f;
    double best_score = score(0.0f);
    const auto sweep = [&](float from, float step, float to) {
        for (float angle = from; angle <= to; angle += step) {
            const double s = score(angle);
            if (s > best_score) best = angle, best_score = s;
        }
    };
    sweep(-5.0f, 0.5f, 5.001f);
    const float centre = best;
    sweep(centre - 0.5f, 0.05f, centre + 0.5f + 0.001f);
    SkewEstimate estimate{std::fabs(best) < 0.15f ? 0.0f : best, false};
    // Rows that line up better at a skew beyond the range mean the page lies there, and the best
    // angle within the range is not its skew.
    for (float angle = kSkewRange + 0.5f; angle <= kBeyondLimit + 0.001f && !estimate.beyond_range; angle += 0.5f)
        estimate.beyond_range = score(angle) > best_score || score(-angle) > best_score;
    return estimate;
}

float estimate_skew_angle(const image::PictureView& image) { return estimate_skew(image).angle; }

}  // namespace velkora::ocr
