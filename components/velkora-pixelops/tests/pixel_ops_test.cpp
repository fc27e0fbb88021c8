// The pixel operations through their module: OpenCV is loaded by the first one, not before, and
// the pictures come back in the shapes the callers take.

#include "velkora-pixelops/pixel_ops.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkora::pixelops {
namespace {

bool opencv_mapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libopencv_core") != std::string::npos) return true;
    }
    return false;
}

TEST(PixelOps, OpenCvIsLoadedByTheFirstOperation) {
    EXPECT_FALSE(opencv_mapped());
    const std::vector<std::uint8_t> grey = {10, 20, 30, 40, 50, 60};
    const auto turned = orient(grey, 3, 2, 1, 6);
    ASSERT_TRUE(turned.has_value()) << turned.error().text;
    EXPECT_TRUE(opencv_mapped());
    // Orientation 6 shows the stored picture turned a quarter clockwise: 2 × 3.
    EXPECT_EQ(*turned, (std::vector<std::uint8_t>{40, 10, 50, 20, 60, 30}));
}

TEST(PixelOps, PreviewsAreRgbOrRgba) {
    struct Case {
        int channels;
        int shown;
    };
    for (const Case c : {Case{1, 3}, Case{2, 4}, Case{3, 3}, Case{4, 4}}) {
        const std::vector<std::uint8_t> pixels(std::size_t{8} * 6 * c.channels, 200);
        const auto small = preview(pixels, 8, 6, c.channels, 4, 3);
        ASSERT_TRUE(small.has_value()) << small.error().text;
        EXPECT_EQ(small->channels, c.shown) << c.channels;
        EXPECT_EQ(small->samples, std::vector<std::uint8_t>(std::size_t{4} * 3 * c.shown, 200)) << c.channels;
    }
}

TEST(PixelOps, OpenCvRefusalIsAnErrorValue) {
    // OpenCV throws on an empty target size; its exception stays inside the module.
    const std::vector<std::uint8_t> pixels(std::size_t{4} * 4 * 3, 0);
    const auto small = preview(pixels, 4, 4, 3, 0, 0);
    ASSERT_FALSE(small.has_value());
    EXPECT_EQ(small.error().kind, PixelOpsError::Kind::Failed);
    EXPECT_FALSE(small.error().text.empty());
}

}  // namespace
}  // namespace velkora::pixelops
