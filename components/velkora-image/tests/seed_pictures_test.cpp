// The decoders on the pictures of the fuzz seed corpus, every format in the layouts the decoders
// treat apart, against ImageMagick's reading of the same files: the same size and, as RGBA, the
// same samples (within one step of 255, for 16-bit samples that the two reduce differently).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkora::image;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The pictures of the corpus; the inputs kept there as "reproducer-*", because they once made a
// decoder fail, are no pictures and are left out (picture_budgets_test.cpp reads them).
std::vector<fs::path> seed_pictures() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(VELKORA_IMAGE_SEEDS))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with("reproducer-"))
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The picture's samples as RGBA: grey spread over the three colours, alpha 255 where none.
std::vector<std::uint8_t> as_rgba(const Picture& picture) {
    const std::size_t channels = channel_count(picture.layout);
    const bool grey = is_grey(picture.layout);
    const bool alpha = channels == 2 || channels == 4;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < picture.samples.size(); at += channels) {
        const std::uint8_t* p = picture.samples.data() + at;
        for (int c = 0; c < 3; ++c) out.push_back(grey ? p[0] : p[c]);
        out.push_back(alpha ? p[channels - 1] : 255);
    }
    return out;
}

}  // namespace

TEST(SeedPictures, DecodeAsImageMagickReadsThem) {
    const velkora::testing::TempFolder folder;
    const auto pictures = seed_pictures();
    ASSERT_GE(pictures.size(), 20u);
    for (const fs::path& path : pictures) {
        SCOPED_TRACE(path.filename().string());
        auto picture = decode_picture(read_file(path));
        ASSERT_TRUE(picture) << picture.error().text;
        const auto size = velkora::testing::run_tool({"identify", "-format", "%w %h", path.string() + "[0]"});
        ASSERT_EQ(size.exit_code, 0) << size.output;
        EXPECT_EQ(size.output, std::to_string(picture->width) + " " + std::to_string(picture->height));
        if (path.parent_path().filename() == "jpeg") continue;  // lossy: decoders may round apart
        const fs::path samples = folder.path() / "samples.rgba";
        ASSERT_EQ(
            velkora::testing::run_tool_to_file({"convert", path.string() + "[0]", "-depth", "8", "rgba:-"}, samples),
            0);
        const std::string expected = read_file(samples);
        const std::vector<std::uint8_t> ours = as_rgba(*picture);
        ASSERT_EQ(ours.size(), expected.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            differing += std::abs(int{ours[i]} - int{static_cast<std::uint8_t>(expected[i])}) > 1;
        EXPECT_EQ(differing, 0u);
    }
}
