/*
 * These tests build small PDF documents in memory, read their pages into words and check the text,
 * boxes, visibility and editability of each word. Most of them pass a content string through
 * words_builder to get a page with known fonts, and read it with extract_page_text, often by way
 * of scan_of. The later ones go through the calls that share results within a document: they read
 * a page, change an object, and check which fonts, scans and word lists are still the same ones.
 * Some also read one document from several threads, or compare the separate reading of word boxes
 * with the full reading.
 */
#include "velkora-pdf/page_words.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/writer.hpp"

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

// F1: a simple font 500 units wide for every code from 32 (so a glyph at size 10 is 5 wide),
// with a space; F2: the same font again under another name; F3: a font without any text.
constexpr std::string_view kResources = "<</Font<</F1 10 0 R/F2 10 0 R/F3 11 0 R>>/XObject<</Im 20 0 R/Fm 30 0 R>>>>";

// The resources name form 30, but it is not defined here. A test that needs the form's text adds
// the stream itself.
PdfBuilder words_builder(std::string_view content) {
    PdfBuilder builder = testing::one_page(content, kResources);
    std::string widths;
    for (int code = 32; code < 256; ++code) widths += " 500";
    builder.object(10, "<</Type/Font/Subtype/Type1/BaseFont/Five/FirstChar 32/Widths[" + widths + "]>>");
    // F3 has the same widths as F1, so its glyphs still get boxes. Its encoding names no glyph and
    // its font stream is not a font program, so neither yields text.
    builder.object(11, "<</Type/Font/Subtype/Type1/BaseFont/Mute/FirstChar 32/Widths[" + widths +
                           "]/Encoding<</BaseEncoding/Other/Differences[0]>>"
                           "/FontDescriptor<</Flags 4/FontFile2 12 0 R>>>>");
    builder.stream(12, "", "not a font");
    builder.stream(20, "/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray", "x");
    return builder;
}

struct Scan {
    std::unique_ptr<PdfDocument> document;
    // The result starts as an error, so a document that fails to load looks like a failed scan and
    // not like a page without words.
    std::expected<PageTextScan, PdfError> scan = std::unexpected(PdfError::corrupt(""));
};

Scan scan_of(const PdfBuilder& builder) {
    Scan result;
    result.document = builder.load();
    if (result.document) result.scan = extract_page_text(*result.document, 0);
    return result;
}

std::vector<std::string> texts(const PageTextScan& scan) {
    std::vector<std::string> out;
    for (const auto& word : scan.words) out.push_back(word.text);
    return out;
}

std::vector<std::string> words_of(std::string_view content) {
    const Scan s = scan_of(words_builder(content));
    // The message is built only when the check fails, which is why error() can be called there: on
    // a scan that succeeded it would be undefined. The caller then gets an empty list and goes on.
    EXPECT_TRUE(s.scan.has_value()) << pdf_error_to_string(s.scan.error());
    return s.scan ? texts(*s.scan) : std::vector<std::string>{};
}

using Words = std::vector<std::string>;

TEST(ExtractPageText, PagesWithoutContent) {
    // The cases are no /Contents at all, an empty array, and the plain integer 5, which is not a
    // reference. Each has to read as an empty page and not as an error.
    for (const std::string_view contents : {"", "/Contents[]", "/Contents 5"}) {
        PdfBuilder builder;
        builder.pages({3}).object(3, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]{}>>", contents));
        const Scan s = scan_of(builder);
        ASSERT_TRUE(s.scan) << contents;
        EXPECT_TRUE(s.scan->ops.empty());
        EXPECT_TRUE(s.scan->content.bytes.empty());
        EXPECT_TRUE(s.scan->content.segments.empty());
        EXPECT_TRUE(s.scan->words.empty());
    }
    PdfBuilder builder;
    builder.pages({3}).object(3, "<</Type/Page/Parent 2 0 R>>");
    auto document = builder.load();
    // Page indexes start at 0, so on a document of one page index 1 is the first that does not
    // exist.
    EXPECT_EQ(extract_page_text(*document, 1).error().kind(), PdfErrorKind::NoSuchPage);
}

