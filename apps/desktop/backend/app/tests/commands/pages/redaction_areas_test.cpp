// The pieces of a redaction on their own: areas from the view frame, words inside them, pixels
// painted, rasters turned and the render width of scans; and the command on records, where the
// recognised words and the kept areas move and come back with undo.

#include <gtest/gtest.h>

#include "velkora-documents/redaction/areas.hpp"
#include "velkora-documents/scan_raster.hpp"

#include "app_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Checks redaction from the inside out: first the functions on areas, words and rasters with
// hand-made values, then the redact_areas command on documents placed in a Harness. The command
// tests follow the same page records through a success, its undo and two refusals, looking at
// recognised words, kept areas and page edits together, because these must change or stay as one.
// No outside tool takes part; coordinates are points in user space unless a case says view.
pdf::PageEntry page_of(pdf::PdfRect media, std::uint16_t rotate = 0, std::optional<pdf::PdfRect> crop = {}) {
    pdf::PageEntry page;
    page.media_box = media;
    page.crop_box = crop;
    page.rotate = rotate;
    return page;
}

// A raster of single-letter pixels: each pixel's three bytes are its letter.
PageRaster letters(std::uint32_t width, std::uint32_t height, std::string_view pixels) {
    // Samples are packed without row padding, three bytes a pixel from the top row down. `pixels`
    // must hold width × height letters; nothing here checks it.
    PageRaster raster{width, height, image::PictureLayout::Rgb, {}};
    for (const char c : pixels) raster.samples.insert(raster.samples.end(), 3, static_cast<std::uint8_t>(c));
    return raster;
}

// Reads the first byte of each triple, which is enough while all three are equal, as letters()
// makes them. A blackened pixel comes out as a zero character.
std::string letters_of(const PageRaster& raster) {
    std::string out;
    for (std::size_t i = 0; i < raster.samples.size(); i += 3) out += static_cast<char>(raster.samples[i]);
    return out;
}

}  // namespace

// kept_areas takes x, y, width and height in the frame of the displayed page and gives back corner
// rectangles in user space. On an upright page y is not flipped: the area from 220 with height -20
// becomes 200 to 220.
TEST(RedactionAreas, ViewAreasBecomeUserSpaceAreas) {
    const pdf::PageEntry upright = page_of({0, 0, 600, 800});
    const pdf::PageEntry turned = page_of({0, 0, 600, 800}, 90);
    struct Case {
        const char* name;
        pdf::PageEntry page;
        std::vector<ViewArea> areas;
        std::vector<pdf::PdfRect> kept;
    };
    // For the turned page, view x 100 to 120 becomes user y 100 to 120, and view y 50 to 60
    // becomes user x 600 - 60 = 540 to 550. With a crop box the view starts at its corner, so (0,
    // 0) is user (100, 100). An area must be more than 0.1 on a side to stay, and one with no part
    // on the page gives no rectangle at all.
    const Case cases[] = {
        {"from the opposite corner", upright, {{110, 220, -10, -20}}, {{100, 200, 110, 220}}},
        {"0.1 wide is dropped, 0.1001 kept",
         upright,
         {{10, 10, 0.1, 50}, {10, 10, 0.1001, 0.1001}},
         {{10, 10, 10.1001, 10.1001}}},
        // Shown 800 wide and 600 high: view (x, y) is user (600 - y, x).
        {"on a page turned by 90", turned, {{100, 50, 20, 10}}, {{540, 100, 550, 120}}},
        {"clipped to the MediaBox", upright, {{590, -5, 50, 10}}, {{590, 0, 600, 5}}},
        {"wholly outside", upright, {{-100, -100, 50, 50}, {601, 10, 5, 5}}, {}},
        {"moved by the crop box",
         page_of({0, 0, 600, 800}, 0, pdf::PdfRect{100, 100, 300, 300}),
         {{0, 0, 10, 10}},
         {{100, 100, 110, 110}}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_areas(c.page, c.areas), c.kept) << c.name;
}

TEST(RedactionAreas, WordsWhoseCentreLiesInsideLoseTheirText) {
    const std::vector<pdf::PdfRect> areas = {{100, 100, 200, 200}};
    std::vector<RecognizedWord> words = {
        {"на краю", 190, 190, 210, 210, 0},  // centre (200, 200), on the edge
        {"рядом", 195, 150, 206, 160, 0},    // centre 200.5: just outside, box overlapping
        {"внутри", 120, 120, 130, 130, 0},
        {"", 120, 120, 130, 130, 0},  // already empty: not counted
    };
    // Two are counted, the word centred on the edge and the inner one. Only text is cleared: the
    // entries stay in the list with their boxes, so the indexes used below still hold.
    EXPECT_EQ(empty_words_in_areas(words, areas), 2u);
    EXPECT_EQ(words[0].text, "");
    EXPECT_EQ(words[1].text, "рядом");
    EXPECT_EQ(words[2].text, "");
    EXPECT_EQ(words[2].x0, 120);

    // The hidden layer is rebuilt from invisible words alone: the visible word is left out
    // although it lies outside the area, and the invisible one under the area is dropped.
    std::vector<pdf::PdfWord> page_words(3);
    page_words[0].text = "скрытое";
    page_words[0].invisible = true;
    page_words[0].bbox = {10, 10, 20, 20};
    page_words[1].text = "видимое";
    page_words[1].bbox = {10, 10, 20, 20};
    page_words[2].text = "под областью";
    page_words[2].invisible = true;
    page_words[2].bbox = {110, 110, 120, 120};
    const auto layer = filter_words_outside_areas(page_words, areas);
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].text, "скрытое");
    EXPECT_EQ(layer[0].x1, 20);
    EXPECT_EQ(layer[0].angle, 0);
}

