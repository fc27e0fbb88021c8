// One text-showing operation rewritten without some of its glyphs, byte for byte, and marked
// content stripped of its replacement text.

#include <gtest/gtest.h>

#include "velkora-pdf/content.hpp"

#include "assemble/text_redaction.hpp"
#include "test_support.hpp"

using namespace velkora::pdf;

namespace {

// One glyph to cut. The element index counts every item of the TJ array, numbers included: in
// [(AB) -20 (CD)] the string (CD) is element 2. It stays empty for operators that take a single
// string.
struct Cut {
    std::optional<std::uint32_t> element;
    // Counted in bytes of the decoded string, not in characters or hex digits: the second code of
    // <004100420043> starts at 2.
    std::uint32_t offset;
    // What takes the glyph's place in the TJ array, in thousandths of the font size; a negative
    // number moves the next glyph forward.
    double adjustment;
    std::uint32_t length = 1;
};

std::expected<std::string, PdfError> rewrite(std::string_view operation, const std::vector<Cut>& cuts) {
    const std::vector<ContentOp> ops = parse_content_ops(operation);
    EXPECT_EQ(ops.size(), 1u) << operation;
    std::vector<GlyphPlacement> placements;
    for (const Cut& cut : cuts) {
        GlyphPlacement glyph;
        glyph.location.tj_element = cut.element;
        glyph.location.byte_offset = cut.offset;
        glyph.location.byte_length = cut.length;
        glyph.tj_adjustment = cut.adjustment;
        placements.push_back(glyph);
    }
    // The addresses are taken only once placements is complete: a push_back that grows the vector
    // would leave earlier pointers dangling.
    std::vector<const GlyphPlacement*> pointers;
    for (const GlyphPlacement& glyph : placements) pointers.push_back(&glyph);
    // A wrong operation count does not stop the helper, so at() is used: with no operation parsed
    // it throws instead of reading past the end.
    return detail::rewrite_text_showing(ops.at(0), pointers);
}

TEST(TextRewrite, CutGlyphsLeaveTheirAdvanceAndEveryOperatorEndsInTJ) {
    struct Case {
        const char* operation;
        std::vector<Cut> cuts;
        const char* expected;
    };
    // Neighbouring cuts and the numbers between them merge into one. In the first case -556 - 222
    // - 222 gives -1000 between H (48) and o (6F); in the second the -20 already in the array
    // joins in: -600 - 20 - 700 = -1320. The quote operators also move to the next line, which T*
    // has to keep, and the double quote sets word and character spacing, kept as Tw and Tc.
    const Case cases[] = {
        {"(Hello) Tj", {{{}, 1, -556}, {{}, 2, -222}, {{}, 3, -222}}, "[<48> -1000 <6F>] TJ"},
        {"[(AB) -20 (CD)] TJ", {{0, 1, -600}, {2, 0, -700}}, "[<41> -1320 <44>] TJ"},
        {"(ab) Tj", {{{}, 0, -1389}, {{}, 1, -1389}}, "[-2778] TJ"},
        {"0.5 1 (Hi) \"", {{{}, 0, -722}}, "0.5 Tw 1 Tc T* [-722 <69>] TJ"},
        {"(Hi) '", {{{}, 0, -722}}, "T* [-722 <69>] TJ"},
        // Adjustments to three decimals, halves away from zero; numbers near zero dropped.
        {"[(abc) 0 (d)] TJ", {{0, 1, -500.0625}, {0, 2, -0.0004}}, "[<61> -500.063 <64>] TJ"},
        // A glyph shown twice (a form painted twice) is cut once.
        {"(Hello) Tj", {{{}, 1, -556}, {{}, 1, -556}}, "[<48> -556 <6C6C6F>] TJ"},
        // Glyphs given out of order; other elements than strings and numbers go.
        {"[(ABC) /Name [1] (D)] TJ", {{0, 2, -300}, {0, 0, -100}}, "[-100 <42> -300 <44>] TJ"},
        // Two-byte codes.
        {"<004100420043> Tj", {{{}, 2, -500, 2}}, "[<0041> -500 <0043>] TJ"},
    };
    for (const Case& c : cases) {
        const auto rewritten = rewrite(c.operation, c.cuts);
        ASSERT_OK(rewritten);
        EXPECT_EQ(*rewritten, c.expected) << c.operation;
    }
}

TEST(TextRewrite, OperationsThatShowNoTextAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"/F1 TJ", "правка не выполнена: TJ без массива"},
        {"/Im0 Do", "правка не выполнена: оператор Do не показывает текст"},
    };
    for (const auto& [operation, text] : cases) {
        const auto rewritten = rewrite(operation, {{{}, 0, -500}});
        ASSERT_FALSE(rewritten) << operation;
        EXPECT_EQ(pdf_error_to_string(rewritten.error()), text);
    }
}

TEST(TextRewrite, MarkedContentLosesOnlyItsReplacementTexts) {
    const std::vector<ContentOp> ops = parse_content_ops(
        "/Span <</ActualText (secret) /Alt (also) /E (abbr) /Lang (ru-RU)>> BDC");
    ASSERT_EQ(ops.size(), 1u);
    // Operand 0 is the tag /Span, operand 1 its property dictionary.
    EXPECT_TRUE(detail::has_replacement_text(*ops[0].operands[1].value.dictionary()));
    // /Lang survives but is written as a hex string: 72752D5255 is ru-RU.
    EXPECT_EQ(detail::strip_replacement_text(ops[0]), "/Span <</Lang <72752D5255>>> BDC");
}

}  // namespace
