/*
 * Runs small page contents through interpret_content and checks what it leaves in an
 * InterpretContext: positioned glyphs, fonts, images, parsed forms and ruled lines. page_builder
 * supplies a page whose fonts have round widths, so expected positions can be worked out by hand;
 * some tests add or replace objects before the file is built. interpret then loads the file,
 * parses the first content stream of page 0 and starts from a default matrix and text state. The
 * returned Interpretation keeps document, context and result together, since the assertions read
 * the context after the run.
 */
#include "velkora-pdf/content_interpreter.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

// A simple font (object 10) whose A is 500 and B 600 wide, space 250, with the default ascent
// and descent; a composite font (object 11) whose every code is 1000 wide.
constexpr std::string_view kFonts = "<</Font<</F1 10 0 R/F2 11 0 R>>/XObject<</Im 20 0 R/Masked 21 0 R/Fm 30 0 R>>>>";

// Object 30, which /Fm names, is not defined here: a test that paints a form adds it. Returning
// the builder instead of a loaded document leaves room for that.
PdfBuilder page_builder(std::string_view content) {
    PdfBuilder builder = testing::one_page(content, kFonts);
    std::string widths = "250";
    // Widths are counted from /FirstChar 32. One entry for the space and 32 zeros for codes 33 to
    // 64 put the next two entries, 500 and 600, on codes 65 (A) and 66 (B).
    for (int code = 33; code < 65; ++code) widths += " 0";
    builder.object(10, "<</Type/Font/Subtype/Type1/BaseFont/AB/FirstChar 32/Widths[" + widths +
                           " 500 600]/FontDescriptor<</Ascent 900/Descent -200>>>>");
    builder.object(11,
                   "<</Type/Font/Subtype/Type0/BaseFont/Wide/Encoding/Identity-H"
                   "/DescendantFonts[<</Subtype/CIDFontType2/DW 1000>>]>>");
    builder.stream(20, "/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray", "x");
    // Carries an /ImageMask entry, unlike object 20. OpaqueImagesCoverEarlierText relies on the
    // pair: the entry keeps an image from covering text even when its value is false.
    builder.stream(21, "/Subtype/Image/Width 1/Height 1/ImageMask false", "x");
    return builder;
}

// Members are destroyed in reverse order, so the context, which is built from the document, goes
// before it. Holding both by pointer keeps their addresses the same when the struct is moved.
struct Interpretation {
    std::unique_ptr<PdfDocument> document;
    std::unique_ptr<InterpretContext> context;
    std::expected<void, PdfError> result;
};

// Takes the steps in the order they depend on each other: the streams give the operators, the
// page's resources give the font and XObject dictionaries, and the interpreter needs both. Only
// the first stream is parsed, so a page under test must have its content in one stream.
Interpretation interpret(const PdfBuilder& builder) {
    Interpretation run;
    run.document = builder.load();
    if (!run.document) return run;
    run.context = std::make_unique<InterpretContext>(*run.document);
    auto streams = page_content_streams(*run.document, 0);
    EXPECT_TRUE(streams && !streams->empty());
    const auto ops = parse_content_ops(streams->front().content.data);
    auto resources = page_resources(*run.document, 0);
    auto dicts = resource_fonts_and_xobjects(*run.document, *resources);
    EXPECT_TRUE(dicts.has_value());
    // With the default matrix, text space and page space coincide: a string shown without Td, Tm
    // or cm starts at (0, 0) and advances in page units.
    run.result = interpret_content(*run.context, ops, dicts->fonts, dicts->xobjects, std::nullopt, Matrix{},
                                   TextState{}, 0);
    return run;
}

Interpretation interpret(std::string_view content) { return interpret(page_builder(content)); }

constexpr double kTolerance = 1e-9;

// A macro and not a function, so that a failure is reported at the line of the test that uses it.
// The do-while makes the two checks one statement. The argument p is evaluated twice.
#define EXPECT_POINT(p, ex, ey)             \
    do {                                    \
        EXPECT_NEAR((p).x, ex, kTolerance); \
        EXPECT_NEAR((p).y, ey, kTolerance); \
    } while (false)

