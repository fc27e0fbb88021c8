// The visible box of a page and the mapping between user space and the view frame.

#include "velkora-pdf/page_geometry.hpp"

#include <gtest/gtest.h>

namespace velkora::pdf {
namespace {

PageEntry page(PdfRect media, std::optional<PdfRect> crop, std::uint16_t rotate) {
    PageEntry entry;
    entry.media_box = media;
    entry.crop_box = crop;
    entry.rotate = rotate;
    return entry;
}

TEST(PageVisibleBox, CropBoxWithinTheMediaBoxOrTheMediaBox) {
    const PdfRect media{0, 0, 600, 800};
    EXPECT_EQ(page_visible_box(page(media, std::nullopt, 0)), media);
    EXPECT_EQ(page_visible_box(page(media, PdfRect{-20, 100, 300, 900}, 0)), (PdfRect{0, 100, 300, 800}));
    // No overlap, or an overlap without area: the MediaBox.
    EXPECT_EQ(page_visible_box(page(media, PdfRect{700, 0, 900, 100}, 0)), media);
    EXPECT_EQ(page_visible_box(page(media, PdfRect{600, 0, 900, 100}, 0)), media);
}

TEST(PageBoxSize, TurnedPagesExchangeWidthAndHeight) {
    const PdfRect media{0, 0, 600, 800};
    const PdfRect crop{100, 100, 400, 500};
    EXPECT_EQ(page_box_size(page(media, crop, 0)), (PageSize{300, 400}));
    EXPECT_EQ(page_box_size(page(media, crop, 90)), (PageSize{400, 300}));
    EXPECT_EQ(page_box_size(page(media, crop, 180)), (PageSize{300, 400}));
    EXPECT_EQ(page_box_size(page(media, crop, 270)), (PageSize{400, 300}));
    EXPECT_EQ(page_box_size(page(media, std::nullopt, 45)), (PageSize{600, 800}));
}

TEST(PageBoxToView, EachRotation) {
    // A 300 x 400 visible box at (100, 100); the rectangle (110, 120)-(130, 170) in user space.
    const PdfRect media{0, 0, 600, 800};
    const PdfRect crop{100, 100, 400, 500};
    const PdfRect rect{110, 120, 130, 170};
    const std::vector<std::pair<std::uint16_t, PdfRect>> cases = {
        {0, {10, 20, 30, 70}},
        {90, {20, 270, 70, 290}},     // (py, W - px)
        {180, {270, 330, 290, 380}},  // (W - px, H - py)
        {270, {330, 10, 380, 30}},    // (H - py, px)
    };
    for (const auto& [rotate, expected] : cases) {
        const PageEntry entry = page(media, crop, rotate);
        EXPECT_EQ(page_box_to_view(entry, rect), expected) << rotate;
        EXPECT_EQ(view_box_to_page(entry, expected), rect) << rotate;
    }
}

TEST(PageBoxToView, TheWholeVisibleBoxFillsTheView) {
    const PageEntry entry = page({0, 0, 600, 800}, PdfRect{50, 60, 350, 460}, 90);
    EXPECT_EQ(page_box_to_view(entry, {50, 60, 350, 460}), (PdfRect{0, 0, 400, 300}));
    EXPECT_EQ(view_box_to_page(entry, {0, 0, 400, 300}), (PdfRect{50, 60, 350, 460}));
}

}  // namespace
}  // namespace velkora::pdf