TEST(ConcatContentStreams, JoinsWithOneLineFeed) {
    const JoinedContent two = concat_content_streams({{ObjectId{4, 0}, "BT"}, {ObjectId{5, 0}, "(A) Tj ET"}});
    EXPECT_EQ(two.bytes, "BT\n(A) Tj ET");
    // Ends are exclusive and the line feed belongs to no segment: BT takes 0 to 2, the line feed
    // is byte 2, and the nine bytes of the second stream take 3 to 12.
    EXPECT_EQ(two.segments, (std::vector<ContentSegment>{{ObjectId{4, 0}, 0, 2}, {ObjectId{5, 0}, 3, 12}}));
    // No line feed is put after an empty beginning, so the second stream starts at 0. The empty
    // stream still gets a segment, 0 to 0, and no stream is missing from the list.
    const JoinedContent leading = concat_content_streams({{ObjectId{4, 0}, ""}, {ObjectId{5, 0}, "q"}});
    EXPECT_EQ(leading.bytes, "q");
    EXPECT_EQ(leading.segments, (std::vector<ContentSegment>{{ObjectId{4, 0}, 0, 0}, {ObjectId{5, 0}, 0, 1}}));
}

TEST(ExtractPageText, ContentStreamsOfAPageAreJoined) {
    PdfBuilder builder = words_builder("");
    builder.object(3, "<</Type/Page/Parent 2 0 R/Contents[4 0 R 5 0 R]/Resources 6 0 R>>");
    // The text object opened here is closed only in stream 5, and the font set here is used there,
    // so the page reads correctly only if both streams are interpreted as one.
    builder.stream(4, "", "BT /F1 10 Tf (Hello) Tj");
    builder.stream(5, "", "( World) Tj ET");
    builder.object(6, std::string(kResources));
    const Scan s = scan_of(builder);
    ASSERT_TRUE(s.scan);
    EXPECT_EQ(s.scan->content.bytes, "BT /F1 10 Tf (Hello) Tj\n( World) Tj ET");
    EXPECT_EQ(s.scan->content.segments,
              (std::vector<ContentSegment>{{ObjectId{4, 0}, 0, 23}, {ObjectId{5, 0}, 24, 38}}));
    EXPECT_EQ(texts(*s.scan), (Words{"Hello", "World"}));
    // The operations are BT, Tf, Tj, Tj and ET, counted across both streams.
    EXPECT_EQ(s.scan->ops.size(), 5u);
}

TEST(PageWords, SpacesSeparateWordsAndStayInTheGlyphs) {
    const Scan s = scan_of(words_builder("BT /F1 10 Tf (Hello World) Tj ET"));
    ASSERT_TRUE(s.scan);
    ASSERT_EQ(s.scan->words.size(), 2u);
    EXPECT_EQ(s.scan->words[0].text, "Hello");
    EXPECT_EQ(s.scan->words[1].text, "World");
    EXPECT_EQ(s.scan->words[1].id, 1u);
    // All 11 glyphs are placed, the space included, though it belongs to neither word. That is
    // also why the W of the second word is at byte 6 of the string.
    EXPECT_EQ(s.scan->glyphs.size(), 11u);
    EXPECT_EQ(s.scan->words[1].glyphs.front().byte_offset, 6u);
    const PdfWord& hello = s.scan->words[0];
    // Five glyphs of 500 units at size 10 are 25 wide. The box reaches 2 below the baseline and 9
    // above it.
    EXPECT_EQ(hello.bbox, (Box{0, -2, 25, 9}));
    EXPECT_EQ(hello.font_name, "Five");
    EXPECT_EQ(hello.font_key, "F1");
    EXPECT_EQ(hello.font_resource_name, "F1");
    EXPECT_TRUE(hello.editable);
    EXPECT_FALSE(hello.font_has_program);
    // This is the TJ number that moves as far as the glyph advances: TJ numbers are subtracted in
    // thousandths of the size, so -500 at size 10 moves 5 forward, the width of one glyph.
    EXPECT_NEAR(s.scan->glyphs[0].tj_adjustment, -500, 1e-9);
}

