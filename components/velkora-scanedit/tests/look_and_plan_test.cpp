// The word look, the padded box of a word without ink, and the pieces of the print plan that
// need no page: colours, the new word's width and the face a ranking gives. Faces come from the
// font set the program loads.

#include <gtest/gtest.h>

#include "velkora-scanedit/face_ranking.hpp"
#include "velkora-scanedit/scan_word_plan.hpp"
#include "velkora-scanedit/word_erasing.hpp"
#include "velkora-scanedit/word_look.hpp"

#include "synthetic_page.hpp"

using namespace velkora;
using namespace velkora::scanedit;
using velkora::pdf::font_by_name;
using velkora::pdf::FontFace;
using velkora::pdf::FontSet;
using velkora::test_support::SyntheticPage;

namespace {

// The set is loaded on the first call and kept until the program ends, so the tests share one load
// and the `FontFace` pointers taken from it stay valid. A failed load throws from `value()` in
// whichever test asks first.
const FontSet& font_set() {
    static const FontSet set = pdf::load_font_set(std::nullopt).value();
    return set;
}

TEST(WordLook, LetterHeightsOfTheText) {
    struct Case {
        std::string text;
        double tall, descent;
    };
    // One tall letter raises the whole word to 1.0 ("б", "ё" or a capital), otherwise it counts
    // 0.72. One letter below the line ("р", "у", "д") gives 0.25. "Рука" has both, "сад" only the
    // second. The comparison is exact.
    for (const Case& c :
         {Case{"мама", 0.72, 0.0}, Case{"рука", 0.72, 0.25}, Case{"Рука", 1.0, 0.25}, Case{"лето", 0.72, 0.0},
          Case{"бег", 1.0, 0.0}, Case{"ёж", 1.0, 0.0}, Case{"сад", 0.72, 0.25}}) {
        const LetterHeights h = letter_heights(c.text);
        EXPECT_EQ(h.tall, c.tall) << c.text;
        EXPECT_EQ(h.descent, c.descent) << c.text;
    }
}

TEST(WordLook, ReachBeyondTheBoxIsBoundedByItsHeight) {
    // Box 50..90 × rows 30..40 (h = 10): at most 6 columns of reach on a side.
    const pdf::PdfRect box{50, 60, 90, 70};
    // Ink from column 45 sticks out 5 columns left of the box and is reported whole. Ink from
    // column 41 sticks out 9 and is cut to 6. It ends at column 70 and starts at row 32, inside
    // the box, so right and top stay 0.
    for (const auto& [from, reach] : {std::pair<std::int64_t, double>{45, 5}, {41, 6}}) {
        SyntheticPage page(200, 100);
        page.fill(from, 32, 70, 37, 40);
        const WordLook look = measure_word_look(page.picture, page.page, box, "мама");
        EXPECT_EQ(look.left, reach) << from;
        EXPECT_EQ(look.right, 0);
        EXPECT_EQ(look.top, 0);
        EXPECT_NEAR(look.paper.r, 240.0 / 255, 1e-12);
        EXPECT_NEAR(look.ink.g, 40.0 / 255, 1e-12);
        EXPECT_GT(look.stroke, 0);
    }
    SyntheticPage white(200, 100, 255);
    // With nothing darker than the paper there is no ink to average, so the look falls back to a
    // near-black 0.1 grey and a zero stroke, which tells callers that no stroke was measured.
    const WordLook empty = measure_word_look(white.picture, white.page, box, "мама");
    EXPECT_EQ(empty.paper, (RgbColor{1, 1, 1}));
    EXPECT_EQ(empty.ink, (RgbColor{0.1, 0.1, 0.1}));
    EXPECT_EQ(empty.stroke, 0);
}

TEST(WordErasing, BoxWithoutInkIsPaddedByItsHeight) {
    SyntheticPage page(200, 100);
    // Pixel rows 40..44 (4 high): no pad; rows 40..53 (13 high): a pad of 2.
    const PaddedBox low = padded_word_box(page.canvas(), page.box(50, 40, 79, 43));
    // The far edges lie one past the last pixel: columns 50..79 and rows 40..43 become 80 and 44.
    EXPECT_EQ(low.box, (PixelRect{50, 40, 80, 44}));
    EXPECT_EQ(low.rect, low.box);
    const PaddedBox high = padded_word_box(page.canvas(), page.box(50, 40, 79, 52));
    // The unpadded box is 50..80 × 40..53, and the pad of 2 moves all four edges outwards.
    EXPECT_EQ(high.rect, (PixelRect{48, 38, 82, 55}));
    // Near the edge the pad is clamped to the picture.
    EXPECT_EQ(padded_word_box(page.canvas(), page.box(0, 0, 20, 12)).rect.y0, 0);
}

TEST(ScanWordPlan, ColourTexts) {
    const RgbColor wanted{26 / 255.0, 43 / 255.0, 60 / 255.0};
    // Surrounding blanks, repeated "#" signs and the case of the digits make no difference; 1a, 2b
    // and 3c are 26, 43 and 60.
    for (const char* text : {"#1a2b3c", "1a2b3c", "##1a2b3c", "  #1A2B3C\t"}) {
        const auto colour = parse_ink_color(text);
        ASSERT_TRUE(colour) << text;
        EXPECT_EQ(*colour, wanted) << text;
    }
    // Each pair is read as a number that may carry a plus sign, so "+a" is 10. A negative pair
    // such as "-1", or a double sign, is refused in the list below.
    EXPECT_EQ(parse_ink_color("+a2b3c"), (RgbColor{10 / 255.0, 43 / 255.0, 60 / 255.0}));
    for (const char* text : {"#abc", "1a2b3c4", "#1a2b3g", "", "#", "-1a2b3", "++1a2b"})
        EXPECT_FALSE(parse_ink_color(text)) << text;
}

TEST(ScanWordPlan, NewWordIsSqueezedOrStretchedWithinSixtyToHundredTwentyPerCent) {
    const FontFace* face = font_by_name(font_set(), "ptserif-regular");
    ASSERT_NE(face, nullptr);
    // The natural width is not asked for directly: an endless target stretches the word to its
    // limit of 1.2, and dividing by that gives the width at scale 1.
    const double natural = new_word_width(*face, "тёплых", 12, 1e9) / 1.2;  // stretched to the most
    // A zero width would let the comparisons below pass as 0 against 0.
    ASSERT_GT(natural, 10);
    EXPECT_NEAR(new_word_width(*face, "тёплых", 12, natural / 2), 0.6 * natural, 1e-9);
    EXPECT_NEAR(new_word_width(*face, "тёплых", 12, natural * 2), 1.2 * natural, 1e-9);
    // Between the two limits the new word takes exactly the width it is asked to fill.
    for (const double share : {0.6 + 1e-9, 1.0, 1.1, 1.2 - 1e-9})
        EXPECT_NEAR(new_word_width(*face, "тёплых", 12, natural * share), natural * share, 1e-9) << share;
    // No glyph in the face: as wide as the old ink.
    EXPECT_EQ(new_word_width(*face, "中文", 12, 33.0), 33.0);
}

// The notes made while `f` runs, each with its line feed.
template <class F>
std::string noted(F&& f) {
    std::string notes;
    // The sink holds a reference to the local `notes`, so `f` must not keep it beyond the call.
    f([&notes](std::string_view line) { notes.append(line).append("\n"); });
    return notes;
}

TEST(ScanWordPlan, NumbersPunctuationAndShortWordsNeverGiveTheLineItsSize) {
    for (const char* word : {"20", "2023", "г.", "—", "№", "12", "1-й", "2.", "ИП", "в"})
        EXPECT_FALSE(sets_line_size(word)) << word;
    // Three letters are enough, as "АКТ" shows against "ИП" above, and quotes or a full stop
    // around a word do not disqualify it.
    for (const char* word : {"ноября", "АКТ", "комплект.", "«Лопшеньга»", "ёлка"})
        EXPECT_TRUE(sets_line_size(word)) << word;
}

TEST(ScanWordPlan, FaceFromRanking) {
    const FontSet& set = font_set();
    const std::string first_sans = pdf::pick_font_face(set, pdf::FontClass::Sans, false, false).front()->key;
    const std::string first_bold_sans = pdf::pick_font_face(set, pdf::FontClass::Sans, true, false).front()->key;
    struct Case {
        std::vector<FaceScore> ranked;
        bool bold;
        std::string face;
        std::optional<double> similarity;
        std::string log;
    };
    // A best score of 0.20 is still accepted, while 0.19 falls back to the first sans face of the
    // wanted weight and leaves the similarity empty. The note names at most two runners-up, so
    // "dejavusans" is missing from the first one.
    const Case cases[] = {
        {{{"ptserif-regular", 0.2}, {"liberationserif", 0.15}, {"carlito", 0.1}, {"dejavusans", 0.05}},
         false,
         "ptserif-regular",
         0.2,
         "начертание по сходству: ptserif-regular 0.20; далее liberationserif 0.15, carlito 0.10\n"},
        {{{"ptserif-regular", 0.5}},
         false,
         "ptserif-regular",
         0.5,
         "начертание по сходству: ptserif-regular 0.50; далее \n"},
        {{{"ptserif-regular", 0.19}},
         false,
         first_sans,
         std::nullopt,
         "начертание не подобрано (лучшее ptserif-regular 0.19), берётся гротеск по штриху\n"},
        {{},
         true,
         first_bold_sans,
         std::nullopt,
         "начертание не подобрано (лучшее ничего), берётся гротеск по штриху\n"},
    };
    for (const Case& c : cases) {
        // Starting from an error means the check below passes only if the lambda stored a real
        // result; `noted` itself returns just the log.
        std::expected<ChosenFace, ScanEditError> chosen = std::unexpected(
            ScanEditError{ScanEditErrorKind::FontSetEmpty, {}});
        const std::string log = noted(
            [&](const NoteSink& notes) { chosen = face_from_ranking(notes, set, c.ranked, c.bold); });
        ASSERT_TRUE(chosen) << c.log;
        EXPECT_EQ(chosen->name, c.face);
        EXPECT_EQ(chosen->similarity, c.similarity);
        EXPECT_EQ(log, c.log);
    }
    EXPECT_EQ(first_sans, "liberationsans");
    // With no ranking and no fonts even the sans fallback has nothing to pick, so the result is an
    // error instead of a face.
    const auto empty = face_from_ranking([](std::string_view) {}, FontSet{}, {}, false);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "набор шрифтов пуст");
}

