#include <algorithm>
#include <array>
#include <cmath>

#include "velkora-image/codecs.hpp"
#include "velkora-ocr/enhance.hpp"

#include "enhance/rotate.hpp"

namespace velkora::ocr {
namespace {

std::size_t pixel_count(const image::PictureView& raster) {
    return static_cast<std::size_t>(raster.width) * raster.height;
}

using ChannelSamples = std::array<std::vector<std::uint8_t>, 3>;

// Calls `take(x, y)` for the pixels of the border band (2 % of the shorter side, at least one
// pixel) on a 3-pixel grid.
template <typename Take>
void for_border_band(std::uint32_t w, std::uint32_t h, Take take) {
    const auto m = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(std::min(w, h) * 0.02)));
    for (std::uint32_t y = 0; y < h; y += 3)
        for (std::uint32_t x = 0; x < w; x += 3)
            if (x < m || y < m || x + m >= w || y + m >= h) take(x, y);
}

void take_pixel(const image::PictureView& raster, std::uint32_t x, std::uint32_t y, ChannelSamples& samples) {
    for (std::size_t c = 0; c < 3; ++c)
        samples[c].push_back(raster.samples[(std::size_t{y} * raster.width + x) * 3 + c]);
}

// The upper median of each channel; white without samples.
std::array<std::uint8_t, 3> upper_medians(ChannelSamples& samples) {
    if (samples[0].empty()) return {255, 255, 255};
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        auto middle = samples[c].begin() + static_cast<std::ptrdiff_t>(samples[c].size() / 2);
        std::nth_element(samples[c].begin(), middle, samples[c].end());
        colour[c] = *middle;
    }
    return colour;
}

// The paper's colour along the edges of the picture turned by `angle` degrees: the border band of
// the turned picture, read where the turn brings the picture's own pixels. A photo's dark frame,
// which the turn moves off the picture, does not count; with no such pixel, the border band of
// the picture as it is.
std::array<std::uint8_t, 3> turned_paper_colour(const image::PictureView& raster, float angle) {
    const double r = static_cast<double>(angle) * 0.017453292, c = std::cos(r), s = std::sin(r);
    const double cx = raster.width * 0.5, cy = raster.height * 0.5;
    const double last_x = static_cast<double>(raster.width) - 1, last_y = static_cast<double>(raster.height) - 1;
    ChannelSamples samples;
    for_border_band(raster.width, raster.height, [&](std::uint32_t x, std::uint32_t y) {
        const double dx = x - cx, dy = y - cy;
        const double sx = cx + dx * c + dy * s, sy = cy - dx * s + dy * c;
        if (sx < 0 || sy < 0 || sx > last_x || sy > last_y) return;
        take_pixel(raster, static_cast<std::uint32_t>(std::lround(sx)), static_cast<std::uint32_t>(std::lround(sy)),
                   samples);
    });
    return samples[0].empty() ? estimate_background_colour(raster) : upper_medians(samples);
}

// A page is turned only by a skew within the range that its text, when recognised, agrees with:
// an estimate beyond the range would turn the page further from straight.
Deskew deskew_decision(const SkewEstimate& estimate, std::optional<float> text_skew) {
    if (estimate.beyond_range || (text_skew && std::fabs(*text_skew) > kSkewRange)) return Deskew::BeyondRange;
    if (text_skew && std::fabs(estimate.angle - *text_skew) > kSkewDisagreement) return Deskew::DisagreesWithText;
    if (estimate.angle == 0.0f) return Deskew::Straight;
    return Deskew::Turned;
}

// Isolated dark pixels (fewer than two dark neighbours in the grey copy) become the background.
void remove_specks(PageRaster& raster) {
    const GreyImage grey = rgb_to_gray(raster);
    const std::uint8_t threshold = otsu_threshold(grey);
    const std::array<std::uint8_t, 3> background = estimate_background_colour(raster);
    const auto w = static_cast<std::int64_t>(raster.width), h = static_cast<std::int64_t>(raster.height);
    const auto dark = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && grey.samples[static_cast<std::size_t>(y * w + x)] < threshold;
    };
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (!dark(x, y)) continue;
            int neighbours = 0;
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    if ((dx != 0 || dy != 0) && dark(x + dx, y + dy)) ++neighbours;
            if (neighbours < 2)
                std::copy(background.begin(), background.end(), raster.samples.begin() + (y * w + x) * 3);
        }
}

bool is_grey_page(const image::PictureView& raster) {
    std::size_t samples = 0, colourful = 0;
    for (std::size_t i = 0; i < pixel_count(raster); i += 7) {
        const std::uint8_t* p = raster.samples.data() + i * 3;
        ++samples;
        if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 64) ++colourful;
    }
    return samples == 0 || static_cast<double>(colourful) < 0.002 * static_cast<double>(samples);
}

// Of the unsharp mask's change to a level, only what goes beyond this many levels is kept: the
// edges of text are sharpened, the grain of even paper is not made into speckles.
constexpr int kPaperGrain = 4;

