/*
 * Prepares page pixels for recognition: grey conversion, a threshold that separates ink from
 * paper, and quarter turns. The grey image and its threshold are made for the same pass, where
 * word boxes are then fitted to the dark pixels.
 */
#include "velkora-ocr/page_raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-image/pixels.hpp"
#include "velkora-image/rotations.hpp"

namespace velkora::ocr {

GreyImage rgb_to_gray(const image::PictureView& raster) {
    GreyImage grey{raster.width, raster.height, image::PictureLayout::Grey, {}};
    const std::size_t width = raster.width;
    grey.samples.resize(width * raster.height);
    // Rows side by side: a page at 300 dpi is nine million pixels, converted before each pass.
    // Isolated, so that a caller holding a lock never runs another task while it waits.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, raster.height), [&](const auto& rows) {
            // Each task writes only the samples of its own rows, so the tasks need no lock. The
            // source holds three bytes per pixel, hence the factor below.
            for (std::size_t i = rows.begin() * width; i < rows.end() * width; ++i) {
                const std::uint8_t* p = raster.samples.data() + i * 3;
                grey.samples[i] = ostrel::ocr::round_to_sample(image::luma<float>(p[0], p[1], p[2]));
            }
        });
    });
    return grey;
}

// Otsu's method: tries each grey level as the split and keeps the one with the largest
// between-class variance. Samples below the returned value count as dark.
std::uint8_t otsu_threshold(const image::PictureView& image) {
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t value : image.samples) ++counts[value];
    const double total = static_cast<double>(image.samples.size());
    if (image.samples.empty()) return 128;
    double sum = 0.0;
    for (std::size_t v = 0; v < 256; ++v) sum += static_cast<double>(v) * static_cast<double>(counts[v]);

    std::size_t kept = 128;
    double best = -1.0;
    double w0 = 0.0, s0 = 0.0;
    bool started = false;
    for (std::size_t k = 0; k < 256; ++k) {
        // Empty levels before the first used one are skipped, since w0 would be zero and m0 a
        // division by zero.
        if (counts[k] != 0) started = true;
        if (!started) continue;
        w0 += static_cast<double>(counts[k]);
        s0 += static_cast<double>(k) * static_cast<double>(counts[k]);
        // Once all samples are in the lower class the upper one is empty and m1 would divide by
        // zero. An image of a single level stops here at once and yields 129.
        if (w0 == total) break;
        const double w1 = total - w0;
        const double m0 = s0 / w0, m1 = (sum - s0) / w1;
        const double variance = w0 * w1 * (m0 - m1) * (m0 - m1);
        // The strict comparison keeps the lowest of equal splits. For an image half 10 and half
        // 200, levels 10 to 199 tie, so 10 is kept and 11 returned.
        if (variance > best) {
            best = variance;
            kept = k;
        }
    }
    // One is added because the kept level belongs to the dark class, while callers test with a
    // strict less-than.
    return static_cast<std::uint8_t>(std::min<std::size_t>(kept + 1, 255));
}

PageRaster rotate_page_raster(const image::PictureView& raster, std::uint16_t turn) {
    // A turn other than 90, 180 or 270 leaves the page unturned.
    const unsigned quarter_turns = turn == 90 ? 1 : turn == 180 ? 2 : turn == 270 ? 3 : 0;
    return image::rotated_clockwise(raster, quarter_turns);
}

}  // namespace velkora::ocr
