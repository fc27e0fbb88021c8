/*
 * Works out how wide a page should be rendered and turns rendered images and word boxes when a
 * page is rotated. The render width comes from the page's visible box and the densest picture on
 * it, held within fixed density and size limits. The two rotation helpers are independent of that
 * calculation and of each other: one handles quarter turns of pixels, the other handles free
 * angles of boxes in page units. Nothing here keeps state between calls.
 */
#include "velkora-documents/scan_raster.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velkora-image/rotations.hpp"
#include "velkora-pdf/page_geometry.hpp"

namespace velkora {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kLowestScanDpi = 200.0;
constexpr double kDefaultScanDpi = 300.0;
constexpr double kLongestSidePixels = 4000.0;
constexpr double kNarrowestRender = 64.0;

}  // namespace

// With no pictures the density is 300 dpi, so a 612 by 792 point page gives 612 / 72 * 300 = 2550
// pixels.
std::uint32_t scan_render_width(const pdf::PageEntry& page, const std::vector<pdf::PageImage>& pictures) {
    const pdf::PdfRect box = pdf::page_visible_box(page);
    const double box_width = box.x1 - box.x0;
    const double box_height = box.y1 - box.y0;
    double dpi = kDefaultScanDpi;
    if (!pictures.empty()) {
        dpi = 0.0;
        // Treats each picture as spanning the whole box width: 1700 pixels over 612 points is 200
        // dpi. The densest one wins.
        for (const pdf::PageImage& picture : pictures) dpi = std::max(dpi, picture.width / box_width * kPointsPerInch);
        dpi = std::max(dpi, kLowestScanDpi);
    }
    const double longer_side = std::max(box_width, box_height);
    // Applied after the 200 dpi floor, so a large page may end below it: with a longer side of
    // 1584 points, 300 dpi would need 6600 pixels, and the density drops to about 182.
    if (longer_side / kPointsPerInch * dpi > kLongestSidePixels)
        dpi = kLongestSidePixels * kPointsPerInch / longer_side;
    const double shown_width = pdf::page_box_size(page).width;
    return static_cast<std::uint32_t>(
        std::clamp(std::round(shown_width / kPointsPerInch * dpi), kNarrowestRender, kLongestSidePixels));
}

PageRaster rotate_image(PageRaster raster, std::uint16_t angle) {
    // Other angles, 0 included, return the raster as it came. For 90 the call below makes (360 -
    // 90) / 90 = 3 clockwise quarter turns.
    if (angle != 90 && angle != 180 && angle != 270) return raster;
    // Counter-clockwise by `angle` is clockwise by 360 − angle.
    return image::rotated_clockwise(raster, (360u - angle) / 90u);
}

// The incoming box encloses a word already tilted by `angle`, so the word's own size is recovered
// first, then its centre is turned by `delta`, and a new enclosing box is built at the summed
// angle.
TurnedWordBox rotate_word_box(const pdf::PageEntry& page, const pdf::PdfRect& box, double angle, float delta) {
    const pdf::PdfRect area = pdf::page_visible_box(page);
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    const double theta = angle * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    const double g = std::cos(theta) * std::cos(theta) - std::sin(theta) * std::sin(theta);
    double w = bw, h = bh;
    // Solves bw = w*c + h*s and bh = w*s + h*c for w and h. At 30 degrees a 96.6 by 67.3 box gives
    // back a 100 by 20 word. Near 45 degrees the two equations coincide and g nears zero, so the
    // box size is kept.
    if (std::fabs(g) > 1e-6) {
        w = (bw * c - bh * s) / g;
        h = (bh * c - bw * s) / g;
    }
    // A box that no word tilted this far could fill solves to a zero or negative side; the box's
    // own size then stands in.
    if (w <= 0 || h <= 0) w = bw, h = bh;

    // The centre rotates in single precision, in top-left coordinates about the page centre.
    const float bx = static_cast<float>(area.x0), by = static_cast<float>(area.y0);
    const float pw = static_cast<float>(area.x1 - area.x0), ph = static_cast<float>(area.y1 - area.y0);
    const float xc = static_cast<float>((box.x0 + box.x1) / 2), yc = static_cast<float>((box.y0 + box.y1) / 2);
    const float dx = (xc - bx) - pw / 2, dy = (ph - (yc - by)) - ph / 2;
    const float d = delta * std::numbers::pi_v<float> / 180.0f;
    // With y pointing down, a positive `delta` turns counter-clockwise: at 90, a centre 100 right
    // of the page centre ends 100 above it.
    const float turned_x = dx * std::cos(d) + dy * std::sin(d), turned_y = dy * std::cos(d) - dx * std::sin(d);
    const double cx = bx + pw / 2 + turned_x, cy = by + ph - (ph / 2 + turned_y);

    const double turned = angle + delta;
    const double t = turned * std::numbers::pi / 180.0;
    const double hw = (w * std::fabs(std::cos(t)) + h * std::fabs(std::sin(t))) / 2;
    const double hh = (w * std::fabs(std::sin(t)) + h * std::fabs(std::cos(t))) / 2;
    return {{cx - hw, cy - hh, cx + hw, cy + hh}, turned};
}

}  // namespace velkora
