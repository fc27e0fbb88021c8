// Right-angle rotations: every source pixel copied to its place in the rotated picture.

#include "velkora-image/rotations.hpp"

#include <cstring>

namespace velkora::image {
namespace {

// Copies the pixels of `picture` (N samples each) to their places in `turned`; the sample count
// is a constant so that each copy is a few moves.
template <std::size_t N>
void copy_turned(const PictureView& picture, unsigned quarter_turns, Picture& turned) {
    const std::size_t w = picture.width, h = picture.height, out_w = turned.width;
    const std::uint8_t* from = picture.samples.data();
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x, from += N) {
            std::size_t ox = w - 1 - x, oy = h - 1 - y;  // the half turn
            if (quarter_turns == 1) ox = h - 1 - y, oy = x;
            if (quarter_turns == 3) ox = y, oy = w - 1 - x;
            std::memcpy(&turned.samples[(oy * out_w + ox) * N], from, N);
        }
}

}  // namespace

Picture rotated_clockwise(const PictureView& picture, unsigned quarter_turns) {
    if (quarter_turns < 1 || quarter_turns > 3)
        return {picture.width, picture.height, picture.layout, {picture.samples.begin(), picture.samples.end()}};
    const bool sideways = quarter_turns != 2;
    Picture turned{sideways ? picture.height : picture.width, sideways ? picture.width : picture.height, picture.layout,
                   std::vector<std::uint8_t>(picture.samples.size())};
    switch (channel_count(picture.layout)) {
        case 1: copy_turned<1>(picture, quarter_turns, turned); break;
        case 2: copy_turned<2>(picture, quarter_turns, turned); break;
        case 3: copy_turned<3>(picture, quarter_turns, turned); break;
        default: copy_turned<4>(picture, quarter_turns, turned); break;
    }
    return turned;
}

}  // namespace velkora::image
