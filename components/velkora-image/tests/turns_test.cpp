// Right-angle turns of small pictures whose pixels are letters, in a grey and a colour layout.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "velkora-image/rotations.hpp"

namespace {

using namespace velkora::image;

// A picture whose pixels are the letters of `text`, each sample of a pixel the letter.
Picture letters(std::uint32_t width, std::uint32_t height, std::string_view text, PictureLayout layout) {
    Picture picture{width, height, layout, {}};
    for (const char c : text) picture.samples.insert(picture.samples.end(), channel_count(layout), c);
    return picture;
}

std::string letters_of(const Picture& picture) {
    std::string out;
    const std::size_t n = channel_count(picture.layout);
    for (std::size_t i = 0; i < picture.samples.size(); i += n) {
        out += static_cast<char>(picture.samples[i]);
        for (std::size_t c = 1; c < n; ++c) EXPECT_EQ(picture.samples[i + c], picture.samples[i]);
    }
    return out;
}

TEST(Turns, QuarterTurnsMovePixelsAndUndoEachOther) {
    // abc        da     fed     cf
    // def  → 1:  eb  2: cba  3: be
    //            fc             ad
    struct Case {
        unsigned turns;
        std::uint32_t width, height;
        std::string_view pixels;
    };
    const Case cases[] = {{0, 3, 2, "abcdef"}, {1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"},
                          {3, 2, 3, "cfbead"}, {4, 3, 2, "abcdef"}, {270, 3, 2, "abcdef"}};
    for (const PictureLayout layout : {PictureLayout::Grey, PictureLayout::Rgb, PictureLayout::Rgba}) {
        const Picture page = letters(3, 2, "abcdef", layout);
        for (const Case& c : cases) {
            const Picture turned = rotated_clockwise(page, c.turns);
            EXPECT_EQ(turned.layout, layout);
            EXPECT_EQ(turned.width, c.width) << c.turns;
            EXPECT_EQ(turned.height, c.height) << c.turns;
            EXPECT_EQ(letters_of(turned), c.pixels) << c.turns << " turns, " << channel_count(layout) << " channels";
        }
        EXPECT_EQ(letters_of(rotated_clockwise(rotated_clockwise(page, 1), 3)), "abcdef");
    }
}

TEST(Turns, EmptyPicturesTurnToEmptyOnes) {
    const Picture turned = rotated_clockwise(Picture{0, 5, PictureLayout::Rgb, {}}, 1);
    EXPECT_EQ(turned.width, 5u);
    EXPECT_EQ(turned.height, 0u);
    EXPECT_TRUE(turned.samples.empty());
}

}  // namespace
