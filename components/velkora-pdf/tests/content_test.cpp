/*
 * Tests for reading a content stream into operations, each an operator name with its operands and
 * the byte ranges they cover in the source. The tests first fix values and ranges on intact input
 * and inline images, then feed stray delimiters, open arrays and extreme nesting, around which
 * reading has to go on. The last two compare for_each_content_op and parse_content_ops_from with
 * the list from parse_content_ops, so they rest on the earlier tests having shown that list to be
 * right.
 */
#include "velkora-pdf/content.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

PdfObject integer(std::int64_t v) { return PdfObject::make_integer(v); }

// The text a range covers.
std::string_view covered(std::string_view content, ByteRange range) {
    // The end is exclusive, so the length is end minus start. The result is a view into `content`,
    // which has to outlive it; a start past the end of `content` would make substr throw.
    return content.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start));
}

std::vector<std::string> operators_of(std::string_view content) {
    std::vector<std::string> names;
    // The parsed list is a temporary that lives until the loop ends, so the names are copied out
    // of it.
    for (const ContentOp& op : parse_content_ops(content)) names.push_back(op.operator_name);
    return names;
}

TEST(ContentOps, OperandsAndOperatorRanges) {
    const std::string_view content = "q 1 0 0 1 72 720 cm\nBT\n/F1 12 Tf (Hi) Tj ET Q";
    const auto ops = parse_content_ops(content);
    // ASSERT rather than EXPECT: the indexing below would run past the end of a shorter list. The
    // seven are q, cm, BT, Tf, Tj, ET and Q, with q at index 0.
    ASSERT_EQ(ops.size(), 7u);

    const ContentOp& cm = ops[1];
    EXPECT_EQ(cm.operator_name, "cm");
    ASSERT_EQ(cm.operands.size(), 6u);
    // An operation's range runs from its first operand to the end of its operator, leaving out the
    // blanks around it.
    EXPECT_EQ(covered(content, cm.range), "1 0 0 1 72 720 cm");
    EXPECT_EQ(cm.operands[5].value, integer(720));
    EXPECT_EQ(covered(content, cm.operands[5].range), "720");

    EXPECT_EQ(covered(content, ops[2].range), "BT");  // no operands: starts at the operator
    EXPECT_TRUE(ops[2].operands.empty());
    EXPECT_EQ(covered(content, ops[3].range), "/F1 12 Tf");
    EXPECT_EQ(ops[3].operands[0].value, PdfObject::make_name("F1"));
    EXPECT_EQ(covered(content, ops[4].operands[0].range), "(Hi)");
    EXPECT_EQ(ops[4].operands[0].value, PdfObject::make_string("Hi"));
}

TEST(ContentOps, ArrayElementsHaveExactRanges) {
    const std::string_view content = "[(A) 120 (B)] TJ [ <4142> -0.5 [1 2] <</K 1>> /N true ]TJ";
    const auto ops = parse_content_ops(content);
    ASSERT_EQ(ops.size(), 2u);
    // Turns the element ranges back into source text, so a range that is off by one byte shows up
    // as a readable difference.
    const auto ranges_text = [&](const ContentOperand& operand) {
        std::vector<std::string_view> texts;
        for (ByteRange r : operand.element_ranges) texts.push_back(covered(content, r));
        return texts;
    };
    ASSERT_EQ(ops[0].operands.size(), 1u);
    EXPECT_EQ(ranges_text(ops[0].operands[0]), (std::vector<std::string_view>{"(A)", "120", "(B)"}));
    EXPECT_EQ(covered(content, ops[0].operands[0].range), "[(A) 120 (B)]");

    ASSERT_EQ(ops[1].operands.size(), 1u);
    // Ranges are given for the outermost array only: [1 2] and <</K 1>> each count as one element,
    // whatever they hold.
    EXPECT_EQ(ranges_text(ops[1].operands[0]),
              (std::vector<std::string_view>{"<4142>", "-0.5", "[1 2]", "<</K 1>>", "/N", "true"}));
    EXPECT_EQ(covered(content, ops[1].operands[0].range), "[ <4142> -0.5 [1 2] <</K 1>> /N true ]");
    const PdfArray& items = *ops[1].operands[0].value.array();
    // Values are decoded while ranges keep the source spelling: the hex string <4142> holds the
    // bytes 0x41 0x42, which are "AB".
    EXPECT_EQ(items[0], PdfObject::make_string("AB"));
    EXPECT_EQ(items[2], PdfObject::make_array({integer(1), integer(2)}));
    EXPECT_EQ(items[5], PdfObject::make_boolean(true));
}