// Advances are width / 1000 · size: A is 0.5·12 = 6 and B is 0.6·12 = 7.2, so the glyph after AB
// starts at 13.2.
TEST(InterpretContent, PlacesGlyphsOfASimpleFont) {
    const Interpretation run = interpret("BT /F1 12 Tf (AB) Tj ET (A) Tj");
    ASSERT_TRUE(run.result);
    const auto& glyphs = run.context->glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_POINT(glyphs[0].start, 0, 0);
    EXPECT_POINT(glyphs[0].end, 6, 0);
    EXPECT_NEAR(glyphs[0].box.x0, 0, kTolerance);
    // The box runs from the descent to the ascent around the baseline: -200 / 1000 · 12 = -2.4 and
    // 900 / 1000 · 12 = 10.8.
    EXPECT_NEAR(glyphs[0].box.y0, -2.4, kTolerance);
    EXPECT_NEAR(glyphs[0].box.x1, 6, kTolerance);
    EXPECT_NEAR(glyphs[0].box.y1, 10.8, kTolerance);
    EXPECT_NEAR(glyphs[0].size, 12, kTolerance);
    EXPECT_POINT(glyphs[1].start, 6, 0);
    EXPECT_POINT(glyphs[1].end, 13.2, 0);
    // Outside BT the text matrix keeps its value.
    EXPECT_POINT(glyphs[2].start, 13.2, 0);
    EXPECT_EQ(glyphs[0].text, "A");
    EXPECT_EQ(glyphs[1].byte_offset, 1u);
    EXPECT_EQ(glyphs[0].font_key, "F1");
    // Operators are counted from 0 over the whole content: BT, Tf, Tj, ET, then this Tj is number
    // 4.
    EXPECT_EQ(glyphs[2].op_index, 4u);
    // The glyph's advance written as a TJ number. A positive TJ number moves back, hence the
    // minus: -6 · 1000 / 12 = -500.
    EXPECT_NEAR(glyphs[0].tj_adjustment, -500, kTolerance);
}

TEST(InterpretContent, SpacingScalingAndTransforms) {
    const Interpretation run = interpret("BT /F1 12 Tf 1 Tc 50 Tz (AA) Tj ET");
    ASSERT_TRUE(run.result);
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_POINT(g[1].start, 3.5, 0);  // (0.5·12 + 1)·0.5
    // Character spacing counts in the adjustment, and the divisor is the size after horizontal
    // scaling: 12 · 0.5 = 6, which gives about -583.3 for an advance of 3.5.
    EXPECT_NEAR(g[0].tj_adjustment, -3.5 * 1000 / 6, 1e-9);
    EXPECT_NEAR(g[0].horizontal_scale, 0.5, kTolerance);
    EXPECT_NEAR(g[0].char_spacing, 1, kTolerance);

    // Tm is applied before the CTM: x is 2·5 + 100 = 110 and y is 2·5 + 200 = 210. The recorded
    // size takes in the CTM's scale as well, 10·2 = 20.
    const Interpretation cm = interpret("2 0 0 2 100 200 cm BT /F1 10 Tf 1 0 0 1 5 5 Tm (A) Tj ET");
    ASSERT_TRUE(cm.result);
    EXPECT_POINT(cm.context->glyphs[0].start, 110, 210);
    EXPECT_NEAR(cm.context->glyphs[0].size, 20, kTolerance);

    // A quarter turn makes text run upwards, so A's advance of 5 is added to y. Height now lies
    // along negative x: the ascent of 9 reaches 100 - 9 = 91 and the descent of -2 reaches 100 + 2
    // = 102, which is why the box must be rebuilt as a minimum and maximum.
    const Interpretation rotated = interpret("BT /F1 10 Tf 0 1 -1 0 100 100 Tm (A) Tj ET");
    ASSERT_TRUE(rotated.result);
    EXPECT_POINT(rotated.context->glyphs[0].end, 100, 105);
    EXPECT_NEAR(rotated.context->glyphs[0].box.x0, 91, kTolerance);
    EXPECT_NEAR(rotated.context->glyphs[0].box.x1, 102, kTolerance);
}

