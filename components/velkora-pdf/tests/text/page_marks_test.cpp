#include "velkora-pdf/page_marks.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "velkora-pdf/content_verdicts.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_words.hpp"

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfBuilder;

// What page_word_boxes tells of a page, in the terms of PageMarks.
struct Reading {
    bool readable = false;
    std::vector<Box> image_bounds;
    bool has_words = false;
    bool has_visible_word = false;
    friend bool operator==(const Reading&, const Reading&) = default;
};

void PrintTo(const Reading& r, std::ostream* out) {
    *out << (r.readable ? "readable" : "unreadable") << ", pictures " << r.image_bounds.size() << ", words "
         << r.has_words << ", visible " << r.has_visible_word;
}

Reading by_words(const PdfDocument& document, std::uint64_t page) {
    const auto boxes = page_word_boxes(document, page);
    if (!boxes) return {};
    const bool visible = std::any_of(boxes->words.begin(), boxes->words.end(),
                                     [](const PageWordBox& w) { return !w.invisible; });
    return {true, boxes->image_bounds, !boxes->words.empty(), visible};
}

Reading by_marks(const PageMarksReader& reader, std::uint64_t page) {
    const auto marks = reader.read(page);
    if (!marks) return {};
    return {true, marks->image_bounds, marks->has_words, marks->has_visible_word};
}

// F1: a simple font with standard text; F2: one whose ToUnicode map makes "A" a space and "B" a
// letter; F3: a font without any text, so only code 32 separates words; F4: a composite font
// without descendants, which does not load. Im: an opaque picture, Mk: a masked one; Fm: a form
// that shows "Hi" in F1 and paints Im over its unit square, scaled by its matrix to 600 × 800.
constexpr std::string_view kResources =
    "<</Font<</F1 10 0 R/F2 11 0 R/F3 12 0 R/F4 13 0 R>>/XObject<</Im 20 0 R/Mk 21 0 R/Fm 30 0 R/Loop 31 0 R"
    "/Bad 32 0 R>>>>";

