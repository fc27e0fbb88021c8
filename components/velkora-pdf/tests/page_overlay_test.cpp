// Paint over scanned pages: the operators of the writers, what an overlay adds to a document,
// and where a turned white box and a picture patch land on an img2pdf scan (pdftoppm pixels).

#include "velkora-pdf/page_overlay.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_resources.hpp"

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr RgbColor kWhite{1, 1, 1};

// The data of the streams appended to page 0, those after the closing wrapping stream, joined.
std::string appended_content(const PdfDocument& doc) {
    auto dict = page_dictionary(doc, 0);
    const PdfObject* contents = dict ? dict->find("Contents") : nullptr;
    const auto close = doc.content_close_stream.get();
    if (contents == nullptr || contents->array() == nullptr || !close) return {};
    const PdfArray& items = *contents->array();
    auto at = std::find(items.begin(), items.end(), ref(close->number));
    if (at == items.end()) return {};
    std::string text;
    for (++at; at < items.end(); ++at) text += stream_data(doc, *at->reference());
    return text;
}

}  // namespace

TEST(PageOverlay, WritersPlaceTurnedRectangles) {
    struct Case {
        const char* name;
        PdfRect rect;
        double angle;
        RgbColor color;
        const char* fill;
        const char* xobject;
    };
    const Case cases[] = {
        {"upright",
         {10, 20, 110, 70},
         0,
         kWhite,
         "q 1 1 1 rg 1 0 0 1 10 20 cm 0 0 100 50 re f Q\n",
         "q 1 0 0 1 10 20 cm 100 0 0 50 0 0 cm /VelkoraP57 Do Q\n"},
        // 50 wide, 100 high at 90 degrees: an upright 100 × 50 turned onto the box (cos 90° is
        // a tiny positive number, so f comes out a tiny negative one, written -0).
        {"quarter turn",
         {0, 0, 50, 100},
         90,
         kWhite,
         "q 1 1 1 rg 0 1 -1 0 50 -0 cm 0 0 100 50 re f Q\n",
         "q 0 1 -1 0 50 -0 cm 100 0 0 50 0 0 cm /VelkoraP57 Do Q\n"},
        // At 45 degrees no upright size fits: the box's own, reaching beyond it.
        {"diagonal",
         {0, 0, 40, 20},
         45,
         kWhite,
         "q 1 1 1 rg 0.7071 0.7071 -0.7071 0.7071 12.9289 -11.2132 cm 0 0 40 20 re f Q\n",
         "q 0.7071 0.7071 -0.7071 0.7071 12.9289 -11.2132 cm 40 0 0 20 0 0 cm /VelkoraP57 Do Q\n"},
        // Too narrow for 30 degrees: the solution would be negative, so the box's own size.
        {"narrow at 30",
         {0, 0, 10, 100},
         30,
         {1.2, -0.1, 0.5},
         "q 1 0 0.5 rg 0.866 0.5 -0.5 0.866 25.6699 4.1987 cm 0 0 10 100 re f Q\n",
         "q 0.866 0.5 -0.5 0.866 25.6699 4.1987 cm 10 0 0 100 0 0 cm /VelkoraP57 Do Q\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fill, xobject;
        write_rotated_filled_rect_ops(fill, c.rect, c.angle, c.color);
        write_rotated_xobject_ops(xobject, c.rect, c.angle, "VelkoraP57");
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(xobject, c.xobject);
    }
}

TEST(PageOverlay, QuarterTurnCoversExactlyItsBox) {
    // The upright rectangle turned by the placement's matrix has the box as its bounds.
    const PdfRect box{200, 300, 250, 400};
    const RotatedPlacement placement = rotated_placement(box, 90);
    EXPECT_NEAR(placement.width, 100, 1e-9);
    EXPECT_NEAR(placement.height, 50, 1e-9);
    const Matrix& m = placement.matrix;
    Matrix unit{placement.width, 0, 0, placement.height, 0, 0};
    const Box bounds = unit_square_bounds(concat_matrix(unit, m));
    EXPECT_NEAR(bounds.x0, box.x0, 1e-9);
    EXPECT_NEAR(bounds.y0, box.y0, 1e-9);
    EXPECT_NEAR(bounds.x1, box.x1, 1e-9);
    EXPECT_NEAR(bounds.y1, box.y1, 1e-9);
    EXPECT_NEAR(m.e, 225 + 25, 1e-9);  // cx + 25
    EXPECT_NEAR(m.f, 350 - 50, 1e-9);  // cy − 50
}

TEST(PageOverlay, WhatAnOverlayAddsToTheDocument) {
    // Nothing to paint: the document stays untouched.
    for (const std::vector<OverlayOp>& ops :
         {std::vector<OverlayOp>{}, std::vector<OverlayOp>{{OverlayNothing{}, {0, 0, 5, 5}, 0, kWhite}}}) {
        auto doc = open_pdf(empty_pages(1));
        ASSERT_TRUE(doc);
        ASSERT_OK(paint_page_overlay(*doc, 0, ops));
        EXPECT_FALSE(has_modified_objects(*doc));
    }

    // Two patches and a box: two pictures under two names, one appended stream.
    auto doc = open_pdf(empty_pages(1));
    ASSERT_TRUE(doc);
    const std::vector<OverlayOp> ops = {
        {OverlayPicture{grey_pixel(), {0, 0, 10, 10}}, {}, 0, {}},
        {OverlayFillBox{}, {20, 20, 30, 40}, 0, {0, 0, 0}},
        {OverlayPicture{grey_pixel(), {50, 50, 60, 70}}, {}, 0, {}},
    };
    ASSERT_OK(paint_page_overlay(*doc, 0, ops));
    const PdfDictionary xobjects = dictionary_entry(dictionary_entry(*page_dictionary(*doc, 0), "Resources"),
                                                    "XObject");
    ASSERT_EQ(xobjects.size(), 2u);
    std::vector<std::string> names;
    for (const auto& entry : xobjects) names.push_back(entry.key());
    EXPECT_TRUE(names[0].starts_with("VelkoraP") && names[1].starts_with("VelkoraP"));
    EXPECT_NE(*xobjects.find(names[0]), *xobjects.find(names[1]));
    auto dict = page_dictionary(*doc, 0);
    ASSERT_TRUE(dict);
    const PdfObject* contents = dict->find("Contents");
    ASSERT_TRUE(contents && contents->array());
    EXPECT_EQ(contents->array()->size(), 3u);  // open, close, the overlay
    // The names in the order their numbers were taken, which is the order of the ops.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a.substr(8)) < std::stoul(b.substr(8));
    });
    EXPECT_EQ(appended_content(*doc), "\nq\nq 1 0 0 1 0 0 cm 10 0 0 10 0 0 cm /" + names[0] +
                                          " Do Q\nq 0 0 0 rg 1 0 0 1 20 20 cm 0 0 10 20 re f Q\n"
                                          "q 1 0 0 1 50 50 cm 10 0 0 20 0 0 cm /" +
                                          names[1] + " Do Q\n\nQ\n");
}