TEST(InterpretContent, WordSpacingOnlyForTheOneByteSpace) {
    const Interpretation simple = interpret("BT /F1 10 Tf 2 Tw 50 Tz (  A) Tj ET");
    ASSERT_TRUE(simple.result);
    // (0.25·10 + 0)·0.5 + 2·0.5 for each space.
    EXPECT_POINT(simple.context->glyphs[2].start, 2 * (1.25 + 1), 0);
    EXPECT_TRUE(simple.context->glyphs[0].is_space);

    // The string holds two codes of two bytes, each 0x0020. The advance is 1000 / 1000 · 10 = 10;
    // with word spacing added, the second glyph would start at 12.
    const Interpretation wide = interpret("BT /F2 10 Tf 2 Tw <00200020> Tj ET");
    ASSERT_TRUE(wide.result);
    EXPECT_POINT(wide.context->glyphs[1].start, 10, 0);
    EXPECT_FALSE(wide.context->glyphs[0].is_space);  // no text, not the one-byte 32
}

TEST(InterpretContent, ArraysMoveByTheSizeAtTheirStart) {
    const Interpretation run = interpret("BT /F1 10 Tf [(A) -500 (B)] TJ ET");
    ASSERT_TRUE(run.result);
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 2u);
    // The first 5 is A's advance, the second is the number: 500 / 1000 · 10, forwards because it
    // is negative.
    EXPECT_POINT(g[1].start, 5 + 5, 0);
    EXPECT_EQ(g[0].tj_element, 0u);
    // Numbers count as elements too, so B, after (A) and -500, is element 2 and not 1.
    EXPECT_EQ(g[1].tj_element, 2u);
}

// Both operators move down by the leading before they show: 700 - 12 = 688, then 676. The double
// quote also takes word spacing 3 and character spacing 1 from its operands, and each operator is
// recorded as one operator, not as the several it stands for.
TEST(InterpretContent, QuoteOperatorsMoveToTheNextLine) {
    const Interpretation run = interpret("BT /F1 10 Tf 12 TL 0 700 Td (A) ' 3 1 (A) \" ET");
    ASSERT_TRUE(run.result);
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_POINT(g[0].start, 0, 688);
    EXPECT_EQ(g[0].op_index, 4u);
    EXPECT_POINT(g[1].start, 0, 676);
    EXPECT_EQ(g[1].op_index, 5u);
    EXPECT_NEAR(g[1].char_spacing, 1, kTolerance);
    // An empty tj_element tells a string shown on its own from element 0 of a TJ array.
    EXPECT_FALSE(g[1].tj_element);
}

// Neither case fails the page. Text shown with no font set is left out, while a font name absent
// from the resources gets a placeholder font whose refusal reason records the cause, and its text
// is still read.
TEST(InterpretContent, TextBeforeAnyFontAndMissingResources) {
    const Interpretation run = interpret("BT (A) Tj /F9 10 Tf (A) Tj ET");
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.context->glyphs.size(), 1u);
    EXPECT_POINT(run.context->glyphs[0].start, 0, 0);  // the first string did not move anything
    const PdfFont* font = run.context->fonts.find("F9");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, "F9 (нет в ресурсах)");
    EXPECT_EQ(font->refusal_reason, std::string(kRefusalMissingResource));
    EXPECT_EQ(run.context->glyphs[0].text, "A");  // the empty font still has StandardEncoding
}

// Modes 3 and 7 paint no glyph shapes, so their text is invisible. The 2.5 does replace the 7
// before it: had it been ignored, the second glyph would still be invisible.
TEST(InterpretContent, TextStateOperands) {
    const Interpretation run = interpret(
        "BT /F1 10 Tf 7 Tr (A) Tj 2.5 Tr (A) Tj 3 Tr (A) Tj /F1 Tf (A) Tj (x) Tz (A) Tj ET");
    ASSERT_TRUE(run.result);
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 5u);
    EXPECT_TRUE(g[0].invisible);
    EXPECT_FALSE(g[1].invisible);
    EXPECT_TRUE(g[2].invisible);
    EXPECT_NEAR(g[3].font_size, 10, kTolerance);        // a Tf without size keeps the size
    EXPECT_NEAR(g[4].horizontal_scale, 1, kTolerance);  // not a number: 100 %
}

// The content saves spacings 1 to 300 and then restores 300 times. A final value of 45 means that
// entries 45 to 300 were kept, which is 256 of them. The 44 surplus Q operators find an empty
// stack and change nothing.
TEST(InterpretContent, SaveStackDropsItsOldestEntries) {
    std::string content = "BT /F1 10 Tf ";
    for (int k = 1; k <= 300; ++k) content += fmt::format("{} Tc q ", k);
    for (int k = 0; k < 300; ++k) content += "Q ";
    content += "(A) Tj ET";
    const Interpretation run = interpret(content);
    ASSERT_TRUE(run.result);
    EXPECT_NEAR(run.context->glyphs.at(0).char_spacing, 45, kTolerance);
}