TEST(RedactionAreas, PaintsThePixelsUnderAnAreaOnly) {
    // A 4 × 4 raster of a 40 × 40 box at (100, 100): a pixel is 10 points; rows from the top.
    PageRaster raster = letters(4, 4, "abcdefghijklmnop");
    // The area covers x 115 to 125, half of column 1 and half of column 2, and y 120 to 140, the
    // top two rows. Pixels touched only in part are painted whole, otherwise a strip of the hidden
    // content would stay.
    blacken_areas(raster, {100, 100, 140, 140}, {{115, 120, 125, 140}});
    // The explicit length 16 is needed because the zero bytes would otherwise end the string
    // early.
    EXPECT_EQ(letters_of(raster), std::string("a\0\0de\0\0hijklmnop", 16));
    // Far outside the page: bounds are clamped before they are made whole, nothing is painted.
    PageRaster untouched = letters(4, 4, "abcdefghijklmnop");
    // The first area lies right of the box, the second spans its full width but starts at y 200,
    // above the top at 140. Converting such doubles to integers unclamped would be undefined
    // behaviour.
    blacken_areas(untouched, {100, 100, 140, 140}, {{1e300, -1e300, 2e300, 1e300}, {-1e30, 200, 1e30, 300}});
    EXPECT_EQ(letters_of(untouched), "abcdefghijklmnop");
    // A huge area covers everything.
    blacken_areas(untouched, {100, 100, 140, 140}, {{-1e300, -1e300, 1e300, 1e300}});
    EXPECT_EQ(letters_of(untouched), std::string(16, '\0'));
}

TEST(ScanRasters, RotateImageTurnsCounterClockwise) {
    struct Case {
        std::uint16_t angle;
        std::uint32_t width, height;
        std::string pixels;
    };
    // A quarter turn swaps the sides: at 90 the right pixel B ends on top, at 270 the left pixel A
    // does. An angle that is no multiple of 90, such as 45, gives the raster back as it was.
    const Case cases[] = {{90, 1, 2, "BA"}, {270, 1, 2, "AB"}, {180, 2, 1, "BA"}, {0, 2, 1, "AB"}, {45, 2, 1, "AB"}};
    for (const Case& c : cases) {
        const PageRaster turned = rotate_image(letters(2, 1, "AB"), c.angle);
        EXPECT_EQ(turned.width, c.width) << c.angle;
        EXPECT_EQ(turned.height, c.height) << c.angle;
        EXPECT_EQ(letters_of(turned), c.pixels) << c.angle;
    }
    // A 3 × 2 raster turned by 90: the right column becomes the top row.
    EXPECT_EQ(letters_of(rotate_image(letters(3, 2, "abcdef"), 90)), "cfbead");
    // The sides are swapped even when there are no pixels to move.
    const PageRaster empty = rotate_image(PageRaster{0, 5, image::PictureLayout::Rgb, {}}, 270);
    EXPECT_EQ(empty.width, 5u);
    EXPECT_EQ(empty.height, 0u);
}