TEST(PageWords, WordsAcrossOperations) {
    // The second Tj starts where the first ends, so the glyphs form one word. It is not editable,
    // as its bytes lie in two operations.
    const Scan split = scan_of(words_builder("BT /F1 10 Tf (Hel) Tj (lo) Tj ET"));
    ASSERT_TRUE(split.scan);
    ASSERT_EQ(split.scan->words.size(), 1u);
    EXPECT_EQ(split.scan->words[0].text, "Hello");
    EXPECT_EQ(split.scan->words[0].not_editable_reason, std::string(kWordSplitAcrossOperators));
    EXPECT_FALSE(split.scan->words[0].editable);

    // The number -20 opens a gap of 0.2 at size 10, too small to part the word, and a single TJ
    // holds all its glyphs, so it stays editable.
    const Scan array = scan_of(words_builder("BT /F1 10 Tf [(Hel) -20 (lo)] TJ ET"));
    ASSERT_TRUE(array.scan);
    ASSERT_EQ(array.scan->words.size(), 1u);
    EXPECT_TRUE(array.scan->words[0].editable);
    // Numbers count as elements of the array too: (Hel) is 0, -20 is 1 and (lo) is 2.
    EXPECT_EQ(array.scan->words[0].glyphs[3].tj_element, 2u);
}

TEST(PageWords, GroupingLimits) {
    struct Case {
        std::string_view name, content;
        Words expected;
    };
    // A is 5 wide at size 10 and Td counts from the start of the line, so 6.6 leaves a gap of 1.6
    // and 6.4 one of 1.4. At size 0.5 A is 0.25 wide, and 0.39 leaves 0.14, which still joins
    // although the same share of the size would be below 0.1: small text has a fixed limit. In the
    // overprinting case 0 0 Td goes back to where A began, 5 before its end; in the back to front
    // case B starts at 30, left of A at 50.
    const Case cases[] = {
        {"gap of 1.6 at size 10", "BT /F1 10 Tf (A) Tj 6.6 0 Td (B) Tj ET", {"A", "B"}},
        {"gap of 1.4 at size 10", "BT /F1 10 Tf (A) Tj 6.4 0 Td (B) Tj ET", {"AB"}},
        {"the limit is 0.15 at size 0.5", "BT /F1 0.5 Tf (A) Tj 0.39 0 Td (B) Tj ET", {"AB"}},
        {"past 0.15 at size 0.5", "BT /F1 0.5 Tf (A) Tj 0.41 0 Td (B) Tj ET", {"A", "B"}},
        {"sizes 10 and 10.005", "BT /F1 10 Tf (A) Tj /F1 10.005 Tf (B) Tj ET", {"AB"}},
        {"sizes 10 and 10.02", "BT /F1 10 Tf (A) Tj /F1 10.02 Tf (B) Tj ET", {"A", "B"}},
        {"5.1 off the baseline", "BT /F1 10 Tf (A) Tj 5 5.1 Td (B) Tj ET", {"A", "B"}},
        {"a rise of 4 under the whole word", "BT /F1 10 Tf 4 Ts (AB) Tj ET", {"AB"}},
        {"a rise of 4 between two glyphs is a gap of 4", "BT /F1 10 Tf (A) Tj 4 Ts (B) Tj ET", {"A", "B"}},
        {"another font key", "BT /F1 10 Tf (A) Tj /F2 10 Tf (B) Tj ET", {"A", "B"}},
        {"turned text groups along its baseline", "BT /F1 10 Tf 0 1 -1 0 100 100 Tm (AB CD) Tj ET", {"AB", "CD"}},
        {"a new line where the last glyph ends", "BT /F1 10 Tf (A) Tj 5 0 Td (B) Tj ET", {"AB"}},
        {"overprinting the last glyph", "BT /F1 10 Tf (A) Tj 0 0 Td (B) Tj ET", {"A", "B"}},
        {"text shown back to front is not reordered", "BT /F1 10 Tf 50 0 Td (A) Tj -20 0 Td (B) Tj ET", {"A", "B"}},
    };
    // The case name goes into the message, and a failed case does not stop the others.
    for (const auto& c : cases) EXPECT_EQ(words_of(c.content), c.expected) << c.name;
}