TEST(PageOverlay, PatchNamesPassOverNamesThePageHolds) {
    auto doc = open_pdf(empty_pages(1));
    ASSERT_TRUE(doc);
    // The number the next call would hand out, and the two after it, are names on the page.
    auto probe = next_object_number(*doc);
    ASSERT_OK(probe);
    for (std::uint32_t n = *probe + 1; n <= *probe + 2; ++n)
        ASSERT_OK(add_page_resource(*doc, 0, "XObject", "VelkoraP" + std::to_string(n), ref(1)));
    auto name = next_patch_name(*doc, 0);
    ASSERT_OK(name);
    EXPECT_EQ(*name, "VelkoraP" + std::to_string(*probe + 3));
}

TEST(PageOverlay, AMissingPageIsRefused) {
    auto doc = open_pdf(empty_pages(5));
    ASSERT_TRUE(doc);
    for (const OverlayShape& shape :
         {OverlayShape{OverlayFillBox{}}, OverlayShape{OverlayPicture{grey_pixel(), {0, 0, 1, 1}}}}) {
        auto refused = paint_page_overlay(*doc, 5, {{shape, {0, 0, 1, 1}, 0, kWhite}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(pdf_error_to_string(refused.error()), "страницы с номером 5 нет: в документе 5 стр.");
    }
}

namespace {

std::uint8_t grey_at(const Picture& picture, std::uint32_t x, std::uint32_t y) { return pixel(picture, x, y)[0]; }

// Expects the grey of every pixel along the inner edges of the box to lie in low..high and the
// pixels just beyond its edges to stay black; the page is rendered at one pixel per point.
// `overshoot` pixels beyond the right and lower edges are passed over.
void expect_covered(const Picture& picture, const PdfRect& box, std::uint8_t low, std::uint8_t high,
                    std::uint32_t overshoot = 0) {
    const auto top = static_cast<std::uint32_t>(picture.height - box.y1);
    const auto bottom = static_cast<std::uint32_t>(picture.height - box.y0);  // first row below
    const auto left = static_cast<std::uint32_t>(box.x0), right = static_cast<std::uint32_t>(box.x1);
    const auto inside = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t grey = grey_at(picture, x, y);
        EXPECT_TRUE(grey >= low && grey <= high) << x << "," << y << ": " << int(grey);
    };
    for (std::uint32_t x = left; x < right; ++x) {
        inside(x, top);
        inside(x, bottom - 1);
        EXPECT_EQ(grey_at(picture, x, top - 1), 0) << x;
        EXPECT_EQ(grey_at(picture, x, bottom + overshoot), 0) << x;
    }
    for (std::uint32_t y = top; y < bottom; ++y) {
        inside(left, y);
        inside(right - 1, y);
        EXPECT_EQ(grey_at(picture, left - 1, y), 0) << y;
        EXPECT_EQ(grey_at(picture, right + overshoot, y), 0) << y;
    }
}

}  // namespace

TEST(PageOverlay, TurnedBoxAndPatchLandOnTheirBoxesOfAScan) {
    TempFolder folder;
    auto doc = open_pdf(read_file(picture_fixture("scan.pdf")));  // black, 400 × 300 points
    ASSERT_TRUE(doc);
    const PdfRect white_box{100, 80, 150, 180};  // 50 wide, 100 high, painted at 90 degrees
    const PdfRect patch_box{250, 150, 290, 230};
    ASSERT_OK(paint_page_overlay(*doc, 0,
                                 {
                                     {OverlayFillBox{}, white_box, 90, kWhite},
                                     {OverlayPicture{jpeg_fixture("patch.jpg", 16, 16, false), patch_box}, {}, 90, {}},
                                 }));
    const std::string path = write_whole(*doc, folder, "overlay.pdf");
    const ToolResult check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

    const auto poppler = render_page(path, 0);
    const auto mupdf = render_page_with_mutool(path, 0);
    ASSERT_TRUE(poppler && mupdf);
    ASSERT_EQ(poppler->width, 400u);
    ASSERT_EQ(poppler->height, 300u);
    for (const auto& [renderer, picture] : {std::pair{"pdftoppm", &*poppler}, std::pair{"mutool", &*mupdf}}) {
        SCOPED_TRACE(renderer);
        {
            SCOPED_TRACE("white box");
            expect_covered(*picture, white_box, 255, 255);
        }
        {
            SCOPED_TRACE("patch");
            expect_covered(*picture, patch_box, 120, 136, picture == &*poppler ? 1 : 0);
        }
    }
}