// Covering depends on painting order and on place. The first A has the box 10..15 by 8..19, inside
// the 30 by 30 image painted after it. The third starts at x 100, inside the masked image's
// 95..125.
TEST(InterpretContent, OpaqueImagesCoverEarlierText) {
    const Interpretation run = interpret(
        "BT /F1 10 Tf 10 10 Td (A) Tj ET q 30 0 0 30 0 0 cm /Im Do Q BT /F1 10 Tf 10 10 Td (A) Tj ET "
        "BT /F1 10 Tf 100 10 Td (A) Tj ET q 30 0 0 30 95 0 cm /Masked Do Q "
        "q 5 0 0 5 0 0 cm BI /W 1 /H 1 ID x EI Q");
    ASSERT_TRUE(run.result);
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 3u);
    EXPECT_TRUE(g[0].covered);
    EXPECT_FALSE(g[1].covered);  // shown after the image
    EXPECT_FALSE(g[2].covered);  // under an image with /ImageMask, even false
    // Images are kept in painting order: /Im, /Masked, then the inline image, which has no
    // resource name and so an empty one.
    ASSERT_EQ(run.context->images.size(), 3u);
    EXPECT_EQ(run.context->image_bounds.size(), 2u);  // inline images are not in it
    EXPECT_EQ(run.context->images[0].image, (ObjectId{20, 0}));
    EXPECT_EQ(run.context->images[0].name, "Im");
    EXPECT_EQ(run.context->images[2].name, "");
    EXPECT_EQ(run.context->images[2].box, (Box{0, 0, 5, 5}));
}

// The form has no /Resources, so F1 comes from the page's, yet it is stored under a key with the
// form's object number and generation in front. A key without that prefix could not tell a form's
// F1 from another font of the same name on the page.
TEST(InterpretContent, FormsHaveTheirOwnFontKeysAndMatrix) {
    PdfBuilder builder = page_builder("BT /F1 10 Tf ET q 1 0 0 1 50 50 cm /Fm Do Q /Fm Do");
    builder.stream(30, "/Subtype/Form/Matrix[2 0 0 2 0 0]", "BT /F1 12 Tf (A) Tj ET (B) Tj");
    const Interpretation run = interpret(builder);
    ASSERT_TRUE(run.result) << pdf_error_to_string(run.result.error());
    const auto& g = run.context->glyphs;
    ASSERT_EQ(g.size(), 4u);  // recorded on every painting
    EXPECT_EQ(g[0].font_key, "30R0/F1");
    EXPECT_EQ(g[0].owner, (ObjectId{30, 0}));
    // Counted within the form's own operators, BT, Tf, Tj, not within the page's.
    EXPECT_EQ(g[0].op_index, 2u);
    EXPECT_POINT(g[0].start, 50, 50);
    // The form's /Matrix doubles the font size of 12, while the page's cm has already moved the
    // origin to (50, 50).
    EXPECT_NEAR(g[0].size, 24, kTolerance);
    EXPECT_POINT(g[2].start, 0, 0);
    EXPECT_TRUE(run.context->fonts.find("F1") != nullptr);
    EXPECT_TRUE(run.context->fonts.find("30R0/F1") != nullptr);
    // Two paintings share one entry, because forms are stored by object id.
    ASSERT_EQ(run.context->forms.size(), 1u);
    const ParsedForm& form = run.context->forms.at(ObjectId{30, 0});
    EXPECT_EQ(form.ops.size(), 5u);
    // The form's content is 29 bytes long and comes from one stream, so a single segment starting
    // at 0 describes it.
    EXPECT_EQ(form.content.segments, (std::vector<ContentSegment>{{ObjectId{30, 0}, 0, 29}}));
    EXPECT_TRUE(run.context->form_stack.empty());
}

