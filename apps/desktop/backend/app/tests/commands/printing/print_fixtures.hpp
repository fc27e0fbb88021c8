#pragma once
// The documents of the printing tests (tests/fixtures/make_print_fixtures.py) and what outside
// tools read in printed files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document_fixtures.hpp"

namespace velkora::test_support {

inline fs::path print_fixture(const std::string& name) { return fs::path(VELKORA_PRINT_FIXTURES) / name; }

// pdfinfo's page count; -1 when it cannot read the file.
inline int pdf_page_count(const fs::path& pdf) {
    const ToolRun info = run_tool("pdfinfo " + quoted(pdf));
    for (const std::string& line : lines_of(info.out))
        if (line.starts_with("Pages:")) return std::stoi(line.substr(6));
    return -1;
}

// The box around the dark pixels of a picture, both ends included.
struct DarkBox {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

inline std::optional<DarkBox> dark_box(const velkora::testing::Picture& picture) {
    std::optional<DarkBox> box;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = picture.samples.data() +
                                        (std::size_t{y} * picture.width + x) * image::channel_count(picture.layout);
            if (pixel[0] >= 128 || pixel[1] >= 128 || pixel[2] >= 128) continue;
            if (!box) box = DarkBox{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y)};
            box->left = std::min(box->left, static_cast<int>(x));
            box->right = std::max(box->right, static_cast<int>(x));
            box->top = std::min(box->top, static_cast<int>(y));
            box->bottom = std::max(box->bottom, static_cast<int>(y));
        }
    }
    return box;
}

// The pages of `pdf` drawn by pdftoppm at 72 dpi, one point a pixel.
inline std::vector<velkora::testing::Picture> pages_at_72_dpi(const fs::path& pdf) {
    TempDir dir;
    const ToolRun drawn = run_tool("pdftoppm -r 72 " + quoted(pdf) + " " + quoted(dir / "page"));
    EXPECT_EQ(drawn.exit_code, 0) << drawn.out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<velkora::testing::Picture> pages;
    for (const fs::path& file : files) {
        auto picture = velkora::testing::read_ppm(file);
        EXPECT_TRUE(picture.has_value()) << file;
        if (picture) pages.push_back(std::move(*picture));
    }
    return pages;
}

// Which page of print-shapes.pdf (1 to 4) each printed page of `pdf` shows, told by where its dark
// ink lies: the corner square of page 1 at the top left, that of the turned page 2 at the top
// right, the receipt (page 3) over half the height, the square page (4) in the middle; 0 for a
// page without ink. The thresholds allow for a print server that fits the pages to its paper.
inline std::vector<int> printed_shapes(const fs::path& pdf) {
    std::vector<int> shapes;
    for (const auto& picture : pages_at_72_dpi(pdf)) {
        const auto box = dark_box(picture);
        const int width = static_cast<int>(picture.width);
        const int height = static_cast<int>(picture.height);
        if (!box) shapes.push_back(0);
        else if (box->height() > height / 2) shapes.push_back(3);
        else if (box->top < height / 10 && box->left < width / 10) shapes.push_back(1);
        else if (box->top < height / 10 && box->right > width * 9 / 10) shapes.push_back(2);
        else shapes.push_back(4);
    }
    return shapes;
}

}  // namespace velkora::test_support
