// Corrected words drawn over a page: the size fitted to the old word, the operators of the
// cover, the text object and its lines, the drawn box, and the refusals that leave the page's
// content as it was.

#include "velkora-pdf/text_replacement.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-pdf/writer.hpp"

#include "scan_text_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// The replacement() helper gives this colour to every cover, so a filled cover shows up in the
// expected streams as "1 1 1 rg".
constexpr RgbColor kWhite{1, 1, 1};

// DejaVu Sans with the metrics of the face the fitting examples speak of: 1,000 units per em,
// cap height 700, x-height 500, descender -200.
FaceMetrics example_metrics() {
    FaceMetrics metrics;
    metrics.units_per_em = 1000;
    metrics.cap_height = 700;
    metrics.x_height = 500;
    metrics.ascender = 800;
    metrics.descender = -200;
    return metrics;
}

// Built once and shared by the tests through a const reference. The order of the faces matters:
// example_width() and example_codes() take faces[0], so DejaVu Sans must stay first. The second
// face keeps its own metrics and serves the refusal of a letter that a face lacks.
const FontSet& example_set() {
    static const FontSet set = [] {
        FontSet made;
        made.faces.push_back(vendor_face("dejavusans"));
        made.faces.back().metrics = example_metrics();
        made.faces.push_back(vendor_face("dejavumathtexgyre-regular"));
        return made;
    }();
    return set;
}

// Size and baseline are left unset, so they are fitted to the box unless a test sets both. The box
// is x0, y0, x1, y1 in page units: {10, 100, 110, 150} is an old word 100 wide and 50 high. The
// cover defaults to nothing drawn, which leaves the text object alone in the stream.
TextReplacement replacement(std::string old_text, std::string new_text, PdfRect box, double angle = 0,
                            OverlayShape cover = OverlayNothing{}) {
    TextReplacement r;
    r.old_text = std::move(old_text);
    r.new_text = std::move(new_text);
    r.face = "dejavusans";
    r.cover = OverlayOp{std::move(cover), box, angle, kWhite};
    return r;
}

// Numbers go through write_real so that expected operands are rounded the way the writer rounds
// them. Each one is followed by a space, so an operator can be appended directly: numbers({10,
// 104}) + "Tm" gives "10 104 Tm".
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    for (const double v : values) {
        write_real(v, out);
        out += ' ';
    }
    return out;
}

// The width of a text in the example face at a size, as the embedded widths give it.
double example_width(std::string_view text, double size) {
    // The last two arguments are a horizontal scale of 1 and no character spacing, so this is the
    // natural width before any squeezing. If encoding fails, the expectation records it and 0 is
    // returned.
    auto encoded = encode_word_in_face(example_set().faces[0], text, size, 1, 0);
    EXPECT_TRUE(encoded.has_value());
    return encoded ? encoded->width : 0;
}

// Only the codes are used here and the width is dropped, so the size of 10 is arbitrary: the same
// codes are expected in text objects set at 55.5556. Writing them as a PDF string object gives the
// form the stream must hold, delimiters included.
std::string example_codes(std::string_view text) {
    auto encoded = encode_word_in_face(example_set().faces[0], text, 10, 1, 0);
    std::string hex;
    write_object(PdfObject::make_string(encoded ? encoded->codes : ""), hex);
    return hex;
}

}  // namespace