// The form sets no font itself, so a glyph appears only if font, size and spacing are inherited.
// The page's Tm at x = 40 would show up in the start if the text matrix were inherited too.
TEST(InterpretContent, FormsCarryTheTextStateAndSkipBadMatrices) {
    PdfBuilder builder = page_builder("BT /F1 10 Tf 3 Tc 1 0 0 1 40 0 Tm ET /Fm Do");
    builder.stream(30, "/Subtype/Form/Matrix[2 0 0 2 0]", "(A) Tj");
    const Interpretation run = interpret(builder);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.context->glyphs.size(), 1u);
    const PositionedGlyph& glyph = run.context->glyphs[0];
    EXPECT_EQ(glyph.font_key, "F1");  // the page's font carries into the form
    EXPECT_NEAR(glyph.char_spacing, 3, kTolerance);
    EXPECT_POINT(glyph.start, 0, 0);  // the text matrix does not carry; /Matrix of five is identity
}

TEST(InterpretContent, FormCyclesAndNesting) {
    // Form 30 names itself as /Fm. The inner painting is skipped without an error, so the text
    // shown before it stays.
    PdfBuilder self = page_builder("/Fm Do");
    self.stream(30, "/Subtype/Form/Resources<</Font<</F1 10 0 R>>/XObject<</Fm 30 0 R>>>>",
                "BT /F1 10 Tf (A) Tj ET /Fm Do");
    const Interpretation once = interpret(self);
    ASSERT_TRUE(once.result);
    EXPECT_EQ(once.context->glyphs.size(), 1u);

    // Forms 30..42 each show one glyph and paint the next: only the first twelve run.
    PdfBuilder chain = page_builder("/Fm Do");
    // Form 42 names object 43, which this file does not define. That does not matter, as the chain
    // stops before form 42 runs.
    for (int n = 30; n <= 42; ++n)
        chain.stream(n, fmt::format("/Subtype/Form/Resources<</Font<</F1 10 0 R>>/XObject<</Fm {} 0 R>>>>", n + 1),
                     "BT /F1 10 Tf (A) Tj ET /Fm Do");
    const Interpretation nested = interpret(chain);
    ASSERT_TRUE(nested.result);
    EXPECT_EQ(nested.context->glyphs.size(), 12u);
}

// An XObject or font that is present but cannot be handled ends the run with an error, unlike the
// missing font F9, which gets a placeholder.
TEST(InterpretContent, FailuresEndTheInterpretation) {
    PdfBuilder filter = page_builder("/Fm Do");
    filter.stream(30, "/Subtype/Form/Filter/LZWDecode", "xx");
    const Interpretation bad_filter = interpret(filter);
    ASSERT_FALSE(bad_filter.result);
    EXPECT_EQ(bad_filter.result.error().kind(), PdfErrorKind::UnsupportedFilter);

    PdfBuilder font = page_builder("BT /F3 10 Tf (A) Tj ET");
    // Object 3 is the page itself, written again with its own resources: F3 is a composite font
    // without /DescendantFonts.
    font.object(3,
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                "/Resources<</Font<</F3<</Subtype/Type0/Encoding/Identity-H>>>>>>>>");
    const Interpretation bad_font = interpret(font);
    ASSERT_FALSE(bad_font.result);
    EXPECT_EQ(bad_font.result.error().kind(), PdfErrorKind::UnsupportedFont);
}

TEST(InterpretContent, WorkAndGlyphsAreBounded) {
    // A form painting another form twice, twelve deep, with a long string: 2^11 paintings.
    PdfBuilder builder = page_builder("/Fm Do");
    const std::string text = "BT /F1 1 Tf (" + std::string(1000, 'A') + ") Tj ET";
    // Each level doubles the paintings, so twelve forms make 4095 in all, and at 1000 glyphs each
    // that would be about four million glyphs. The nesting stays within the depth of twelve, so it
    // is the amount of text that stops the run.
    for (int n = 30; n <= 41; ++n)
        builder.stream(n, fmt::format("/Subtype/Form/Resources<</Font<</F1 10 0 R>>/XObject<</Fm {} 0 R>>>>", n + 1),
                       text + " /Fm Do /Fm Do");
    const Interpretation run = interpret(builder);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(pdf_error_to_string(run.result.error()), "файл повреждён: на странице слишком много текста");
}

