// Byte-range edits of content streams: where an operation is found, and how the edits of one
// stream are applied together.

#include "velkora-pdf/content_edits.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"

#include "text/pdf_builder.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// Reads the object as the document holds it now, so after an edit this gives the new content with
// its filters undone. A failure is recorded and gives an empty string.
std::string decoded_stream(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    EXPECT_TRUE(object && object->stream());
    if (!object || !object->stream()) return {};
    auto decoded = decode_stream(doc, object->stream()->dict, object->stream()->data);
    EXPECT_TRUE(decoded);
    return decoded ? decoded->data : std::string();
}

// One page whose content is streams 4 and 5 and which paints form 6.
std::unique_ptr<PdfDocument> two_streams_and_a_form(std::string_view first, std::string_view second) {
    // The reader has to join streams 4 and 5 into one content, while form 6 has operations of its
    // own: m, l and S, with indexes 0 to 2.
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents[4 0 R 5 0 R]"
                   "/Resources<</XObject<</Fm 6 0 R>>>>>>");
    builder.stream(4, "", first);
    builder.stream(5, "", second);
    builder.stream(6, "/Type/XObject/Subtype/Form/BBox[0 0 10 10]", "0 0 m 5 5 l S");
    return builder.load();
}

TEST(ContentEdits, OperationsThatCannotBeLocatedFail) {
    // The TJ operation opens in stream 4 and closes in stream 5, so no single stream holds its
    // bytes.
    auto doc = two_streams_and_a_form("q 1 0 0 1 0 0 cm /Fm Do [(AB", "CD)] TJ Q");
    auto scan = extract_page_text(*doc, 0);
    ASSERT_OK(scan);
    // Five operations and not eight: those of the form are counted under the form, not in the
    // page's list.
    ASSERT_EQ(scan->ops.size(), 5u);  // q cm Do TJ Q
    struct Case {
        // An empty owner means the page's own content; an object id means the form with that id.
        ContentOwner owner;
        std::uint64_t op;
        std::string_view text;
    };
    // In order: a form that was never painted, an index one past the page's last (4), one past the
    // form's last (2), and the TJ split between the streams.
    const Case cases[] = {
        {ObjectId{9, 0}, 0, kEditFormNotParsed},
        {std::nullopt, 5, kEditOperatorNotFound},
        {ObjectId{6, 0}, 3, kEditOperatorNotFound},
        {std::nullopt, 3, kEditAcrossStreams},
    };
    for (const Case& c : cases) {
        ContentEditSet edits;
        auto located = locate_content_operator(*scan, c.owner, c.op, "x", edits);
        ASSERT_FALSE(located) << c.text;
        EXPECT_EQ(located.error(), PdfError::edit_failed(std::string(c.text)));
        // A failed lookup must add nothing, so that a caller cannot go on to apply half of an
        // edit.
        EXPECT_TRUE(edits.empty());
    }
}

TEST(ContentEdits, EditsLandWhereTheyWereLocatedInPageAndFormStreams) {
    // Indexes run on across the two streams: q and cm are 0 and 1 in stream 4, then Do, m, l, S
    // and Q are 2 to 6 in stream 5.
    auto doc = two_streams_and_a_form("q 1 0 0 1 0 0 cm", "/Fm Do 10 10 m 20 20 l S Q");
    auto scan = extract_page_text(*doc, 0);
    ASSERT_OK(scan);
    ContentEditSet edits;
    // The cm in stream 4, the path ops of stream 5 (indexes 3 and 4), and the form's l.
    ASSERT_OK(locate_content_operator(*scan, std::nullopt, 1, "2 0 0 2 0 0 cm", edits));
    // Operation 4 is added before operation 3 on purpose: the order of the calls must not matter
    // to the result.
    ASSERT_OK(locate_content_operator(*scan, std::nullopt, 4, "30 30 l", edits));
    ASSERT_OK(locate_content_operator(*scan, std::nullopt, 3, "", edits));
    ASSERT_OK(locate_content_operator(*scan, ObjectId{6, 0}, 1, "9 9 l", edits));
    // Edits are grouped by the stream they fall in: streams 4 and 5 and form 6 make three groups,
    // and the two edits of stream 5 share one.
    EXPECT_EQ(edits.groups.size(), 3u);
    ASSERT_OK(apply_content_edits(*doc, std::move(edits)));
    EXPECT_EQ(decoded_stream(*doc, 4), "q 2 0 0 2 0 0 cm");
    // An empty text removes the operation with its operands. The two spaces after Do are the ones
    // that stood before and after 10 10 m.
    EXPECT_EQ(decoded_stream(*doc, 5), "/Fm Do  30 30 l S Q");
    EXPECT_EQ(decoded_stream(*doc, 6), "0 0 m 9 9 l S");
    auto stored = load_object(*doc, 4, 0);
    ASSERT_OK(stored);
    // The builder's stream had no filter; an edited stream is stored compressed.
    EXPECT_TRUE(stored->stream()->dict.find("Filter")->is_name("FlateDecode"));
}

// A page whose only content is stream 4 with the dictionary and data given.
std::unique_ptr<PdfDocument> one_stream(std::string_view dict, std::string_view data) {
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>>");
    builder.stream(4, dict, data);
    return builder.load();
}

// Builds an edit set straight from byte ranges, without a scan. A range takes in its first offset
// and stops before its second, and the group's key is the object number.
ContentEditSet edits_of(std::uint32_t number, std::vector<ContentEdit> edits) {
    ContentEditSet set;
    set.groups[number] = ContentEditGroup{ObjectId{number, 0}, std::move(edits)};
    return set;
}

