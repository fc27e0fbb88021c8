/*
 * Chooses the pixel width for rendering a scanned page and turns finished rasters by quarter
 * turns. The width follows the finest picture on the page, within a lowest resolution and a
 * longest side. Rasters are rows of three-byte pixels without padding, which the rotation's index
 * arithmetic depends on.
 */
#include "velkora/documents/scan_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kLowestScanDpi = 200.0;
constexpr double kDefaultScanDpi = 300.0;
constexpr double kLongestSidePixels = 4000.0;
constexpr double kNarrowestRender = 64.0;

}  // namespace

std::uint32_t scan_render_width(const pdf::PageEntry& page, const std::vector<pdf::PageImage>& pictures) {
    const pdf::PdfRect box = pdf::page_visible_box(page);
    const double box_width = box.x1 - box.x0;
    const double box_height = box.y1 - box.y0;
    double dpi = kDefaultScanDpi;
    if (!pictures.empty()) {
        dpi = 0.0;
        for (const pdf::PageImage& picture : pictures)
            dpi = std::max(dpi, picture.width / box_width * kPointsPerInch);
        dpi = std::max(dpi, kLowestScanDpi);
    }
    const double longer_side = std::max(box_width, box_height);
    // Lowers the resolution so that the longer side fits: 1200 points at 300 dpi would be 5000
    // pixels, so dpi becomes 4000 × 72 / 1200 = 240.
    if (longer_side / kPointsPerInch * dpi > kLongestSidePixels)
        dpi = kLongestSidePixels * kPointsPerInch / longer_side;
    const double shown_width = pdf::page_box_size(page).width;
    // The clamp comes before the cast, so the value converted lies between 64 and 4000.
    return static_cast<std::uint32_t>(
        std::clamp(std::round(shown_width / kPointsPerInch * dpi), kNarrowestRender, kLongestSidePixels));
}

PageRaster rotate_image(PageRaster raster, std::uint16_t angle) {
    // Any other angle, 0 included, gives the raster back unchanged.
    if (angle != 90 && angle != 180 && angle != 270) return raster;
    const std::size_t w = raster.width, h = raster.height;
    PageRaster turned;
    turned.width = angle == 180 ? raster.width : raster.height;
    turned.height = angle == 180 ? raster.height : raster.width;
    turned.rgb.resize(raster.rgb.size());
    const std::size_t out_w = turned.width;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::size_t ox = 0, oy = 0;
            // 90 turns counter-clockwise and 270 clockwise. With w = 3 and h = 2, an angle of 90
            // moves the top right pixel (2, 0) to (0, 0) and the top left one to (0, 2).
            if (angle == 90) {
                ox = y, oy = w - 1 - x;
            } else if (angle == 180) {
                ox = w - 1 - x, oy = h - 1 - y;
            } else {
                ox = h - 1 - y, oy = x;
            }
            std::memcpy(&turned.rgb[(oy * out_w + ox) * 3], &raster.rgb[(y * w + x) * 3], 3);
        }
    }
    return turned;
}

}  // namespace velkora