// The size is the box height divided by the part of the em that the old word's letters span, and
// the baseline is the descender's share of that size. For "Apple", 0.7 above and 0.2 below make
// 0.9, so a height of 50 gives 55.556 with the baseline 11.111 above the bottom edge. "ace" spans
// just the x-height of 0.5, which gives 100 and a baseline of 0.
TEST(TextReplacement, SizeFittedToTheOldWord) {
    FaceMetrics no_heights = example_metrics();  // DejaVu's own: an OS/2 table without heights
    no_heights.cap_height.reset();
    no_heights.x_height.reset();
    no_heights.units_per_em = 2048;
    no_heights.ascender = 1901;
    no_heights.descender = -483;
    // A span of 30 / 1000 em would blow the size up to 50 / 0.03, about 1667. Such a face is given
    // the box height as its size and a fifth of it as the baseline, hence 50 and 10 in the table.
    FaceMetrics flat = example_metrics();
    flat.cap_height = 30;
    flat.x_height = 30;
    flat.descender = 0;
    struct Case {
        const char* old_text;
        FaceMetrics metrics;
        double size, baseline;
    };
    // Where the face states no heights, the ascender stands in for the cap height and half of it
    // for the x-height. "Apple" then spans (1901 + 483) / 2048 = 1.164 em, giving a size of about
    // 42.95 and a baseline of about 10.13. For "ace", 1901 / 2 is cut to 950, giving about 107.79.
    const Case cases[] = {
        {"Apple", example_metrics(), 50 / 0.9, 0.2 * 50 / 0.9},  // capital and descender
        {"ace", example_metrics(), 100, 0},                      // neither: the x-height
        {"друг", example_metrics(), 50 / 0.7, 0.2 * 50 / 0.7},   // no tall letter, descenders
        {"лось", example_metrics(), 100, 0},
        {"бой", example_metrics(), 50 / 0.7, 0},   // tall lower-case Cyrillic
        {"2024", example_metrics(), 50 / 0.7, 0},  // digits reach the cap height
        {"Ace", flat, 50, 10},                     // no usable span
        {"Apple", no_heights, 50 / (2384.0 / 2048), 483.0 / 2048 * 50 / (2384.0 / 2048)},
        {"ace", no_heights, 50 * 2048.0 / 950, 0},  // half the ascender, truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_text);
        const FittedText fit = fit_text_to_height(c.metrics, c.old_text, 50);
        EXPECT_NEAR(fit.size, c.size, 1e-9);
        EXPECT_NEAR(fit.baseline, c.baseline, 1e-9);
    }
}

TEST(TextReplacement, TextObjectOfAnUprightWord) {
    auto doc = one_report_page(400, 400);
    ASSERT_TRUE(doc);
    auto boxes = replace_text_on_page(*doc, 0, {replacement("Apple", "Pear", {10, 100, 110, 150})}, example_set());
    ASSERT_OK(boxes);
    // Size 50 / 0.9, baseline 11.111 above the bottom edge; the scale stretches Pear to 100 wide.
    const double width = example_width("Pear", 50 / 0.9);
    // Tz is a percentage: the old width over the natural width of the new word, held between 60
    // and 120. Inside those limits the new word takes exactly the old width of 100.
    const double scale = std::clamp(100 / width * 100, 60.0, 120.0);
    // The whole stream is compared, so an extra operator or a changed order fails here. Fill mode,
    // character spacing, word spacing and rise are all written out as 0. The Tm places the
    // baseline at 100 + 0.2 × 55.5556 = 111.1111, and with no cover nothing stands before BT.
    EXPECT_EQ(last_appended(*doc, 0), "\nq\nBT 0 0 0 rg 0 Tr 0 Tc 0 Tw 0 Ts /VelkoraF-dejavusans 55.5556 Tf " +
                                          numbers({scale}) + "Tz 1 0 0 1 10 111.1111 Tm " + example_codes("Pear") +
                                          " Tj ET\n\nQ\n");
    // The returned box keeps the old word's bottom and top and takes its right edge from the drawn
    // width. The expected values use the unrounded size and scale, not the four-decimal numbers
    // written into the stream.
    ASSERT_EQ(boxes->size(), 1u);
    EXPECT_NEAR((*boxes)[0].x0, 10, 1e-9);
    EXPECT_NEAR((*boxes)[0].x1, 10 + width * scale / 100, 1e-9);
    EXPECT_NEAR((*boxes)[0].y0, 100, 1e-9);
    EXPECT_NEAR((*boxes)[0].y1, 150, 1e-9);
}