TEST(ScanRasters, ScanRenderWidthFollowsThePictures) {
    // The page is 595.44 / 72 = 8.27 inches wide, so 200 dpi gives 1654 pixels and 300 dpi gives
    // 2481.
    const pdf::PageEntry a4 = page_of({0, 0, 595.44, 842.04});
    struct Case {
        const char* name;
        pdf::PageEntry page;
        std::vector<pdf::PageImage> pictures;
        std::uint32_t width;
    };
    // A picture 413 pixels wide is only 50 dpi here and is raised to 200. The limit of 4000
    // applies to the height, leaving 4000 × 595.44 / 842.04 = 2828.56, rounded to 2829. Turned by
    // 90, the long side is the displayed width: 842.04 / 72 × 200 = 2339. Ten points at 300 dpi
    // would be 42 pixels, below the minimum of 64.
    const Case cases[] = {
        {"a 200 dpi scan", a4, {{1654, 2339}}, 1654},
        {"the sharpest picture wins", a4, {{827, 1170}, {2481, 3508}}, 2481},
        {"at least 200 dpi", a4, {{413, 585}}, 1654},
        {"300 dpi without pictures", a4, {}, 2481},
        // 842 points at 600 dpi would be 7017 pixels: lowered to 4000 along the longer side.
        {"the longer side within 4000", a4, {{4962, 7017}}, 2829},
        {"turned: the displayed width", page_of({0, 0, 595.44, 842.04}, 90), {{1654, 2339}}, 2339},
        {"at least 64 pixels", page_of({0, 0, 10, 10}), {}, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_render_width(c.page, c.pictures), c.width) << c.name;
}

TEST(RedactionCommand, RecognisedWordsAndKeptAreasComeBackWithUndo) {
    Harness h;  // no PDFium: the whole-page scan cannot be drawn
    OpenDocument document = make_document(1, "/tmp/a.pdf", 5);
    // Both pages are recognised, but only page 0 is a whole-page scan; page 4 can therefore be
    // redacted without drawing anything.
    document.ocr_pages = {0, 4};
    document.scan_pages = {0};
    const std::vector<RecognizedWord> recognised = {{"раз", 10, 10, 20, 20, 0},
                                                    {"два", 30, 10, 40, 20, 0},
                                                    {"три", 110, 10, 120, 20, 0},
                                                    {"мимо", 300, 300, 310, 310, 0}};
    document.recognition->lock()->finished_pages[4] = recognised;
    const SharedSession session = add_tab(h.shell, h.state().documents, std::move(document));

    // The areas are 5 to 45 and 100 to 130 across, both 5 to 25 up. The first holds the centres
    // (15, 15) and (35, 15), the second (115, 15); the word at 305 is outside both, hence three
    // words in the log.
    const Json areas = Json::array({Json::array({5, 5, 40, 20}), Json::array({100, 5, 30, 20})});
    auto view = h.call("redact_areas", {{"page", 4}, {"areas", areas}});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(h.log_lines().back(), "00:00:00 затирание стр. 5: областей 2, распознанных слов 3");
    // The document was moved into the tab, so from here on it is reached through the session.
    with_document(session, [](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        EXPECT_EQ(recognition->finished_pages.at(4)[1].text, "");
        EXPECT_EQ(recognition->finished_pages.at(4)[3].text, "мимо");
        EXPECT_EQ(recognition->redaction_areas.at(4), (std::vector<pdf::PdfRect>{{5, 5, 45, 25}, {100, 5, 130, 25}}));
        // A fatal failure here leaves only the lambda, not the test, but that is enough to guard
        // the indexing on the next line.
        ASSERT_EQ(edits_of<PageEdits>(d).size(), 1u);
        EXPECT_FALSE(edits_of<PageEdits>(d)[0]->picture);
    });

    ASSERT_TRUE(h.call("undo"));
    with_document(session, [&recognised](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        ASSERT_EQ(recognition->finished_pages.at(4).size(), 4u);
        for (std::size_t i = 0; i < recognised.size(); ++i)
            EXPECT_EQ(recognition->finished_pages.at(4)[i].text, recognised[i].text);
        // Undo removes the page's entry itself instead of leaving an empty list behind.
        EXPECT_FALSE(recognition->redaction_areas.contains(4));
        EXPECT_TRUE(edits_of<PageEdits>(d).empty());
    });

    // A whole-page scan needs its picture drawn: without PDFium nothing is recorded.
    auto refused = h.call("redact_areas", {{"page", 0}, {"areas", areas}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "PDFium недоступен");
    with_document(session, [](OpenDocument& d) {
        EXPECT_TRUE(edits_of<PageEdits>(d).empty());
        // Empty because the undo above took the first redaction back and the refused call added no
        // step.
        EXPECT_TRUE(d.edits.empty());
        EXPECT_FALSE(d.recognition->lock()->redaction_areas.contains(0));
    });
}

TEST(RedactionCommand, AFailedRedactionLeavesThePageAsItWas) {
    Harness h;
    // The second page is held in the page tree itself, not as an object of its own: a redaction
    // cannot read its dictionary.
    OpenDocument document = make_document(
        1, "/tmp/a.pdf",
        build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"}));
    // The word's centre (15, 15) lies inside the area requested below, so a success would have
    // emptied it. The earlier kept area makes sure that a failure neither drops nor replaces what
    // was recorded before.
    document.recognition->lock()->finished_pages[1] = {{"слово", 10, 10, 20, 20, 0}};
    document.recognition->lock()->redaction_areas[1] = {{300, 300, 310, 310}};
    // Read before the move, after which `document` can no longer be relied on.
    const std::uint32_t layout = document.layout;
    const SharedSession session = add_tab(h.shell, h.state().documents, std::move(document));

    auto refused = h.call("redact_areas", {{"page", 1}, {"areas", Json::array({Json::array({5, 5, 40, 20})})}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Затирание не выполнено: файл повреждён: объект страницы имеет тип null");
    with_document(session, [layout](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        EXPECT_EQ(recognition->finished_pages.at(1)[0].text, "слово");
        // Exactly the earlier area: the requested 5 to 45 by 5 to 25 must not have been added.
        EXPECT_EQ(recognition->redaction_areas.at(1), (std::vector<pdf::PdfRect>{{300, 300, 310, 310}}));
        EXPECT_TRUE(edits_of<PageEdits>(d).empty());
        EXPECT_TRUE(d.edits.empty());
        // An unchanged layout number and an unset note mean the view shows no trace of the attempt
        // either.
        EXPECT_EQ(d.layout, layout);
        EXPECT_FALSE(d.note);
    });
}