TEST(PageWords, InvisibleAndCoveredText) {
    const Scan s = scan_of(
        words_builder("BT /F1 10 Tf (AB) Tj 3 Tr (CD) Tj 0 Tr 0 100 Td (Under) Tj ET q 100 0 0 150 0 50 cm /Im Do Q "
                      "BT /F1 10 Tf 0 100 Td (Over) Tj ET"));
    ASSERT_TRUE(s.scan);
    // Words keep the order in which they are shown, which the indexes below rely on.
    ASSERT_EQ(texts(*s.scan), (Words{"AB", "CD", "Under", "Over"}));
    const auto& w = s.scan->words;
    EXPECT_FALSE(w[0].invisible || w[0].hidden);
    // Render mode 3 paints nothing, so the word counts as invisible and as hidden too.
    EXPECT_TRUE(w[1].invisible && w[1].hidden);
    EXPECT_FALSE(w[2].invisible);
    // Under is drawn at height 100 before the image, which then covers it. Over stands at the same
    // place but is drawn after the image, so the order of painting decides, not the position
    // alone.
    EXPECT_TRUE(w[2].hidden);
    EXPECT_FALSE(w[3].hidden);
    // The matrix maps the unit square of the image to x 0 to 100 and y 50 to 200. AB, with its
    // baseline at 0, lies below it and stays visible.
    EXPECT_EQ(s.scan->image_bounds, (std::vector<Box>{{0, 50, 100, 200}}));
    EXPECT_EQ(s.scan->images.size(), 1u);
}

TEST(PageWords, WordsOfDoubtfulFonts) {
    const Scan unknown = scan_of(words_builder("BT /F1 10 Tf (A) Tj /F3 10 Tf (BC) Tj ET"));
    ASSERT_TRUE(unknown.scan);
    ASSERT_EQ(unknown.scan->words.size(), 2u);
    // Two glyphs without text still make one word, with empty text and a box from 5, where A ends,
    // to 15. A word can thus have empty text and still take up room on the page.
    EXPECT_EQ(unknown.scan->words[1].text, "");
    EXPECT_EQ(unknown.scan->words[1].not_editable_reason, std::string(kWordTextUnknown));
    EXPECT_EQ(unknown.scan->words[1].bbox, (Box{5, -2, 15, 9}));
    // The flag says that the font carries a program, even though the stream here cannot be read as
    // one.
    EXPECT_TRUE(unknown.scan->words[1].font_has_program);

    // A font missing from the resources does not fail the page. The text is still read from the
    // bytes, the resource name serves as the font name with a Russian note that it is not in the
    // resources, and the word cannot be edited.
    const Scan missing = scan_of(words_builder("BT /F9 10 Tf (Gone) Tj ET"));
    ASSERT_TRUE(missing.scan);
    ASSERT_EQ(missing.scan->words.size(), 1u);
    EXPECT_EQ(missing.scan->words[0].text, "Gone");
    EXPECT_EQ(missing.scan->words[0].font_name, "F9 (нет в ресурсах)");
    EXPECT_EQ(missing.scan->words[0].not_editable_reason, std::string(kRefusalMissingResource));
}

TEST(PageWords, WordsInsideForms) {
    PdfBuilder builder = words_builder("q 1 0 0 1 0 100 cm /Fm Do Q");
    builder.stream(30, "/Subtype/Form/Resources<</Font<</F1 10 0 R>>>>", "BT /F1 10 Tf (Inside) Tj ET");
    const Scan s = scan_of(builder);
    ASSERT_TRUE(s.scan);
    ASSERT_EQ(s.scan->words.size(), 1u);
    const PdfWord& word = s.scan->words[0];
    EXPECT_EQ(word.owner, (ObjectId{30, 0}));
    // The key of a font used in a form starts with the form's object number and generation, so F1
    // of the form is not confused with F1 of the page.
    EXPECT_EQ(word.font_key, "30R0/F1");
    EXPECT_EQ(word.font_resource_name, "F1");
    // The index counts the form's own operations, BT, Tf and Tj, not those of the page. It has to
    // be looked up in the form named by the owner, as the next check does.
    EXPECT_EQ(word.glyphs[0].op_index, 2u);
    EXPECT_EQ(s.scan->forms.at(ObjectId{30, 0}).ops[2].operator_name, "Tj");
    // The matrix set before Do lifts the form by 100, and the box starts 2 below the baseline.
    EXPECT_EQ(word.bbox.y0, 98);
}