TEST(TextReplacement, CallerSizeNeedsItsBaseline) {
    struct Case {
        const char* what;
        std::optional<double> size, baseline;
        const char* font;  // what the text object says after the font name
        double baseline_y;
    };
    // Size and baseline are taken as a pair: 20 with 4 puts the text at y = 100 + 4. When the
    // baseline is missing or the size is as small as 0.1, both are fitted again, so the caller's
    // baseline of 4 is dropped along with the 0.1.
    const Case cases[] = {
        {"size and baseline", 20, 4, "20 Tf", 104},
        {"size alone is fitted", 20, std::nullopt, "55.5556 Tf", 100 + 0.2 * 50 / 0.9},
        {"a size of 0.1 is fitted", 0.1, 4, "55.5556 Tf", 100 + 0.2 * 50 / 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = one_report_page(400, 400);
        ASSERT_TRUE(doc);
        TextReplacement r = replacement("Apple", "Pear", {10, 100, 110, 150});
        r.size = c.size;
        r.baseline = c.baseline;
        ASSERT_OK(replace_text_on_page(*doc, 0, {r}, example_set()));
        const std::string content = last_appended(*doc, 0);
        EXPECT_NE(content.find(std::string("/VelkoraF-dejavusans ") + c.font), std::string::npos) << content;
        EXPECT_NE(content.find("1 0 0 1 " + numbers({10, c.baseline_y}) + "Tm"), std::string::npos) << content;
    }
}

TEST(TextReplacement, WideWordsAreSqueezedToSixtyPercentAndTheBoxGrows) {
    auto doc = one_report_page(600, 400);
    ASSERT_TRUE(doc);
    const double natural = example_width("Широкое", 20);
    // The box is half the natural width, so a scale of 50 would be needed. The lower limit of 60
    // holds instead, and the drawn word ends a tenth of its natural width beyond the old box.
    TextReplacement r = replacement("Apple", "Широкое", {100, 100, 100 + natural / 2, 120}, 0, OverlayFillBox{});
    r.size = 20;
    r.baseline = 4;
    // As the expected rectangle shows, the order is left, bottom, right, top. With the rim of 0.08
    // × 20 = 1.6 the cover starts at -2.6, -3.6 from the box corner and is 2 + 20 + 4 + 3.2 = 29.2
    // high. The right margin widens the old word only; the drawn width wins the max once it passes
    // w + 3.
    r.cover_margins = {1, 2, 3, 4};
    auto boxes = replace_text_on_page(*doc, 0, {r}, example_set());
    ASSERT_OK(boxes);
    const std::string content = last_appended(*doc, 0);
    // The cover: left + max(w + right, drawn width) + 2 rims wide, bottom + h + top + 2 rims high.
    const double rim = 0.08 * 20, drawn = 0.6 * natural;
    EXPECT_TRUE(content.starts_with(
        "\nq\nq 1 1 1 rg 1 0 0 1 100 100 cm " +
        numbers({-rim - 1, -rim - 2, 1 + std::max(natural / 2 + 3, drawn) + 2 * rim, 2 + 20 + 4 + 2 * rim}) +
        "re f Q\nBT "))
        << content;
    EXPECT_NE(content.find("20 Tf 60 Tz "), std::string::npos) << content;
    EXPECT_NEAR((*boxes)[0].x1 - (*boxes)[0].x0, drawn, 1e-9);
}

TEST(TextReplacement, TurnedWordsUseTheirOwnFrame) {
    struct Case {
        double angle;
        PdfRect box;
        double w, h;  // the word's own size
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    // A turned word of w by h has bounds of w·cos + h·sin by w·sin + h·cos, and the word's own
    // size is solved back from them. At 90 degrees the bounds of 14 by 60 mean a word of 60 by 14.
    // The solution divides by cos² - sin², which is 0 at 45 degrees, so there the bounds are taken
    // as they are.
    const Case cases[] = {
        // Near 45 degrees the bounds' own width and height are the word's.
        {45, {0, 0, 40, 20}, 40, 20},
        {90, {200, 100, 214, 160}, 60, 14},
        {30, {50, 50, 50 + 60 * c30 + 14 * s30, 50 + 60 * s30 + 14 * c30}, 60, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto doc = one_report_page(400, 400);
        ASSERT_TRUE(doc);
        TextReplacement r = replacement("Apple", "Pear", c.box, c.angle);
        r.size = 10;
        r.baseline = 2;
        auto boxes = replace_text_on_page(*doc, 0, {r}, example_set());
        ASSERT_OK(boxes);
        const double t = c.angle * 0.017453292519943295, cs = std::cos(t), sn = std::sin(t);
        // Turning does not move the centre, so the word's lower left corner is found from it: half
        // the width back along the text and half the height down across it. For the 90 degree case
        // the centre is 207, 130 and the corner 214, 100. The baseline of 2 then moves the origin
        // in the Tm to 212, 100.
        const double cx = (c.box.x0 + c.box.x1) / 2, cy = (c.box.y0 + c.box.y1) / 2;
        const double p0x = cx - c.w / 2 * cs + c.h / 2 * sn, p0y = cy - c.w / 2 * sn - c.h / 2 * cs;
        const std::string content = last_appended(*doc, 0);
        EXPECT_NE(content.find(numbers({cs, sn, -sn, cs, p0x - 2 * sn, p0y + 2 * cs}) + "Tm"), std::string::npos)
            << content;
        // The drawn box: the turned rectangle, drawn width by the word's height.
        const double scale = std::clamp(c.w / example_width("Pear", 10) * 100, 60.0, 120.0);
        const double tw = example_width("Pear", 10) * scale / 100;
        // The drawn rectangle starts at the same corner as the old word, not at the same centre,
        // so a different drawn width shows only at the far end. Its upright bounds reach ex and ey
        // to either side of the new centre; the absolute values keep them positive for any angle.
        const double qx = p0x + tw / 2 * cs - c.h / 2 * sn, qy = p0y + tw / 2 * sn + c.h / 2 * cs;
        const double ex = tw / 2 * std::fabs(cs) + c.h / 2 * std::fabs(sn);
        const double ey = tw / 2 * std::fabs(sn) + c.h / 2 * std::fabs(cs);
        EXPECT_NEAR((*boxes)[0].x0, qx - ex, 1e-9);
        EXPECT_NEAR((*boxes)[0].y0, qy - ey, 1e-9);
        EXPECT_NEAR((*boxes)[0].x1, qx + ex, 1e-9);
        EXPECT_NEAR((*boxes)[0].y1, qy + ey, 1e-9);
    }
}

TEST(TextReplacement, UnderlineBeforeStrikeInTheTextColour) {
    auto doc = one_report_page(400, 400);
    ASSERT_TRUE(doc);
    TextReplacement r = replacement("Apple", "Pear", {10, 100, 110, 120});
    r.size = 20;
    r.baseline = 4;
    r.underline = r.strike = true;
    // Components outside 0 to 1 are brought back to the nearest limit, so 2, -1, 0.5 must appear
    // as "1 0 0.5 rg" in the text object and in both lines.
    r.color = {2, -1, 0.5};
    ASSERT_OK(replace_text_on_page(*doc, 0, {r}, example_set()));
    const std::string content = last_appended(*doc, 0);
    const double scale = std::clamp(100 / example_width("Pear", 20) * 100, 60.0, 120.0);
    const double tw = example_width("Pear", 20) * scale / 100;
    // Thickness 1.2; the underline 0.12 × size below the baseline, the strike line half the
    // x-height above it.
    const std::string underline = "q 1 0 0.5 rg 1 0 0 1 10 100 cm " + numbers({0, 4 - 2.4 - 1.2, tw, 1.2}) + "re f Q\n";
    const std::string strike = "q 1 0 0.5 rg 1 0 0 1 10 100 cm " + numbers({0, 4 + 5 - 0.6, tw, 1.2}) + "re f Q\n";
    EXPECT_NE(content.find("BT 1 0 0.5 rg "), std::string::npos) << content;
    EXPECT_NE(content.find("Tj ET\n" + underline + strike), std::string::npos) << content;
}

TEST(TextReplacement, CoversAndSeveralWordsGoIntoOneStream) {
    auto doc = one_report_page(400, 400);
    ASSERT_TRUE(doc);
    const std::vector<TextReplacement> words = {
        replacement("Apple", "Pear", {10, 100, 110, 150}, 0, OverlayPicture{grey_pixel(), {5, 95, 115, 155}}),
        replacement("Apple", "Plum", {10, 200, 110, 250}, 0, OverlayPicture{grey_pixel(), {5, 195, 115, 255}}),
        replacement("Apple", "Fig", {10, 300, 110, 350}, 0, OverlayFillRect{{0, 290, 120, 360}}),
    };
    ASSERT_OK(replace_text_on_page(*doc, 0, words, example_set()));
    const PdfDictionary page = *page_dictionary(*doc, 0);
    const PdfObject* contents = page.find("Contents");
    ASSERT_TRUE(contents && contents->array());
    EXPECT_EQ(contents->array()->size(), 4u);  // open, old, close, the words
    const PdfDictionary xobjects = dictionary_entry(dictionary_entry(page, "Resources"), "XObject");
    ASSERT_EQ(xobjects.size(), 2u);
    std::vector<std::string> names;
    for (const auto& entry : xobjects) names.push_back(entry.key());
    const std::string content = last_appended(*doc, 0);
    std::size_t text_objects = 0;
    for (std::size_t at = content.find("BT "); at != std::string::npos; at = content.find("BT ", at + 1))
        ++text_objects;
    EXPECT_EQ(text_objects, 3u);
    // Each picture must stand immediately before a text object, with its own state closed by Q
    // first. Painting all the covers ahead of all the words would fail here.
    for (const std::string& patch : names) EXPECT_NE(content.find("cm /" + patch + " Do Q\nBT "), std::string::npos);
    EXPECT_NE(content.find("q 1 1 1 rg 1 0 0 1 0 290 cm 0 0 120 70 re f Q\nBT "), std::string::npos) << content;
}

TEST(TextReplacement, RefusalsLeaveTheContentAsItWas) {
    struct Case {
        const char* what;
        std::string face, new_text;
        const char* error;
    };
    const Case cases[] = {
        {"an unknown face", "x", "Pear", "правка не выполнена: начертания «x» нет в наборе"},
        {"a letter the face lacks", "dejavumathtexgyre-regular", "abЖ",
         "в шрифте «DejaVuMathTeXGyre-Regular» нет буквы «Ж», правка без подстановки шрифта невозможна"},
        {"an empty word", "dejavusans", "", "правка не выполнена: новое слово пустое"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = one_report_page(400, 400);
        ASSERT_TRUE(doc);
        // A copy, not a pointer: it has to hold the value from before the call, and the dictionary
        // returned here is a temporary.
        const PdfObject contents = *page_dictionary(*doc, 0)->find("Contents");
        TextReplacement bad = replacement("Apple", c.new_text, {10, 10, 60, 30}, 0, OverlayFillBox{});
        bad.face = c.face;
        // A good word first: it is not drawn either.
        auto refused = replace_text_on_page(*doc, 0, {replacement("Apple", "Pear", {10, 100, 110, 150}), bad},
                                            example_set());
        ASSERT_FALSE(refused);
        EXPECT_EQ(pdf_error_to_string(refused.error()), c.error);
        // The comparison covers the page's /Contents, and content_open_stream must still be unset,
        // so the first, acceptable word has left no half-made wrapping behind.
        EXPECT_EQ(*page_dictionary(*doc, 0)->find("Contents"), contents);
        EXPECT_FALSE(doc->content_open_stream.get().has_value());
    }
    // Nothing to draw touches nothing.
    auto doc = open_pdf(empty_pages(1));
    ASSERT_TRUE(doc);
    auto none = replace_text_on_page(*doc, 0, {}, example_set());
    ASSERT_OK(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(has_modified_objects(*doc));
}
