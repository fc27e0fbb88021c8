#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "enhance/turn.hpp"
#include "velkora-image/codecs.hpp"
#include "velkora-ocr/enhance.hpp"

namespace velkora::ocr {
namespace {

std::size_t pixel_count(const image::PictureView& raster) { return static_cast<std::size_t>(raster.width) * raster.height; }

// How much darker than the paper a pixel at the edge must be to count as the dark frame that a
// turned photo shows where it held no paper.
constexpr int kFrameDarkness = 24;

int grey_level(const std::uint8_t* rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000; }

// A photo taken askew shows, once turned straight, dark wedges along its edges where its frame
// held no paper. The dark pixels joined to an edge within the band that the turn can have
// brought there take the paper's colour; text stands clear of the edges and keeps its own.
void clear_turned_frame(PageRaster& raster, float angle) {
    const std::uint32_t w = raster.width, h = raster.height;
    if (w == 0 || h == 0) return;
    const double turn = std::abs(std::sin(static_cast<double>(angle) * 3.14159265358979 / 180.0));
    const auto band = static_cast<std::uint32_t>(std::ceil(std::max(w, h) * turn)) + 2;
    const std::array<std::uint8_t, 3> paper = estimate_background_colour(raster);
    const int dark_below = grey_level(paper.data()) - kFrameDarkness;
    std::vector<std::uint8_t> taken(pixel_count(raster), 0);
    std::deque<std::pair<std::uint32_t, std::uint32_t>> queue;
    const auto visit = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t{y} * w + x;
        if (taken[i] != 0 || (x >= band && y >= band && x + band < w && y + band < h)) return;
        if (grey_level(raster.samples.data() + i * 3) >= dark_below) return;
        taken[i] = 1;
        queue.emplace_back(x, y);
    };
    for (std::uint32_t x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
    for (std::uint32_t y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        std::copy(paper.begin(), paper.end(), raster.samples.begin() + (std::size_t{y} * w + x) * 3);
        if (x > 0) visit(x - 1, y);
        if (y > 0) visit(x, y - 1);
        if (x + 1 < w) visit(x + 1, y);
        if (y + 1 < h) visit(x, y + 1);
    }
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
            if (neighbours < 2) std::copy(background.begin(), background.end(), raster.samples.begin() + (y * w + x) * 3);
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

void sharpen(PageRaster& raster, bool grey_page) {
    const std::size_t count = pixel_count(raster);
    if (grey_page) {
        const GreyImage grey = rgb_to_gray(raster);
        const std::vector<std::uint8_t> sharp = unsharp_channel(grey.samples, raster.width, raster.height);
        for (std::size_t i = 0; i < count; ++i) std::fill_n(raster.samples.begin() + i * 3, 3, sharp[i]);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const GreyImage channel = extract_channel(raster, c);
        const std::vector<std::uint8_t> sharp = unsharp_channel(channel.samples, raster.width, raster.height);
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
        table[static_cast<std::size_t>(v)] =
            v <= low ? 0 : v >= high ? 255 : static_cast<std::uint8_t>((v - low) * 255 / (high - low));
    for (std::uint8_t& v : raster.samples) v = table[v];
}

}  // namespace

std::array<std::uint8_t, 3> estimate_background_colour(const image::PictureView& raster) {
    const std::uint32_t w = raster.width, h = raster.height;
    const auto m = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(std::min(w, h) * 0.02)));
    std::array<std::vector<std::uint8_t>, 3> samples;
    for (std::uint32_t y = 0; y < h; y += 3)
        for (std::uint32_t x = 0; x < w; x += 3)
            if (x < m || y < m || x + m >= w || y + m >= h)
                for (std::size_t c = 0; c < 3; ++c)
                    samples[c].push_back(raster.samples[(static_cast<std::size_t>(y) * w + x) * 3 + c]);
    if (samples[0].empty()) return {255, 255, 255};
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        auto middle = samples[c].begin() + static_cast<std::ptrdiff_t>(samples[c].size() / 2);
        std::nth_element(samples[c].begin(), middle, samples[c].end());
        colour[c] = *middle;
    }
    return colour;
}

GreyImage extract_channel(const image::PictureView& raster, int channel) {
    GreyImage out{raster.width, raster.height, image::PictureLayout::Grey,
                  std::vector<std::uint8_t>(pixel_count(raster))};
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = raster.samples[i * 3 + static_cast<std::size_t>(channel)];
    return out;
}

PageRaster rotate_raster_by_angle(const image::PictureView& raster, float angle) {
    const std::array<std::uint8_t, 3> background = estimate_background_colour(raster);
    return {raster.width, raster.height, image::PictureLayout::Rgb,
            turn_pixels(raster.samples, raster.width, raster.height, 3, angle, background)};
}

EnhancedPage enhance_page_raster(PageRaster raster, const EnhanceOptions& options) {
    EnhancedPage page{std::move(raster), 0.0f, false};
    if (options.deskew) {
        page.angle = estimate_skew_angle(rgb_to_gray(page.raster));
        if (page.angle != 0.0f) {
            page.raster = rotate_raster_by_angle(page.raster, -page.angle);
            clear_turned_frame(page.raster, page.angle);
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
    if (!bytes) return std::unexpected(OcrEngineError{OcrEngineError::Kind::ImageHandling, std::move(bytes.error().text)});
    return PageJpeg{std::move(*bytes), page.raster.width, page.raster.height, page.grey};
}

}  // namespace velkora::ocr