TEST(PageWords, FailuresFailThePage) {
    PdfBuilder builder = words_builder("/Fm Do");
    // The form's filter cannot be decoded here. The error reaches the caller with its kind; the
    // page is not returned without the form's words.
    builder.stream(30, "/Subtype/Form/Filter/RunLengthDecode", "x");
    auto document = builder.load();
    const auto words = page_words(*document, 0);
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error().kind(), PdfErrorKind::UnsupportedFilter);
}

// The boxes classification reads are the words' boxes and visibility, in order, and the same
// images; a page that cannot be read fails both ways alike.
TEST(PageWordBoxes, AgreeWithTheWords) {
    auto expect_same = [](const PdfDocument& document, std::uint64_t page, const std::string& what) {
        const auto scan = extract_page_text(document, page);
        const auto boxes = page_word_boxes(document, page);
        // This check comes first because the error and the value are read from both results below,
        // and each may be read only where it exists.
        ASSERT_EQ(scan.has_value(), boxes.has_value()) << what;
        if (!scan) {
            EXPECT_EQ(scan.error().kind(), boxes.error().kind()) << what;
            return;
        }
        // The sizes must be equal before the loop, which indexes both lists with one counter.
        ASSERT_EQ(scan->words.size(), boxes->words.size()) << what;
        for (std::size_t i = 0; i < boxes->words.size(); ++i) {
            EXPECT_EQ(scan->words[i].bbox, boxes->words[i].bbox) << what << " word " << i;
            EXPECT_EQ(scan->words[i].invisible, boxes->words[i].invisible) << what << " word " << i;
        }
        EXPECT_EQ(scan->image_bounds, boxes->image_bounds) << what;
    };
    // The contents cover invisible and covered text, a word of unknown text, gaps of 1 and 4
    // within one array followed by a string of a single space, and a form whose object
    // words_builder does not define.
    const std::string_view contents[] = {
        "BT /F1 10 Tf (AB) Tj 3 Tr (CD) Tj 0 Tr 0 100 Td (Under) Tj ET q 100 0 0 150 0 50 cm /Im Do Q "
        "BT /F1 10 Tf 0 100 Td (Over) Tj ET",
        "BT /F1 10 Tf (A) Tj /F3 10 Tf (BC) Tj ET",
        "BT /F1 10 Tf [(A) -100 (B) -400 (C)] TJ ( ) Tj (D E) Tj ET",
        "/Fm Do",
    };
    for (std::string_view content : contents) {
        const auto document = words_builder(content).load();
        ASSERT_TRUE(document);
        expect_same(*document, 0, std::string(content));
    }
    for (const char* fixture : {"libreoffice-cyrillic.pdf", "pdftex-t2a.pdf"}) {
        const std::string path = std::string(VELKORA_PDF_SOURCE_FIXTURE_DIR) + "/text/" + fixture;
        auto document = load_pdf_document(testing::read_file(path));
        ASSERT_TRUE(document) << fixture;
        for (std::uint64_t page = 0; page < (*document)->pages.size(); ++page) expect_same(**document, page, fixture);
    }
}

// A font shared by pages is loaded once per document; an edit of any object loads it again.
TEST(PageWords, FontsAreSharedUntilAnObjectChanges) {
    const std::string content = "BT /F1 10 Tf 20 700 Td (ab) Tj ET";
    auto document = words_builder(content).load();
    ASSERT_TRUE(document);
    const auto before = page_words(*document, 0);
    ASSERT_TRUE(before && before->size() == 1);
    // Two glyphs of 500 units at size 10 are 10 wide. After the font is replaced by one of 1000
    // units the same text must be 20 wide, which shows that the new widths were really read.
    EXPECT_DOUBLE_EQ(before->front().bbox.x1 - before->front().bbox.x0, 10.0);
    EXPECT_NE(find_shared_font(*document, ObjectId{10, 0}), nullptr);

    // The same font, 1000 units wide: read from another file and stored over object 10.
    PdfBuilder wider = words_builder(content);
    std::string widths;
    for (int code = 32; code < 256; ++code) widths += " 1000";
    wider.object(10, "<</Type/Font/Subtype/Type1/BaseFont/Ten/FirstChar 32/Widths[" + widths + "]>>");
    auto source = wider.load();
    auto font = load_object(*source, 10, 0);
    ASSERT_TRUE(font);
    set_object(*document, 10, 0, std::move(*font));
    // The shared font is gone as soon as the object is stored, before a page is read again.
    EXPECT_EQ(find_shared_font(*document, ObjectId{10, 0}), nullptr);
    const auto after = page_words(*document, 0);
    ASSERT_TRUE(after && after->size() == 1);
    EXPECT_DOUBLE_EQ(after->front().bbox.x1 - after->front().bbox.x0, 20.0);
}

