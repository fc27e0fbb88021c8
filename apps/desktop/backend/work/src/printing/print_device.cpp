/*
 * Turns a sheet measured in points into device capabilities, and gives devices a default way to
 * print a page that is filled in by a callback.
 */
#include "velkora-work/printing/print_device.hpp"

#include <cmath>
#include <vector>

namespace velkora {

DeviceCaps sheet_caps(const PrintSheet& sheet) {
    // Sheet sizes are in points, 72 to the inch: a printable width of 595 at 300 dpi gives
    // 2479.17, rounded to 2479 pixels.
    return {std::round(sheet.printable_width * sheet.dpi_x / 72.0),
            std::round(sheet.printable_height * sheet.dpi_y / 72.0),
            sheet.dpi_x,
            sheet.dpi_y,
            sheet.printable_x,
            sheet.printable_y};
}

std::expected<void, AppError> PrintDevice::draw_filled_page(std::uint32_t width, std::uint32_t height, PixelRect rect,
                                                            const PictureFill& fill) {
    std::vector<std::uint8_t> bgrx(std::size_t{width} * height * 4);
    if (auto filled = fill({bgrx.data(), width, height, std::size_t{width} * 4}); !filled) return filled;
    image::Picture picture{width, height, image::PictureLayout::Rgb,
                           std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    // Four source bytes B, G, R, X become three bytes R, G, B; the fourth is dropped.
    for (std::size_t at = 0, to = 0; at < bgrx.size(); at += 4, to += 3) {
        picture.samples[to] = bgrx[at + 2];
        picture.samples[to + 1] = bgrx[at + 1];
        picture.samples[to + 2] = bgrx[at];
    }
    return draw_page(picture, rect);
}

}  // namespace velkora