// A ruled line is recorded as a box in page coordinates, whether it was filled or stroked. A
// stroke is widened by half the line width to each side but not at its ends: width 2 turns y = 10
// into 9..11 and leaves x at 10..90.
TEST(InterpretContent, RecordsRuledLinesOfPaths) {
    struct Case {
        std::string_view content;
        std::vector<Box> expected;
    };
    // In the first case the CTM doubles and then moves: 0..50 becomes 10..110 and 0..0.5 becomes
    // 20..21. In the second, the open path has no left side, since S does not close it; re in the
    // third does close its path, so the side at x = 0 is there.
    const Case cases[] = {
        // A thin filled rectangle, under a scaled and moved CTM; a wide one is a background.
        {"q 2 0 0 2 10 20 cm 0 0 50 0.5 re f Q 0 0 100 100 re f", {{10, 20, 110, 21}}},
        // Stroked horizontal and vertical segments, widened by the scaled line width; the
        // diagonal and the curve are not lines.
        {"2 w 10 10 m 90 10 l 90 60 l 10 60 l S 0 0 m 50 50 l S 0 0 m 10 10 20 10 30 0 c S",
         {{10, 9, 90, 11}, {89, 10, 91, 60}, {10, 59, 90, 61}}},
        // A closed stroked rectangle gives its four sides; q/Q restore the line width.
        {"q 4 w Q 0 0 20 10 re s", {{0, -0.5, 20, 0.5}, {19.5, 0, 20.5, 10}, {0, 9.5, 20, 10.5}, {-0.5, 0, 0.5, 10}}},
        // Clipping paths ended by n, and dots shorter than 2 points, record nothing.
        {"0 0 100 1 re W n 5 5 1 1 re f 5 5 m 6 5 l S", {}},
        // A polygon drawn as a thin rectangle by m/l/h counts as the rectangle.
        {"0 0 m 40 0 l 40 1 l 0 1 l h f*", {{0, 0, 40, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const Interpretation run = interpret(c.content);
        ASSERT_TRUE(run.result);
        // Stops before the loop, which reads both lists by the same index and expects the lines in
        // drawing order.
        ASSERT_EQ(run.context->ruled_lines.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Box& got = run.context->ruled_lines[i];
            const Box& want = c.expected[i];
            EXPECT_NEAR(got.x0, want.x0, 1e-9);
            EXPECT_NEAR(got.y0, want.y0, 1e-9);
            EXPECT_NEAR(got.x1, want.x1, 1e-9);
            EXPECT_NEAR(got.y1, want.y1, 1e-9);
        }
    }
}

TEST(InterpretContent, RuledLinesAreBounded) {
    // One path of more points than are kept records nothing; it does not fail the page.
    std::string long_path = "0 0 m";
    // The points alternate between x = 50 and x = 0, so each segment would count as a line by
    // itself; the empty result can only come from the limit. With the starting m, the path has two
    // points more than kMaxPathPoints.
    for (std::size_t i = 0; i <= kMaxPathPoints; ++i) long_path += fmt::format(" {} 0 l", i % 2 ? 0 : 50);
    const Interpretation path = interpret(long_path + " S");
    ASSERT_TRUE(path.result);
    EXPECT_TRUE(path.context->ruled_lines.empty());

    std::string many;
    // Ten lines more than are kept. The surplus is dropped and the page still succeeds.
    for (std::size_t i = 0; i < kMaxPageRuledLines + 10; ++i) many += "0 0 m 10 0 l S\n";
    const Interpretation lines = interpret(many);
    ASSERT_TRUE(lines.result);
    EXPECT_EQ(lines.context->ruled_lines.size(), kMaxPageRuledLines);
}

TEST(ContentGeometry, MatricesAndBounds) {
    const Matrix m{1, 2, 3, 4, 5, 6}, n{7, 8, 9, 10, 11, 12};
    // The first matrix is applied first. The first entry is 1·7 + 2·9 = 25, and the horizontal
    // shift is 5·7 + 6·9 + 11 = 100; swapping the arguments gives another result.
    EXPECT_EQ(concat_matrix(m, n), (Matrix{25, 28, 57, 64, 100, 112}));
    // The corners land on x = 9 or 10 and y = 20 or 21, so the bounds have to be sorted after the
    // turn.
    EXPECT_EQ(unit_square_bounds(Matrix{0, 1, -1, 0, 10, 20}), (Box{9, 20, 10, 21}));
    // An element that is not a number becomes 0 and keeps its place, so later numbers do not
    // shift. A reference is not followed, as no document is passed.
    EXPECT_EQ(array_to_numbers({PdfObject::make_integer(2), PdfObject::make_real(0.5),
                                PdfObject::make_reference(ObjectId{1, 0}), PdfObject::make_name("x")}),
              (std::vector<double>{2, 0.5, 0, 0}));
}

}  // namespace
}  // namespace velkora::pdf