// A font stays shared while objects it was not read from change; the page's interpretation is
// kept for the next reader until an object it read changes, and the page table's entry moves.
TEST(PageWords, WhatAPageReadStaysUntilAnObjectItReadChanges) {
    auto document = words_builder("BT /F1 10 Tf 20 700 Td (ab cd) Tj ET").load();
    ASSERT_TRUE(document);
    const auto first = shared_page_text(*document, 0);
    ASSERT_TRUE(first);
    const auto again = shared_page_text(*document, 0);
    ASSERT_TRUE(again);
    // Equal addresses mean that the second call got the kept interpretation, not an equal one made
    // anew.
    EXPECT_EQ(first->get(), again->get());

    // An object the page never reads: both stay.
    set_object(*document, 40, 0, PdfObject::make_integer(7));
    EXPECT_NE(find_shared_font(*document, ObjectId{10, 0}), nullptr);
    EXPECT_EQ(shared_page_text(*document, 0)->get(), first->get());

    // The content stream: the interpretation goes, the font stays, and the new words are read.
    set_stream_to_compress(*document, ObjectId{4, 0}, PdfDictionary{}, "BT /F1 10 Tf 20 700 Td (xyz) Tj ET");
    // The font was read from object 10, not from the content stream, so a change of object 4
    // leaves it shared.
    EXPECT_NE(find_shared_font(*document, ObjectId{10, 0}), nullptr);
    const auto changed = shared_page_text(*document, 0);
    ASSERT_TRUE(changed);
    // The pointer in first is still held, so its memory cannot have been reused and different
    // addresses do mean another interpretation.
    EXPECT_NE(changed->get(), first->get());
    EXPECT_EQ(texts(**changed), (Words{"xyz"}));

    // The page table's entry at the index: another MediaBox is another page.
    document->pages[0].media_box.x1 += 10;
    EXPECT_NE(shared_page_text(*document, 0)->get(), changed->get());
}

// A stream stored to be compressed reads back plain through load_decoded_stream and as
// flate_stream makes it through load_object and modified_objects, compressed once.
TEST(PageWords, AStreamWaitingForCompressionReadsAsCompressed) {
    auto document = words_builder("BT /F1 10 Tf 20 700 Td (ab) Tj ET").load();
    ASSERT_TRUE(document);
    // The length of 99 does not fit the 39 bytes of plain text. The dictionary that flate_stream
    // makes from the same input is the measure for the checks below, Own included.
    PdfDictionary dict;
    dict.insert("Length", PdfObject::make_integer(99));
    dict.insert("DecodeParms", PdfObject::make_integer(1));
    dict.insert("Own", PdfObject::make_name("Kept"));
    const std::string plain = "BT /F1 10 Tf 20 700 Td (new text) Tj ET";
    set_stream_to_compress(*document, ObjectId{4, 0}, dict, plain);

    const auto decoded = load_decoded_stream(*document, ObjectId{4, 0});
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ((*decoded)->content.data, plain);
    EXPECT_FALSE((*decoded)->content.truncated);

    const auto expected = flate_stream(dict, plain);
    ASSERT_TRUE(expected);
    const auto loaded = load_object(*document, 4, 0);
    ASSERT_TRUE(loaded && loaded->stream());
    EXPECT_EQ(*loaded->stream(), *expected);
    // The data comes back plain, but the dictionary is already that of the compressed stream, so
    // it does not describe the data beside it.
    EXPECT_EQ((*decoded)->dict, expected->dict);
    const std::vector<ModifiedObject> changed = modified_objects(*document);
    // Reading the stream in two ways before this must not add entries: one object was stored and
    // one is listed.
    ASSERT_EQ(changed.size(), 1U);
    ASSERT_TRUE(changed[0].object.stream());
    EXPECT_EQ(*changed[0].object.stream(), *expected);

    const auto words = page_words(*document, 0);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->size(), 2U);
}