TEST(ContentOps, DictionaryOperandsTakeOnlyPlainValues) {
    const auto ops = parse_content_ops("/Span << /MCID 3 /Flag true /A [1] /D <</X 1>> >> BDC EMC");
    ASSERT_EQ(ops.size(), 2u);
    ASSERT_EQ(ops[0].operands.size(), 2u);
    const PdfDictionary* dict = ops[0].operands[1].value.dictionary();
    ASSERT_NE(dict, nullptr);
    PdfDictionary inner;
    inner.insert("X", integer(1));
    PdfDictionary expected;
    expected.insert("MCID", integer(3));
    // The key stays but its value is a default PdfObject: `true` is not taken as a boolean here,
    // though it is as an array element in the test above.
    expected.insert("Flag", PdfObject{});
    expected.insert("A", PdfObject::make_array({integer(1)}));
    expected.insert("D", PdfObject::make_dictionary(inner));
    EXPECT_EQ(*dict, expected);
}

TEST(ContentOps, InlineImagesEndAtEiBetweenWhitespace) {
    // Only the last EI ends the image. The first has x before it and byte 2 after it, the second
    // has a blank before it but x after it, and the third stands between a blank and a newline.
    const std::string content = "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01xEI\x02 EIx EI\nQ";
    const auto ops = parse_content_ops(content);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].operator_name, "BI");
    // The image's own entries, such as /W 2, are not given as operands; they are covered only by
    // the range of the whole image.
    EXPECT_TRUE(ops[1].operands.empty());
    EXPECT_EQ(covered(content, ops[1].range), "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01xEI\x02 EIx EI");
    EXPECT_EQ(ops[2].operator_name, "Q");

    // Without an EI the image runs to the end; operands before BI are dropped.
    const std::string open = "5 BI /W 1 ID \x01\x02";
    const auto unterminated = parse_content_ops(open);
    ASSERT_EQ(unterminated.size(), 1u);
    EXPECT_EQ(covered(open, unterminated[0].range), "BI /W 1 ID \x01\x02");

    // The single blank after ID also serves as the whitespace before EI, so an image without data
    // is still closed.
    EXPECT_EQ(operators_of("BI /W 1 ID EI"), (std::vector<std::string>{"BI"}));
    // Here the Q shows that EI was found: an unterminated image would have run to the end and
    // swallowed it.
    EXPECT_EQ(operators_of("BI ID\nEI Q"), (std::vector<std::string>{"BI", "Q"}));
}

TEST(ContentOps, DamagedStreamsAreReadAroundTheDamage) {
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"1 w ) 2 w", {"w", "w"}},        {"0 g 1 0 0 RG 5", {"g", "RG"}},  // trailing operands are dropped
        {"] >> { } BT ET", {"BT", "ET"}}, {"(open", {}},
        {"% only a comment", {}},         {"1 0 R", {"R"}},  // R is an operator here
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(operators_of(content), expected) << content;

    const auto ops = parse_content_ops("1 w ) 2 w");
    ASSERT_EQ(ops.size(), 2u);
    // The first w used up the 1 and the stray bracket left nothing behind, so the second w has
    // just the 2.
    EXPECT_EQ(ops[1].operands.size(), 1u);
}

TEST(ContentOps, AnOperatorEndsAnOpenArray) {
    const std::string_view content = "[1 2 Tj";
    const auto ops = parse_content_ops(content);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].operator_name, "Tj");
    ASSERT_EQ(ops[0].operands.size(), 1u);
    EXPECT_EQ(ops[0].operands[0].value, PdfObject::make_array({integer(1), integer(2)}));
    // From the bracket at byte 0 to just past the j at byte 6, although the array was never
    // closed.
    EXPECT_EQ(ops[0].range, (ByteRange{0, 7}));
}

TEST(ContentOps, DeepNestingIsSkippedWithoutFailing) {
    // 256 levels are kept; the level beyond is skipped whole and reading goes on after it.
    std::string content;
    // One level more than is kept, so that the innermost array, the one holding the 1, is the one
    // skipped.
    for (int i = 0; i < 257; ++i) content += "[";
    content += "1";
    for (int i = 0; i < 257; ++i) content += "]";
    content += " TJ 0 g";
    const auto ops = parse_content_ops(content);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].operator_name, "TJ");
    const PdfObject* level = &ops[0].operands[0].value;
    int depth = 0;
    // Each step enters the first element, so the outermost array is depth 0 and the 256th is
    // reached after 255 steps.
    while (level->array() && !level->array()->empty()) {
        level = &level->array()->front();
        ++depth;
    }
    EXPECT_EQ(depth, 255);  // the 256th array is empty: its content was too deep
    EXPECT_EQ(ops[1].operator_name, "g");

    // A million open brackets neither fail nor exhaust the stack.
    const std::string hostile(1'000'000, '[');
    // Only the upper bound is fixed: the test passes whether the Q is read or lost among the
    // brackets.
    EXPECT_TRUE(parse_content_ops(hostile + " Q").size() <= 1);
    // The same strain with dictionary openings, two characters each. No operator follows, so
    // nothing may be returned.
    EXPECT_TRUE(parse_content_ops(std::string(1'000'000, '<') + "/K 1").empty());
}

