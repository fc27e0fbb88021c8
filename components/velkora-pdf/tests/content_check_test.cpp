// The check of a rewritten content stream against the stream it replaces, and the joining of
// content bytes written apart.

#include "velkora-pdf/content_check.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/writer.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

TEST(ContentCheck, ANewStreamMustReadAsWellAsTheOldOne) {
    struct Case {
        const char* what;
        std::string_view before, after;
        bool passes;
    };
    const Case cases[] = {
        {"an operand changed", "q 1 0 0 1 5 5 cm Q", "q 2 0 0 2 5 5 cm Q", true},
        {"an operator run into its neighbour", "BT /F4 9 Tf [(a)] TJ ET", "BT /F4 9 Tf77.6873 Tz [(a)] TJ ET", false},
        {"an operator without its operands", "BT /F1 9 Tf (a) Tj ET", "BT /F1 9 Tf Tj ET", false},
        {"too many operands", "0 0 m 5 5 l S", "0 0 m 5 5 5 l S", false},
        {"a q left open", "q 0 g Q", "q 0 g", false},
        {"a Q too many", "q Q", "q Q Q", false},
        {"a Q of another stream kept", "0 g Q", "1 g Q", true},
        {"a text object opened inside another", "BT ET BT ET", "BT BT ET ET", false},
        {"a string left open", "BT (a) Tj ET", "BT (a Tj ET", false},
        {"a fault the old stream had too", "q 1 foo Q", "q 2 foo Q", true},
        {"a fault traded for another", "1 foo", "1 bar 0 0 m", true},
        {"an unknown operator between BX and EX", "BX EX", "BX 1 2 sh2 EX", true},
        {"an unknown operator after EX", "BX EX", "BX EX 1 sh2", false},
        {"colour operands of a DeviceN space and a pattern", "0 sc", "0.1 0.2 0.3 0.4 0.5 /P1 scn", true},
    };
    for (const Case& c : cases) {
        auto checked = check_rewritten_content(c.before, c.after);
        EXPECT_EQ(checked.has_value(), c.passes) << c.what;
        if (!checked) {
            EXPECT_EQ(checked.error(), PdfError::unreadable_rewrite()) << c.what;
        }
    }
}

TEST(ContentCheck, AStreamAddedToAPageClosesWhatItOpens) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"q 0 0 1 rg 0 0 5 5 re f Q\nBT /F1 9 Tf (a) Tj ET\n", true},
        {"q 0 g", false},
        {"Q q", false},
        {"BT BT ET ET", false},
        {"BT ET ET BT", false},
        {"q 1 foo Q", false},
    };
    for (const auto& [content, passes] : cases) EXPECT_EQ(check_new_content(content).has_value(), passes) << content;
}

TEST(ContentCheck, AShapeFromAPageScanIsTheShapeOfTheStreamAlone) {
    // Stream 2 begins inside the operands of a Tf, holds a Q whose q is in stream 1 and ends in a
    // string left open.
    const std::string first = "q BT /F1", second = "9 Tf (a) Tj ET Q 0 g (b";
    const JoinedContent joined = concat_content_streams({{ObjectId{1, 0}, first}, {ObjectId{2, 0}, second}});
    const std::vector<ContentOp> ops = parse_content_ops(joined.bytes);
    for (std::size_t i = 0; i < 2; ++i) {
        const ContentSegment& segment = joined.segments[i];
        const ContentShape alone = content_shape(std::string_view(i == 0 ? first : second));
        const ContentShape scanned = content_shape(ops, segment);
        EXPECT_EQ(scanned.saves, alone.saves) << i;
        EXPECT_EQ(scanned.texts, alone.texts) << i;
    }
    // The open string is a lexical fault the operations do not show, so the quick shape passes
    // fewer faults than the stream has; the check then reads the old bytes and lets it through.
    const ContentShape known = content_shape(ops, joined.segments[1]);
    EXPECT_LT(known.faults, content_shape(second).faults);
    EXPECT_TRUE(check_rewritten_content(second, "9 Tf (c) Tj ET Q 0 g (b", &known));
}

TEST(ContentJoin, ABlankGoesOnlyBetweenTwoRegularBytes) {
    struct Case {
        std::string_view out, piece, joined;
    };
    const Case cases[] = {
        {"/F4 9 Tf", "77.6873 Tz", "/F4 9 Tf 77.6873 Tz"},
        {"/F4 9 Tf", "[<01>] TJ", "/F4 9 Tf[<01>] TJ"},
        {"/F4 9 Tf\n", "T* [<01>] TJ", "/F4 9 Tf\nT* [<01>] TJ"},
        {"[<01>] TJ", "ET", "[<01>] TJ ET"},
        {"(a) Tj", "/F1 9 Tf", "(a) Tj/F1 9 Tf"},
        {"", "q", "q"},
        {"Q", "", "Q"},
    };
    for (const Case& c : cases) {
        std::string out(c.out);
        append_content(out, c.piece);
        EXPECT_EQ(out, c.joined);
    }
}

}  // namespace
}  // namespace velkora::pdf