PdfBuilder marks_builder(std::string_view content) {
    PdfBuilder builder = testing::one_page(content, kResources);
    builder.object(10, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    builder.object(11, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/ToUnicode 14 0 R>>");
    builder.stream(14, "",
                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                   "endcodespacerange 2 beginbfchar <41> <0020> <42> <0042> endbfchar endcmap end end");
    builder.object(12,
                   "<</Type/Font/Subtype/Type1/BaseFont/Mute/Encoding<</BaseEncoding/Other/Differences[0]>>"
                   "/FontDescriptor<</Flags 4/FontFile2 15 0 R>>>>");
    builder.stream(15, "", "not a font");
    builder.object(13, "<</Type/Font/Subtype/Type0/BaseFont/Broken/Encoding/Identity-H>>");
    builder.stream(20, "/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray", "x");
    builder.stream(21, "/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray/SMask 20 0 R", "x");
    builder.stream(30, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Matrix[600 0 0 800 0 0]",
                   "BT /F1 0.02 Tf 0.1 0.1 Td (Hi) Tj ET /Im Do");
    builder.stream(31, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</Loop 31 0 R>>>>",
                   "0.5 0 0 0.5 0 0 cm /Loop Do");
    builder.stream(32, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Filter/NoSuchFilter", "q Q");
    return builder;
}

// `piece` `count` times over.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// A page of `content` whose only resource is Fm, form 33 of `segments` path segments (three
// operations each).
PdfBuilder form_painter(const std::string& content, int segments) {
    PdfBuilder builder = marks_builder(content);
    builder.object(3,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                   "/Resources<</XObject<</Fm 33 0 R>>>>>>");
    builder.stream(33, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<<>>", repeated("0 0 m 1 1 l S\n", segments));
    return builder;
}

TEST(PageMarks, AgreeWithTheWordReadingOnEdgeCases) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"no content", ""},
        {"visible text", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"},
        {"invisible text, mode 3", "BT 3 Tr /F1 12 Tf 72 700 Td (Hello) Tj ET"},
        {"invisible text, mode 7", "BT 7 Tr /F1 12 Tf 72 700 Td (Hello) Tj ET"},
        {"clipping text, mode 4, is visible", "BT 4 Tr /F1 12 Tf 72 700 Td (Hello) Tj ET"},
        {"invisible text, then visible", "BT 3 Tr /F1 12 Tf (Layer) Tj 0 Tr (Shown) Tj ET"},
        {"a render mode restored by Q", "3 Tr q 0 Tr Q BT /F1 12 Tf (Hidden) Tj ET"},
        {"only spaces", "BT /F1 12 Tf (   ) Tj [( ) -200 ( )] TJ ET"},
        {"only codes the font reads as spaces", "BT /F2 12 Tf (AAA) Tj ET"},
        {"a letter among them", "BT /F2 12 Tf (AAB) Tj ET"},
        {"a font without text, code 32 only", "BT /F3 12 Tf (   ) Tj ET"},
        {"a font without text, other codes", "BT /F3 12 Tf (abc) Tj ET"},
        {"text shown before any font", "BT (Hello) Tj ET"},
        {"a font name that is not in the resources", "BT /F9 12 Tf (Hello) Tj ET"},
        {"a font that does not load", "BT /F4 12 Tf <0041> Tj ET"},
        {"an empty string", "BT /F1 12 Tf () Tj ET"},
        {"the quote operators", "BT /F1 12 Tf 14 TL (a) ' 1 2 (b) \" ET"},
        {"a full-page picture", "q 612 0 0 792 0 0 cm /Im Do Q"},
        {"a masked picture and a picture under cm", "q 300 0 0 200 10 20 cm /Mk Do Q 2 0 0 2 0 0 cm /Im Do"},
        {"an inline image is no picture box", "q 612 0 0 792 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q"},
        {"a form with text and a picture", "q 0.5 0 0 0.5 10 10 cm /Fm Do Q"},
        {"a form painted twice, invisibly", "3 Tr /Fm Do /Fm Do"},
        {"a form that paints itself", "/Loop Do"},
        {"a form that does not decode", "/Bad Do"},
        {"an unknown XObject", "/Nothing Do"},
        {"unbalanced Q", "Q Q Q BT /F1 12 Tf (x) Tj ET"},
    };
    for (const auto& c : cases) {
        const auto document = marks_builder(c.content).load();
        ASSERT_TRUE(document) << c.name;
        const PageMarksReader reader(*document);
        EXPECT_EQ(by_marks(reader, 0), by_words(*document, 0)) << c.name;
    }
}

// Text-showing operations are counted as they are parsed, a form's once however often it is
// painted: past kMaxPageTextRuns both readers refuse the page with the same reason.
TEST(PageMarks, TextRunsPastTheirLimitRefuseThePageInBothReaders) {
    std::string runs;
    for (std::size_t i = 0; i < kMaxPageTextRuns / 2 + 1; ++i) runs += "() Tj\n";
    const struct {
        const char* name;
        std::string content;
        bool readable;
    } cases[] = {
        {"a form of half the limit painted three times", "/Half Do /Half Do /Half Do", true},
        {"the form and as many runs of the page", "BT /F1 12 Tf " + runs + "ET /Half Do", false},
        {"twice as many runs on the page", "BT /F1 12 Tf " + runs + runs + "ET", false},
    };
    for (const auto& c : cases) {
        PdfBuilder builder = marks_builder(c.content);
        builder.object(3,
                       "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                       "/Resources<</Font<</F1 10 0 R>>/XObject<</Half 33 0 R>>>>>>");
        builder.stream(33, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</Font<</F1 10 0 R>>>>",
                       "BT /F1 12 Tf " + runs + "ET");
        const auto document = builder.load();
        ASSERT_TRUE(document) << c.name;
        const auto marks = page_marks(*document, 0);
        const auto boxes = page_word_boxes(*document, 0);
        EXPECT_EQ(marks.has_value(), c.readable) << c.name;
        EXPECT_EQ(boxes.has_value(), c.readable) << c.name;
        if (c.readable) continue;
        EXPECT_EQ(pdf_error_to_string(marks.error()),
                  "файл повреждён: на странице слишком много операций показа текста");
        EXPECT_EQ(pdf_error_to_string(boxes.error()), pdf_error_to_string(marks.error())) << c.name;
    }
}

// A page paints a form of 60 000 operations: a few times it reads, 4000 times it would pass the
// work limit, and both readers refuse it as soon as they have done kWorkBeforePaintedCount work,
// naming the form, without painting it 4000 times.
TEST(PageMarks, AFormPaintedPastTheWorkLimitIsRefusedAheadInBothReaders) {
    for (const int times : {3, 4000}) {
        const auto document = form_painter(repeated("q /Fm Do Q\n", times), 20000).load();
        ASSERT_TRUE(document);
        const auto marks = page_marks(*document, 0);
        const auto words = page_words(*document, 0);
        EXPECT_EQ(marks.has_value(), times == 3) << times;
        EXPECT_EQ(words.has_value(), times == 3) << times;
        if (times == 3) continue;
        EXPECT_EQ(pdf_error_to_string(marks.error()),
                  "файл повреждён: содержимое страницы слишком сложное (форма 33 0 R)");
        EXPECT_EQ(pdf_error_to_string(words.error()), pdf_error_to_string(marks.error()));
    }
}

// An inline picture counts kInlineImageOperations toward the page's operations: a page of
// pictures alone past kMaxPageOperations is refused by both readers, one of half as many reads.
TEST(PageMarks, InlinePicturesCountTowardTheOperationLimitInBothReaders) {
    const std::size_t past = kMaxPageOperations / kInlineImageOperations + 1;
    for (const std::size_t count : {past / 2, past}) {
        std::string content;
        for (std::size_t i = 0; i < count; ++i) content += "BI /W 1 /H 1 /CS /G /BPC 8 ID x EI\n";
        const auto document = marks_builder(content).load();
        ASSERT_TRUE(document);
        const auto marks = page_marks(*document, 0);
        const auto boxes = page_word_boxes(*document, 0);
        EXPECT_EQ(marks.has_value(), count < past) << count;
        EXPECT_EQ(boxes.has_value(), count < past) << count;
        if (count < past) continue;
        EXPECT_EQ(pdf_error_to_string(marks.error()), "файл повреждён: на странице слишком много операций");
        EXPECT_EQ(pdf_error_to_string(boxes.error()), pdf_error_to_string(marks.error()));
    }
}

// The refusal of one reader is kept for the page's content: the next reader, the drawing's too,
// answers it without reading the page, until the content changes.
TEST(PageMarks, ARefusalIsKeptForEveryReaderUntilTheContentChanges) {
    std::string runs;
    for (std::size_t i = 0; i < kMaxPageTextRuns + 1; ++i) runs += "() Tj\n";
    const auto document = marks_builder("BT /F1 12 Tf " + runs + "ET").load();
    ASSERT_TRUE(document);
    EXPECT_FALSE(kept_page_refusal(*document, 0).has_value());
    const auto marks = page_marks(*document, 0);
    ASSERT_FALSE(marks.has_value());
    const auto kept = kept_page_refusal(*document, 0);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, marks.error());
    EXPECT_EQ(page_drawing_refusal(*document, 0), marks.error());
    EXPECT_EQ(page_words(*document, 0).error(), marks.error());
    set_object(*document, 4, 0, PdfObject::make_stream(PdfStream{PdfDictionary{}, "BT /F1 12 Tf (A) Tj ET"}));
    EXPECT_FALSE(kept_page_refusal(*document, 0).has_value());
    EXPECT_TRUE(page_words(*document, 0).has_value());
    EXPECT_FALSE(page_drawing_refusal(*document, 0).has_value());
}

// Under the budget of a whole-document reading, a page spends only the work past its own
// operations (its content and each form once) and kPageWorkAllowance: with no work to spend, a
// page of 1.5 million operations of its own is read by both readers, one painting a form of
// 10 000 operations 300 times is refused by both, and that refusal is the budget's, not kept for
// the page's content.
TEST(PageMarks, AWholeDocumentBudgetIsSpentOnlyByPaintingFormsAgain) {
    const auto own = marks_builder(repeated("0 0 m 1 1 l S\n", 500000)).load();
    const auto painter = form_painter(repeated("/Fm Do\n", 300), 3334).load();
    ASSERT_TRUE(own && painter);
    for (const PdfDocument* document : {&*own, &*painter}) {
        DecodeBudget budget(std::size_t{1} << 30, 0);
        const DecodeHold hold(budget);
        const auto marks = page_marks(*document, 0);
        const auto words = page_words(*document, 0);
        const bool refused = document == &*painter;
        EXPECT_EQ(marks.has_value(), !refused);
        EXPECT_EQ(words.has_value(), !refused);
        if (!refused) continue;
        EXPECT_EQ(pdf_error_to_string(marks.error()), "файл повреждён: содержимое страницы слишком сложное");
        EXPECT_EQ(words.error(), marks.error());
        EXPECT_FALSE(kept_page_refusal(*document, 0).has_value());
    }
    EXPECT_TRUE(page_marks(*painter, 0).has_value());
    EXPECT_TRUE(page_words(*painter, 0).has_value());
}

// A form of 10 000 operations painted 1000 times reads within the limits of reading, but is past
// what a renderer is asked to draw.
TEST(PageMarks, APageOfTooManyOperationsToDrawIsReadButNotDrawn) {
    const auto document = form_painter(repeated("/Fm Do\n", 1000), 3334).load();
    ASSERT_TRUE(document);
    EXPECT_TRUE(page_words(*document, 0).has_value());
    const auto refusal = page_drawing_refusal(*document, 0);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(pdf_error_to_string(*refusal), "файл повреждён: на странице слишком много операций рисования");
    EXPECT_TRUE(page_marks(*document, 0).has_value());
}

TEST(PageMarks, AContentStreamThatDoesNotDecodeIsUnreadable) {
    PdfBuilder builder = marks_builder("");
    builder.stream(4, "/Filter/NoSuchFilter", "BT /F1 12 Tf (Hello) Tj ET");
    const auto document = builder.load();
    ASSERT_TRUE(document);
    EXPECT_FALSE(page_marks(*document, 0).has_value());
    EXPECT_FALSE(page_word_boxes(*document, 0).has_value());
}

// Pages that paint one form share its decoded content through the reader; each page still
// places the form by its own matrix and render mode. Read from several threads at once.
TEST(PageMarks, PagesPaintingOneFormAreReadAlikeFromSeveralThreads) {
    constexpr std::uint32_t kPages = 24;
    PdfBuilder builder = marks_builder("");
    std::string kids;
    for (std::uint32_t i = 0; i < kPages; ++i) {
        const std::uint32_t page = 100 + 2 * i, content = page + 1;
        kids += fmt::format("{} 0 R ", page);
        builder.object(page, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents {} 0 R"
                                         "/Resources {}>>",
                                         content, kResources));
        builder.stream(content, "",
                       fmt::format("{} Tr q {} 0 0 {} {} 0 cm /Fm Do Q", i % 4 == 3 ? 3 : 0, 1.0 / (1 + i % 3),
                                   1.0 / (1 + i % 3), i));
    }
    builder.object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, kPages));
    const auto document = builder.load();
    ASSERT_TRUE(document);
    const PageMarksReader reader(*document);
    std::vector<Reading> readings(kPages);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t page = t; page < kPages; page += 4) readings[page] = by_marks(reader, page);
        });
    for (std::thread& thread : threads) thread.join();
    for (std::uint32_t page = 0; page < kPages; ++page) {
        EXPECT_EQ(readings[page], by_words(*document, page)) << "page " << page + 1;
        EXPECT_EQ(readings[page].image_bounds.size(), 1u) << "page " << page + 1;
    }
}

// Every page of the fixture files, as real producers write them.
TEST(PageMarks, AgreeWithTheWordReadingOnEveryFixturePage) {
    std::vector<fs::path> files;
    for (const char* folder : {VELKORA_PDF_FIXTURE_DIR, VELKORA_PDF_SOURCE_FIXTURE_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty());
    std::size_t pages = 0;
    for (const fs::path& file : files) {
        auto document = load_pdf_document(testing::read_file(file.string()));
        if (!document) continue;
        const PageMarksReader reader(**document);
        for (std::uint64_t page = 0; page < (*document)->pages.size(); ++page, ++pages)
            EXPECT_EQ(by_marks(reader, page), by_words(**document, page)) << file << " page " << page + 1;
    }
    EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace velkora::pdf
