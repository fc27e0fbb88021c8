#pragma once
// What every stage adapter receives: shared, never-modified pictures with optional names.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel-ocr-core/utils/image.hpp"

namespace ostrel::ocr {

using SharedImage = std::shared_ptr<const RgbImage>;

inline SharedImage share_image(RgbImage image) { return std::make_shared<const RgbImage>(std::move(image)); }

struct StageInput {
    std::vector<SharedImage> images;
    std::vector<std::optional<std::string>> image_names;  // as many as images; the adapters never read them

    static StageInput unnamed(std::vector<SharedImage> images) {
        StageInput input{std::move(images), {}};
        input.image_names.resize(input.images.size());
        return input;
    }
};

// Owned pictures in the same order: a picture held only by the list is taken over without
// copying, any other is copied.
std::vector<RgbImage> take_shared_images(std::vector<SharedImage> images);

}  // namespace ostrel::ocr