TEST(FaceRanking, TheFaceThatPrintedTheInkRanksFirst) {
    // A word drawn by the rasterizer itself in PT Serif at 12 pt, 4 pixels a point, on paper:
    // compared over the ink's own rows and columns, its face matches it almost exactly.
    const FontSet& set = font_set();
    const FontFace* serif = font_by_name(set, "ptserif-regular");
    ASSERT_NE(serif, nullptr);
    const auto drawn = pdf::rasterize_text_run(*serif, "мягких", 12, 4, 1.0);
    ASSERT_TRUE(drawn);
    SyntheticPage page(400, 200);
    page.page.media_box = {0, 0, 100, 50};  // 4 pixels a point
    // Every non-zero pixel of the drawing becomes full ink of 30, with the bitmap's corner at
    // column 40, row 60. Soft edges therefore turn hard, which is why the score below is not
    // expected to be exactly 1.
    for (std::uint32_t y = 0; y < drawn->height; ++y)
        for (std::uint32_t x = 0; x < drawn->width; ++x)
            if (drawn->pixels[std::size_t{y} * drawn->width + x] != 0) page.fill(40 + x, 60 + y, 40 + x, 60 + y, 30);
    const ScanCanvas canvas = page.canvas();
    // The box runs from 0.55 of the 48-pixel type size above the baseline to 2 rows below it. The
    // next line divides by 4 to get points and subtracts rows from 50, because user space counts
    // upwards.
    const double top = 60 + drawn->baseline - 0.55 * 48, bottom = 60 + drawn->baseline + 2;
    const auto ink = measure_word_ink(canvas, {9, 50 - bottom / 4, 10 + drawn->width / 4.0 + 2, 50 - top / 4});
    ASSERT_TRUE(ink);
    const std::vector<FaceScore> ranked = rank_faces_by_ink(set, canvas, *ink, "мягких", WeightFilter::Regular);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(ranked.front().name, "ptserif-regular");
    EXPECT_GT(ranked.front().score, 0.9);
    // The size is recovered from the measured ink alone, to within half a point of the 12 it was
    // drawn at.
    EXPECT_NEAR(fit_font_size(*serif, *ink, "мягких", canvas.sy).size, 12, 0.5);
}