std::vector<std::uint8_t> sharpened(const std::vector<std::uint8_t>& levels, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> sharp = unsharp_channel(levels, w, h);
    for (std::size_t i = 0; i < sharp.size(); ++i) {
        const int change = int{sharp[i]} - int{levels[i]};
        const int kept = change > kPaperGrain ? change - kPaperGrain : change < -kPaperGrain ? change + kPaperGrain : 0;
        sharp[i] = static_cast<std::uint8_t>(int{levels[i]} + kept);
    }
    return sharp;
}

void sharpen(PageRaster& raster, bool grey_page) {
    const std::size_t count = pixel_count(raster);
    if (grey_page) {
        const GreyImage grey = rgb_to_gray(raster);
        const std::vector<std::uint8_t> sharp = sharpened(grey.samples, raster.width, raster.height);
        for (std::size_t i = 0; i < count; ++i) std::fill_n(raster.samples.begin() + i * 3, 3, sharp[i]);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const GreyImage channel = extract_channel(raster, c);
        const std::vector<std::uint8_t> sharp = sharpened(channel.samples, raster.width, raster.height);
        for (std::size_t i = 0; i < count; ++i) raster.samples[i * 3 + static_cast<std::size_t>(c)] = sharp[i];
    }
}

// The level whose cumulative count first reaches `target`, 255 when none does.
int percentile_level(const std::array<std::uint64_t, 256>& histogram, std::uint64_t target) {
    std::uint64_t cumulative = 0;
    for (int level = 0; level < 256; ++level) {
        cumulative += histogram[static_cast<std::size_t>(level)];
        if (cumulative >= target) return level;
    }
    return 255;
}

void stretch_contrast(PageRaster& raster) {
    const GreyImage grey = rgb_to_gray(raster);
    if (grey.samples.empty()) return;
    std::array<std::uint64_t, 256> histogram{};
    for (const std::uint8_t v : grey.samples) ++histogram[v];
    const auto n = static_cast<double>(grey.samples.size());
    const int low = percentile_level(histogram, static_cast<std::uint64_t>(std::floor(0.01 * n)));
    const int high = percentile_level(histogram, static_cast<std::uint64_t>(std::floor(0.99 * n)));
    if (low + 8 >= high) return;
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[static_cast<std::size_t>(v)] = v <= low    ? 0
                                             : v >= high ? 255
                                                         : static_cast<std::uint8_t>((v - low) * 255 / (high - low));
    for (std::uint8_t& v : raster.samples) v = table[v];
}

}  // namespace

std::array<std::uint8_t, 3> estimate_background_colour(const image::PictureView& raster) {
    ChannelSamples samples;
    for_border_band(raster.width, raster.height,
                    [&](std::uint32_t x, std::uint32_t y) { take_pixel(raster, x, y, samples); });
    return upper_medians(samples);
}

GreyImage extract_channel(const image::PictureView& raster, int channel) {
    GreyImage out{raster.width, raster.height, image::PictureLayout::Grey,
                  std::vector<std::uint8_t>(pixel_count(raster))};
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = raster.samples[i * 3 + static_cast<std::size_t>(channel)];
    return out;
}

PageRaster rotate_raster_by_angle(const image::PictureView& raster, float angle) {
    const std::array<std::uint8_t, 3> paper = turned_paper_colour(raster, angle);
    return {raster.width, raster.height, image::PictureLayout::Rgb,
            rotate_pixels(raster.samples, raster.width, raster.height, 3, angle, paper)};
}

EnhancedPage enhance_page_raster(PageRaster raster, const EnhanceOptions& options) {
    EnhancedPage page{std::move(raster), 0.0f, false};
    if (options.deskew) {
        const SkewEstimate estimate = estimate_skew(rgb_to_gray(page.raster));
        page.estimated = estimate.angle;
        page.deskew = deskew_decision(estimate, options.text_skew);
        if (page.deskew == Deskew::Turned) {
            page.angle = estimate.angle;
            page.raster = rotate_raster_by_angle(page.raster, -page.angle);
        }
    }
    if (options.clean) remove_specks(page.raster);
    page.grey = is_grey_page(page.raster);
    if (options.sharpen) sharpen(page.raster, page.grey);
    if (options.contrast) stretch_contrast(page.raster);
    return page;
}

std::expected<PageJpeg, OcrEngineError> encode_page_jpeg(const EnhancedPage& page, std::uint8_t quality) {
    const int q = std::clamp<int>(quality, 1, 100);
    const GreyImage grey = page.grey ? rgb_to_gray(page.raster) : GreyImage{};
    auto bytes = image::encode_jpeg(page.grey ? grey : page.raster, q);
    if (!bytes)
        return std::unexpected(OcrEngineError{OcrEngineError::Kind::ImageHandling, std::move(bytes.error().text)});
    return PageJpeg{std::move(*bytes), page.raster.width, page.raster.height, page.grey};
}

}  // namespace velkora::ocr