// Telling an array from a stream: a referenced /Contents array reads as its elements, every
// stream as none, a stream waiting for compression included, each noted as read; pages whose
// /Contents refers to an array read through it.
TEST(PageWords, ArraysAreToldFromStreamsWaitingForCompression) {
    PdfBuilder builder = words_builder("BT /F1 10 Tf 20 700 Td (ab) Tj ET");
    builder.object(41, "[4 0 R 42 0 R]");
    builder.stream(42, "", "BT /F1 10 Tf 20 680 Td (cd) Tj ET");
    builder.object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 41 0 R/Resources " +
                          std::string(kResources) + ">>");
    auto document = builder.load();
    ASSERT_TRUE(document);
    // Object 42 is stored again here, so the cases below include a stream from the file, 4, as
    // well as one waiting for compression.
    set_stream_to_compress(*document, ObjectId{42, 0}, PdfDictionary{}, "BT /F1 10 Tf 20 680 Td (xyz) Tj ET");

    // The elements come back as references; the streams behind them are not loaded in their place.
    const PdfArray elements{PdfObject::make_reference(ObjectId{4, 0}), PdfObject::make_reference(ObjectId{42, 0})};
    const struct {
        std::uint32_t number;
        std::optional<PdfArray> array;
    } cases[] = {{41, elements}, {4, std::nullopt}, {42, std::nullopt}, {10, std::nullopt}, {77, std::nullopt}};
    // Object 10 is a dictionary and 77 does not exist. Both answer with no array, not with an
    // error.
    for (const auto& c : cases) {
        // A new recorder for each case notes only the objects read during that case. For 41 this
        // is 41 alone, without the streams it refers to, and the absent 77 is noted as read too.
        ObjectReads reads(*document);
        const auto loaded = load_array(*document, ObjectId{c.number, 0});
        ASSERT_TRUE(loaded) << c.number;
        EXPECT_EQ(*loaded, c.array) << c.number;
        EXPECT_EQ(reads.numbers(), (std::vector<std::uint32_t>{c.number})) << c.number;
    }

    const auto words = page_words(*document, 0);
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2U);
    EXPECT_EQ((*words)[0].text, "ab");
    // The text is that of the stored stream, not the cd from the file, so the page reaches the
    // changed stream through the referenced array.
    EXPECT_EQ((*words)[1].text, "xyz");
}

// Several threads reading one document at once, with glyphs measured through the embedded
// program (no /Widths), so that they share the font face cache.
TEST(PageWords, OneDocumentFromSeveralThreads) {
    PdfBuilder builder = testing::one_page("", "<</Font<</T 10 0 R>>>>");
    builder.object(10, "<</Type/Font/Subtype/TrueType/BaseFont/Tiny/FontDescriptor<</Flags 32/FontFile2 11 0 R>>>>");
    builder.stream(11, "", testing::read_file(testing::fixture_path("text/unicode-cmap.ttf")));
    // Spaces inside a hex string are ignored, so each line shows the bytes 01 02, then the space
    // 20, then 01 02 02 01 02. That makes two words a line and 100 for the 50 lines.
    std::string content = "BT /T 10 Tf ";
    for (int line = 0; line < 50; ++line)
        content += fmt::format("1 0 0 1 20 {} Tm <0102 20 01020201 02> Tj ", 700 - 12 * line);
    builder.stream(4, "", content + "ET");
    auto document = builder.load();
    const auto expected = page_words(*document, 0);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 100u);
    EXPECT_EQ(expected->front().bbox.x1, 20 + 6 + 4);  // advances of the program, 600 and 400

    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after all threads have been joined.
    std::vector<int> differing(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const auto words = page_words(*document, 0);
                if (!words || words->size() != expected->size()) {
                    // A result of another size is counted as one difference and skipped, as the
                    // loop below indexes both lists with the same counter.
                    ++differing[t];
                    continue;
                }
                for (std::size_t i = 0; i < words->size(); ++i)
                    if ((*words)[i].bbox != (*expected)[i].bbox) ++differing[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(differing[t], 0) << t;
}

// Pages 3, 5 and 6 draw content stream 4 (more than kSharedContentMinBytes) with the same
// resources, page 7 draws it with F1 as the font without text.
std::unique_ptr<PdfDocument> shared_content_document() {
    PdfBuilder builder = words_builder("");
    // Page indexes follow this list: 0 is object 3, 1 is object 5, 2 is object 6 and 3 is object
    // 7. The tests below use the indexes.
    builder.pages({3, 5, 6, 7});
    for (const std::uint32_t page : {5u, 6u}) {
        builder.object(page, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                                         "/Resources {}>>",
                                         kResources));
    }
    builder.object(7,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                   "/Resources<</Font<</F1 11 0 R>>>>>>");
    // The spaces after ET add length but no operations, so the stream passes the size from which
    // content is shared while the page still has a single word.
    builder.stream(4, "", "BT /F1 10 Tf 72 700 Td (shared) Tj ET" + std::string(kSharedContentMinBytes, ' '));
    return builder.load();
}

