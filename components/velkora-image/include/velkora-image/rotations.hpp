#pragma once
// Pictures rotated by right angles.

#include "velkora-image/picture.hpp"

namespace velkora::image {

// The picture rotated clockwise by `quarter_turns` quarter turns, in the picture's layout: 1 and 3
// exchange width and height (1 takes row y to column height − 1 − y), 2 keeps them; any other
// count gives an unchanged copy.
Picture rotated_clockwise(const PictureView& picture, unsigned quarter_turns);

}  // namespace velkora::image