// Offsets refer to the stream before any edit. The replacement at 18 is two bytes longer than its
// range, and the edit of 6 to 11 is given twice with the same text: such a repeat counts as one
// edit and is no overlap.
TEST(ContentEdits, EditsOfOneStreamRunFromTheEndBackwards) {
    auto doc = one_stream("", "1 1 m 2 2 l 3 3 l 4 4 l S");
    // Added front first; the later one must be applied first for both to land.
    ASSERT_OK(apply_content_edits(*doc, edits_of(4, {{6, 11, "5 5 l"}, {18, 23, "66 66 l"}, {6, 11, "5 5 l"}})));
    EXPECT_EQ(decoded_stream(*doc, 4), "1 1 m 5 5 l 3 3 l 66 66 l S");
}

TEST(ContentEdits, ReplacementsStayApartFromTheBytesAroundThem) {
    // Writers that put no white space after an operator: the replacement of the quote operation
    // begins with an operator of its own.
    auto doc = one_stream("", "BT/F1 12 Tf(ab)' ET");
    // Bytes 11 to 15 are (ab)' and follow Tf directly. A space is put in before T*, or the two
    // would read as one token TfT*; none is added after TJ, where the old space still stands.
    ASSERT_OK(apply_content_edits(*doc, edits_of(4, {{11, 16, "T* [<6162>] TJ"}})));
    EXPECT_EQ(decoded_stream(*doc, 4), "BT/F1 12 Tf T* [<6162>] TJ ET");
}

TEST(ContentEdits, AStreamTheEditsWouldBreakIsNotStored) {
    auto doc = one_stream("", "BT/F1 12 Tf(ab)' ET");
    // The three texts leave a second ET, a Q with no q before it, and a number in front of ET,
    // which takes no operands.
    for (const std::string_view broken : {"(ab) Tj ET", "(ab) Tj Q", "77"}) {
        auto applied = apply_content_edits(*doc, edits_of(4, {{11, 16, std::string(broken)}}));
        ASSERT_FALSE(applied) << broken;
        EXPECT_EQ(applied.error(), PdfError::unreadable_rewrite()) << broken;
        // The old bytes are still there, which also lets the next round use the same document.
        EXPECT_EQ(decoded_stream(*doc, 4), "BT/F1 12 Tf(ab)' ET") << broken;
    }
}

// The row bytes need an explicit length of 20 because they contain zero bytes. The first zero is a
// literal of its own: written together with the 0 that follows, it would be read as a single octal
// escape.
TEST(ContentEdits, AStreamWithPredictorsComesBackPlainFlate) {
    // Rows of four bytes, each behind the PNG filter byte 0.
    const std::string rows = std::string(
        "\0"
        "0 0 \0"
        "m 11\0"
        " 1 l\0"
        " S  ",
        20);
    auto doc = one_stream("/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>", zlib_compress(rows));
    // Offsets count in the decoded content, without the filter bytes: there 0 0 m takes 0 to 4,
    // and 6 to 8 is the number 11.
    ASSERT_OK(apply_content_edits(*doc, edits_of(4, {{6, 8, "22"}})));
    auto stored = load_object(*doc, 4, 0);
    ASSERT_OK(stored);
    // The new data has no predictor rows, so the old parameters must go; a reader would otherwise
    // undo a prediction that was never made.
    EXPECT_EQ(stored->stream()->dict.find("DecodeParms"), nullptr);
    EXPECT_EQ(decoded_stream(*doc, 4), "0 0 m 22 1 l S  ");
}

// One bad edit fails the whole set, even beside a good one: 2 to 4 fits the ten bytes, 8 to 11
// does not. Ranges 2 to 6 and 5 to 8 share byte 5. Equal ranges are refused here because their
// texts differ.
TEST(ContentEdits, EditsThatCannotBeAppliedFailInsteadOfBeingSkipped) {
    // Eight bytes are cut off below. A zlib stream ends in a checksum of four, so compressed data
    // is lost too, and the decoder's own error must come through.
    const std::string whole = zlib_compress("0123456789012345678901234567890123456789");
    struct Case {
        const char* name;
        std::string dict, data;
        std::vector<ContentEdit> edits;
        PdfError error;
    };
    const Case cases[] = {
        {"past the end",
         "",
         "0123456789",
         {{2, 4, "x"}, {8, 11, "y"}},
         PdfError::edit_failed(std::string(kEditBeyondStream))},
        {"overlapping",
         "",
         "0123456789",
         {{2, 6, "x"}, {5, 8, "y"}},
         PdfError::edit_failed(std::string(kEditsOverlap))},
        {"one range, two texts",
         "",
         "0123456789",
         {{2, 6, "x"}, {2, 6, "y"}},
         PdfError::edit_failed(std::string(kEditsOverlap))},
        {"cut-off Flate data",
         "/Filter/FlateDecode",
         whole.substr(0, whole.size() - 8),
         {{0, 1, "x"}},
         PdfError::stream_decode("FlateDecode: сжатые данные оборваны")},
    };
    for (const Case& c : cases) {
        auto doc = one_stream(c.dict, c.data);
        auto applied = apply_content_edits(*doc, edits_of(4, c.edits));
        ASSERT_FALSE(applied) << c.name;
        EXPECT_EQ(applied.error(), c.error) << c.name << ": " << pdf_error_to_string(applied.error());
    }
    auto doc = one_stream("", "0123456789");
    auto applied = apply_content_edits(*doc, edits_of(3, {{0, 1, "x"}}));  // the page, not a stream
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), PdfError::edit_failed(std::string(kEditTargetNotStream)));
}

}  // namespace