// Thickening sets every pixel with a set one among its 3 × 3 square, thinning keeps only those
// whose whole square is set (never one on the border), on bitmaps of every kind of edge.
TEST(FaceRanking, StrokesAreThickenedAndThinnedByTheWholeSquare) {
    const auto by_square = [](const pdf::TextRunBitmap& b, bool thicken, std::int64_t x, std::int64_t y) {
        const std::int64_t w = b.width, h = b.height;
        int set = 0;
        // Neighbours outside the bitmap count as clear, and the bounds are tested before the index
        // is used. A border pixel thus never reaches 9.
        for (std::int64_t j = y - 1; j <= y + 1; ++j)
            for (std::int64_t i = x - 1; i <= x + 1; ++i)
                set += i >= 0 && j >= 0 && i < w && j < h && b.pixels[static_cast<std::size_t>(j * w + i)] != 0;
        return (thicken ? set > 0 : set == 9) ? 255 : 0;
    };
    std::uint32_t seed = 7;
    // The one-pixel-wide or one-pixel-high shapes thin to nothing, 3 × 3 can keep only its centre,
    // and 29 × 17 has a real interior.
    for (const auto& [w, h] : {std::pair<std::int64_t, std::int64_t>{1, 1}, {1, 5}, {7, 1}, {3, 3}, {29, 17}}) {
        pdf::TextRunBitmap bitmap{std::vector<std::uint8_t>(static_cast<std::size_t>(w * h)),
                                  static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0};
        // The fixed seed makes failures repeatable, and unsigned overflow simply wraps. About a
        // third of the pixels are clear; the rest are 200, not 255, so any non-zero value must
        // count as set.
        for (std::uint8_t& pixel : bitmap.pixels) pixel = ((seed = seed * 1103515245 + 12345) >> 16) % 3 == 0 ? 0 : 200;
        for (const bool thicken : {true, false}) {
            // `by_square` reads `bitmap` again afterwards, and the second pass reuses it, so the
            // result has to be a separate bitmap.
            const pdf::TextRunBitmap out = adjust_stroke_3x3(bitmap, thicken);
            for (std::int64_t y = 0; y < h; ++y)
                for (std::int64_t x = 0; x < w; ++x)
                    ASSERT_EQ(out.pixels[static_cast<std::size_t>(y * w + x)], by_square(bitmap, thicken, x, y))
                        << w << "×" << h << " at " << x << "," << y << (thicken ? " thickened" : " thinned");
        }
    }
}

}  // namespace