Words word_texts(const std::expected<std::vector<PdfWord>, PdfError>& words) {
    // A failed reading is recorded and gives an empty list. That stays apart from a page with one
    // word of unknown text, which gives a list holding one empty string.
    EXPECT_TRUE(words.has_value()) << pdf_error_to_string(words.error());
    Words out;
    if (words)
        for (const PdfWord& word : *words) out.push_back(word.text);
    return out;
}

TEST(PageWords, PagesDrawingOneLargeStreamWithTheSameResourcesShareItsWords) {
    auto doc = shared_content_document();
    ASSERT_TRUE(doc);
    std::vector<std::thread> threads;
    std::vector<Words> found(8);
    for (int t = 0; t < 8; ++t) {
        // The remainder spreads the eight threads over pages 0 to 2, so several ask for the same
        // page and others for another page with the same stream. Each thread writes only its own
        // slot.
        threads.emplace_back([&, t] { found[t] = word_texts(page_words(*doc, t % 3)); });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(found[t], Words{"shared"}) << t;
    // The reading of boxes has to work for such a page too, after its words have been read by the
    // threads.
    auto boxes = page_word_boxes(*doc, 2);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_EQ(boxes->words.size(), 1u);
    // Other resources, other words: the font without text gives one word of unknown text.
    EXPECT_EQ(word_texts(page_words(*doc, 3)), Words{""});

    // A changed stream is read again.
    set_object(*doc, 4, 0, PdfObject::make_stream(PdfStream{{}, "BT /F1 10 Tf 72 700 Td (changed) Tj ET"}));
    EXPECT_EQ(word_texts(page_words(*doc, 1)), Words{"changed"});
    EXPECT_EQ(word_texts(page_words(*doc, 2)), Words{"changed"});
}

TEST(PageWords, PagesSharingTheirWordsShareOneListUntilTheStreamChanges) {
    auto doc = shared_content_document();
    ASSERT_TRUE(doc);
    const auto first = shared_page_words(*doc, 1);
    const auto second = shared_page_words(*doc, 2);
    ASSERT_TRUE(first && second);
    // Indexes 1 and 2 are different page objects, so the shared list is found by what the pages
    // draw and with which resources, not by the page.
    EXPECT_EQ(first->get(), second->get());

    set_object(*doc, 4, 0, PdfObject::make_stream(PdfStream{{}, "BT /F1 10 Tf 72 700 Td (changed) Tj ET"}));
    const auto changed = shared_page_words(*doc, 1);
    ASSERT_TRUE(changed);
    ASSERT_EQ((*changed)->size(), 1u);
    EXPECT_EQ((*changed)->front().text, "changed");
    // A list taken before the change stays as it was.
    ASSERT_EQ((*first)->size(), 1u);
    EXPECT_EQ((*first)->front().text, "shared");
}
}  // namespace
}  // namespace velkora::pdf
