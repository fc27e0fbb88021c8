#include "ostrel-ocr-core/domain/stage_input.hpp"

namespace ostrel::ocr {

std::vector<RgbImage> take_shared_images(std::vector<SharedImage> images) {
    std::vector<RgbImage> owned;
    owned.reserve(images.size());
    for (SharedImage& image : images) {
        if (image.use_count() == 1) {
            // Shared pictures are made by `share_image` from a non-const picture, so the last
            // holder may move it out.
            owned.push_back(std::move(const_cast<RgbImage&>(*image)));
        } else {
            owned.push_back(*image);
        }
        image.reset();
    }
    return owned;
}

}  // namespace ostrel::ocr
