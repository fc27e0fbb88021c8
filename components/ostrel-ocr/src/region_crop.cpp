/*
 * Cuts one region out of a picture, four-point polygons as rotated crops and others by bounding
 * box; a failed crop gives nullopt.
 */
#include "ostrel-ocr-core/utils/transform.hpp"
#include "ostrel-ocr/pipeline.hpp"

namespace ostrel::ocr {

std::optional<SharedImage> crop_region_image(const SharedImage& image, const Polygon& polygon) {
    auto crop = polygon.size() == 4 ? crop_rotated_region(*image, polygon) : crop_to_bounding_box(*image, polygon);
    if (!crop) return std::nullopt;
    return share_image(std::move(*crop));
}

}  // namespace ostrel::ocr