// Lent one at a time, the operations are those parse_content_ops keeps, damage, inline images
// and nested operands alike; a visitor that answers false stops the reading there.
TEST(ContentOps, LentOperationsAreTheKeptOnes) {
    const std::string content =
        "q 1 0 0 1 5 5 cm BT /F1 10 Tf [(a) -250 (b)] TJ ) (c) Tj ET BI /W 1 ID x EI [1 2 Tj "
        "<</K [1 /N]>> BDC EMC 0 g 1";
    const std::vector<ContentOp> kept = parse_content_ops(content);
    // Twelve with both Tj after TJ counted: the second closes the open [1 2. The image counts
    // once, and the 1 at the end has no operator and is dropped.
    ASSERT_EQ(kept.size(), 12U);
    std::vector<ContentOp> lent;
    for_each_content_op(content, [&](ContentOp& op) {
        // A copy, since the operation is only lent for the length of the call.
        lent.push_back(op);
        return true;
    });
    ASSERT_EQ(lent.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(lent[i].operator_name, kept[i].operator_name) << i;
        EXPECT_EQ(lent[i].range, kept[i].range) << i;
        ASSERT_EQ(lent[i].operands.size(), kept[i].operands.size()) << i;
        for (std::size_t k = 0; k < kept[i].operands.size(); ++k) {
            EXPECT_EQ(lent[i].operands[k].value, kept[i].operands[k].value) << i;
            EXPECT_EQ(lent[i].operands[k].range, kept[i].operands[k].range) << i;
            EXPECT_EQ(lent[i].operands[k].element_ranges, kept[i].operands[k].element_ranges) << i;
        }
    }

    // A visitor may move an operation out; the next one is read afresh. Answering false ends it.
    std::vector<std::string> names;
    for_each_content_op(content, [&](ContentOp& op) {
        names.push_back(std::move(op.operator_name));
        const auto taken = std::move(op.operands);
        // The name is read back from `names` because op.operator_name has been moved from. TJ is
        // still in the expected list, as the visitor sees it before answering false.
        return names.back() != "TJ";
    });
    EXPECT_EQ(names, (std::vector<std::string>{"q", "cm", "BT", "Tf", "TJ"}));
}

// Started at the end of any operation, the tokenizer gives the operations that follow it, ranges
// and all; it stops after the first one whose end is accepted.
TEST(ContentOps, StartedAtAnOperationsEndGivesTheRest) {
    const std::string content =
        "q 1 0 0 1 5 5 cm BT /F1 10 Tf [(a) -250 (b)] TJ % note\n(c) Tj ET BI /W 1 ID x EI Q <</K 1>> BDC EMC";
    const std::vector<ContentOp> all = parse_content_ops(content);
    ASSERT_EQ(all.size(), 11U);
    // The bound is inclusive: the last round starts at the end of EMC and has to give an empty
    // list.
    for (std::size_t first = 0; first <= all.size(); ++first) {
        const std::uint64_t start = first == 0 ? 0 : all[first - 1].range.end;
        // An end that is never accepted lets the reading run to the end of the content.
        const auto rest = parse_content_ops_from(content, start, [](std::uint64_t) { return false; });
        ASSERT_EQ(rest.size(), all.size() - first) << first;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            EXPECT_EQ(rest[i].operator_name, all[first + i].operator_name);
            // Ranges count from the beginning of `content`, not from `start`, so they can be
            // compared directly. Starting after TJ, the reader also has to pass over the comment
            // before (c).
            EXPECT_EQ(rest[i].range, all[first + i].range);
            ASSERT_EQ(rest[i].operands.size(), all[first + i].operands.size());
            for (std::size_t k = 0; k < rest[i].operands.size(); ++k) {
                EXPECT_EQ(rest[i].operands[k].value, all[first + i].operands[k].value);
                EXPECT_EQ(rest[i].operands[k].element_ranges, all[first + i].operands[k].element_ranges);
            }
        }
    }
    const std::uint64_t stop_at = all[4].range.end;  // after TJ
    // The ends of q, cm, BT and Tf all lie before `stop_at`; TJ's is the first to reach it, which
    // makes five operations.
    const auto until = parse_content_ops_from(content, 0, [&](std::uint64_t end) { return end >= stop_at; });
    ASSERT_EQ(until.size(), 5U);
    EXPECT_EQ(until.back().operator_name, "TJ");
}

}  // namespace
}  // namespace velkora::pdf
