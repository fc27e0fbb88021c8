// redact_page on small files built here: the boxes and their wrapping, unshared streams, forms,
// which glyphs an area takes, marked content, and the failures. Written files are read back by
// pdftotext.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "outside_checks.hpp"
#include "redacted_file.hpp"
#include "text/pdf_builder.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// Courier is one of the standard 14 fonts, so it needs no widths or font file here. Its glyphs
// advance 600/1000 of the size, which is 6 points at size 10.
constexpr std::string_view kCourier = "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Courier>>>>>>";

// Pages (3, 5, 7, ...) of 200 × 200 points with the given /Contents text and Courier as /F1;
// `objects` adds the streams they name.
PdfBuilder pages_with(const std::vector<std::string>& contents, const std::map<std::uint32_t, std::string>& streams,
                      std::string_view page_extra = "") {
    PdfBuilder builder;
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Pages take odd numbers from 3 (index 0 is object 3, index 1 is object 5), which leaves
        // 4, 6, 8 and 10 for streams and forms. Objects 1 and 2 are the catalog and the page tree.
        const std::uint32_t number = 3 + 2 * static_cast<std::uint32_t>(i);
        kids += fmt::format("{} 0 R ", number);
        // An empty contents text leaves out the /Contents key altogether, while page_extra goes
        // into the dictionary of each page.
        builder.object(number,
                       fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]{}/Resources {}{}>>",
                                   contents[i].empty() ? "" : "/Contents " + contents[i], kCourier, page_extra));
    }
    builder.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    builder.object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, contents.size()));
    for (const auto& [number, data] : streams) builder.stream(number, "", data);
    return builder;
}

// Failures come back as marker texts, so a comparison with the expected content fails and prints
// what went wrong.
std::string decoded(const PdfDocument& doc, const PdfObject& reference) {
    auto object = resolve_object(doc, reference);
    if (!object || !object->stream()) return "<not a stream>";
    auto data = decode_stream(doc, object->stream()->dict, object->stream()->data);
    return data ? data->data : "<does not decode>";
}

// Gives only an array that stands directly in the page dictionary. A missing page, a missing key
// or a reference gives an empty array, so a test that needs the entries of an unedited page must
// write them as an array.
PdfArray contents_of(const PdfDocument& doc, std::uint64_t page) {
    auto dict = page_dictionary(doc, page);
    const PdfObject* contents = dict ? dict->find("Contents") : nullptr;
    return contents && contents->array() ? *contents->array() : PdfArray{};
}

// The page counts from 1 here, but from 0 in redact_page and contents_of.
std::string page_text(const std::string& bytes, int page) {
    TempFolder folder("velkora-redaction");
    return pdftotext(folder.write("out.pdf", bytes), {}, page);
}

TEST(RedactPage, NoAreasChangeNothing) {
    auto doc = pages_with({"4 0 R"}, {{4, "BT /F1 10 Tf 10 10 Td (ABCD) Tj ET"}}).load();
    ASSERT_OK(redact_page(*doc, 0, {}));
    // Not even the save and restore streams may be added when there is nothing to cover.
    EXPECT_FALSE(has_modified_objects(*doc));
}

TEST(RedactPage, BoxesGoOnTopInsideAFreshSaveAndRestorePair) {
    struct Case {
        const char* name;
        std::string contents;
        std::size_t old_streams;
    };
    const Case cases[] = {
        {"one stream", "4 0 R", 1},
        {"an array", "[4 0 R 6 0 R]", 2},
        {"a referenced array", "8 0 R", 2},
        {"no content", "", 0},
    };
    for (const Case& c : cases) {
        PdfBuilder builder = pages_with({c.contents}, {{4, "0 0 m 50 50 l S"}, {6, "1 0 0 RG"}}, "/Thumb 9 0 R");
        builder.object(8, "[4 0 R 6 0 R]");
        builder.stream(9, "/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8", "A");
        auto doc = builder.load();
        // Corners the other way round are put in order.
        ASSERT_OK(redact_page(*doc, 0, {{110, 45.5, 10, 20}})) << c.name;
        const PdfArray contents = contents_of(*doc, 0);
        // Three streams are added: "q" in front, "Q" after the old content, and the boxes last.
        // Two old streams thus give five entries, and a page with no content gives three.
        ASSERT_EQ(contents.size(), c.old_streams + 3) << c.name;
        EXPECT_EQ(decoded(*doc, contents.front()), "q\n") << c.name;
        // The restore undoes what the old content did to the graphics state, such as the stroke
        // colour set by stream 6, before the boxes are drawn. The leading newline keeps Q apart
        // from the last token of the stream before it.
        EXPECT_EQ(decoded(*doc, contents[contents.size() - 2]), "\nQ\n") << c.name;
        // The corners (110, 45.5) and (10, 20) become the lower left corner 10 20, the width 110 -
        // 10 = 100 and the height 45.5 - 20 = 25.5.
        EXPECT_EQ(decoded(*doc, contents.back()), "q 0 0 0 rg 0 0 0 RG 10 20 100 25.5 re f Q\n") << c.name;
        if (c.old_streams > 0) {
            EXPECT_EQ(decoded(*doc, contents[1]), "0 0 m 50 50 l S") << c.name;
        }
        // A thumbnail is a separate picture of the page, which drawing boxes over the content
        // would not change.
        EXPECT_FALSE(page_dictionary(*doc, 0)->contains("Thumb")) << c.name;
    }
}

TEST(RedactPage, GlyphsGoWhenTheirCentreIsInsideEdgesIncluded) {
    // Courier at 10 points: each glyph is 6 wide; from x 100 the centres are 103, 109, 115, 121.
    struct Case {
        PdfRect area;
        const char* text;
    };
    // In the last case D spans 118 to 124 and so starts outside the area, but its centre at 121 is
    // inside and it goes. C ends at 118 and stays.
    const Case cases[] = {
        {{109, 0, 115, 200}, "AD"},          // both centres on the edges
        {{109.01, 0, 114.99, 200}, "ABCD"},  // B and C reach into the area, their centres do not
        {{0, 0, 200, 50}, "ABCD"},           // below the line
        {{120, 0, 200, 200}, "ABC"},
    };
    for (const Case& c : cases) {
        const std::string bytes = redacted_bytes(
            pages_with({"4 0 R"}, {{4, "BT /F1 10 Tf 100 100 Td (ABCD) Tj ET"}}).bytes(), {{0, {c.area}}});
        std::string text = page_text(bytes, 1);
        // Whitespace is dropped because pdftotext adds line ends and may put a space where glyphs
        // are missing, as between A and D.
        std::erase_if(text, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
        EXPECT_EQ(text, c.text) << c.area.x0 << ".." << c.area.x1;
    }
}

TEST(RedactPage, AStreamOfTwoPagesIsCopiedAndTheOtherPageKeepsIt) {
    PdfBuilder builder = pages_with({"4 0 R", "[4 0 R]"}, {{4, "BT /F1 10 Tf 10 100 Td (SHARED) Tj ET"}});
    // The baseline is at y 100, so the area from 90 to 120 takes the whole word on page index 0.
    // The written file is checked first, then the objects in memory.
    const std::string bytes = redacted_bytes(builder.bytes(), {{0, {{0, 90, 200, 120}}}});
    EXPECT_EQ(page_text(bytes, 1).find("SHARED"), std::string::npos);
    EXPECT_NE(page_text(bytes, 2).find("SHARED"), std::string::npos);

    auto doc = builder.load();
    ASSERT_OK(redact_page(*doc, 0, {{0, 90, 200, 120}}));
    // Entry 0 is the added "q" stream, so the page's own stream is entry 1. It must be a new
    // object, since page index 1 still refers to object 4.
    EXPECT_NE(contents_of(*doc, 0)[1], PdfObject::make_reference({4, 0}));
    EXPECT_EQ(contents_of(*doc, 1), PdfArray{PdfObject::make_reference({4, 0})});
    EXPECT_EQ(decoded(*doc, PdfObject::make_reference({4, 0})), "BT /F1 10 Tf 10 100 Td (SHARED) Tj ET");
}

TEST(RedactPage, AStreamListedTwiceIsEditedOnlyWhereTheAreaIs) {
    // The stream draws its word at y 100, then again 60 points lower.
    const std::string bytes = redacted_bytes(
        pages_with({"[4 0 R 6 0 R 4 0 R]"}, {{4, "BT /F1 10 Tf 10 100 Td (TWICE) Tj ET"}, {6, "1 0 0 1 0 -60 cm"}})
            .bytes(),
        {{0, {{0, 90, 200, 120}}}});
    const std::string text = page_text(bytes, 1);
    // Equal first and last positions mean at most one occurrence, but they are also equal when
    // there is none. The next check rules that out.
    EXPECT_EQ(text.find("TWICE"), text.rfind("TWICE")) << text;
    EXPECT_NE(text.find("TWICE"), std::string::npos) << text;
}

// Two pages that draw form 8 (through form 10 when `nested`), which shows FORMWORD.
PdfBuilder pages_drawing_a_form(bool nested) {
    // Only the forms are shared: page 3 draws through stream 4 and page 5 through stream 6. The
    // first moves the form to (10, 100), so the word lands inside the tests' area of y 90 to 120.
    PdfBuilder builder = pages_with({"4 0 R", "4 0 R"}, {{4, "q 1 0 0 1 10 100 cm /Fm Do Q"}});
    const std::uint32_t drawn = nested ? 10 : 8;
    // Both pages are defined again, because those from pages_with have only the font in their
    // resources and /Fm needs an XObject entry.
    for (std::uint32_t page : {3u, 5u})
        builder.object(page, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents {} 0 R"
                                         "/Resources<</XObject<</Fm {} 0 R>>>>>>",
                                         page == 3 ? 4 : 6, drawn));
    builder.stream(6, "", "/Fm Do");
    builder.stream(8, fmt::format("/Type/XObject/Subtype/Form/BBox[0 0 100 20]/Resources {}", kCourier),
                   "BT /F1 10 Tf 0 0 Td (FORMWORD) Tj ET");
    if (nested)
        builder.stream(10, "/Type/XObject/Subtype/Form/BBox[0 0 100 20]/Resources<</XObject<</In 8 0 R>>>>", "/In Do");
    return builder;
}

TEST(RedactPage, AFormOtherPagesDrawIsCopiedForTheRedactedPage) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside another form" : "drawn by the pages");
        PdfBuilder builder = pages_drawing_a_form(nested);
        const std::string bytes = redacted_bytes(builder.bytes(), {{0, {{0, 90, 200, 120}}}});
        EXPECT_EQ(page_text(bytes, 1).find("FORMWORD"), std::string::npos);
        EXPECT_NE(page_text(bytes, 2).find("FORMWORD"), std::string::npos);

        auto doc = builder.load();
        // A second load that is never redacted gives the values to compare with.
        auto original = builder.load();
        ASSERT_OK(redact_page(*doc, 0, {{0, 90, 200, 120}}));
        // When nested, the outer form 10 must stay as it was too. Pointing it at a redacted copy
        // of form 8 would change what the other page draws.
        for (const std::uint32_t form : nested ? std::vector<std::uint32_t>{8, 10} : std::vector<std::uint32_t>{8})
            EXPECT_EQ(load_object(*doc, form, 0).value(), load_object(*original, form, 0).value()) << form;
        EXPECT_EQ(page_dictionary(*doc, 1).value(), page_dictionary(*original, 1).value());
    }
}

TEST(RedactPage, AFormOnlyThisPageDrawsIsEditedWhereItIs) {
    PdfBuilder builder = pages_with({"4 0 R"}, {{4, "q 1 0 0 1 10 100 cm /Fm Do Q"}});
    builder.object(3,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
                   "/Resources<</XObject<</Fm 8 0 R>>>>>>");
    builder.stream(8, fmt::format("/Type/XObject/Subtype/Form/BBox[0 0 100 20]/Resources {}", kCourier),
                   "BT /F1 10 Tf 0 0 Td (FORMWORD) Tj ET");
    auto doc = builder.load();
    ASSERT_OK(redact_page(*doc, 0, {{0, 90, 200, 120}}));
    // No other page draws form 8, so the edit is expected in that object itself, not in a copy.
    EXPECT_EQ(decoded(*doc, PdfObject::make_reference({8, 0})).find("FORMWORD"), std::string::npos);
}

TEST(RedactPage, ReplacementTextAroundARedactedGlyphGoesWithIt) {
    const std::string content =
        "/Span <</ActualText (CONFIDENTIAL)>> BDC BT /F1 10 Tf 10 100 Td (XXXX) Tj ET EMC "
        "/Span <</ActualText (KEPTTEXT)>> BDC BT /F1 10 Tf 10 50 Td (YYYY) Tj ET EMC";
    PdfBuilder builder = pages_with({"4 0 R"}, {{4, content}});
    // pdftotext reports ActualText in place of the glyphs shown. Seeing it before the redaction
    // proves that its absence afterwards comes from the edit.
    ASSERT_NE(page_text(builder.bytes(), 1).find("CONFIDENTIAL"), std::string::npos);
    // Only the XXXX line at y 100 is in the area. The span at y 50 keeps both its glyphs and its
    // replacement text.
    const std::string text = page_text(redacted_bytes(builder.bytes(), {{0, {{0, 90, 200, 120}}}}), 1);
    EXPECT_EQ(text.find("CONFIDENTIAL"), std::string::npos) << text;
    EXPECT_NE(text.find("KEPTTEXT"), std::string::npos) << text;
}

TEST(RedactPage, Failures) {
    struct Case {
        const char* name;
        std::string file;
        std::uint64_t page;
        std::string text;
    };
    // The first file opens the TJ array in stream 4 and closes it in stream 6, so no single stream
    // holds the whole operator. In the second, index 1 is one past the end of a one-page file.
    const Case cases[] = {
        {"a text operator across two streams",
         pages_with({"[4 0 R 6 0 R]"}, {{4, "BT /F1 10 Tf 10 100 Td [(AB"}, {6, "CD)] TJ ET"}}).bytes(), 0,
         "правка не выполнена: оператор на границе потоков"},
        {"a page beyond the end", pages_with({"4 0 R"}, {{4, ""}}).bytes(), 1,
         "страницы с номером 1 нет: в документе 1 стр."},
    };
    for (const Case& c : cases) {
        auto doc = load_pdf_document(c.file);
        ASSERT_OK(doc);
        auto done = redact_page(**doc, c.page, {{0, 90, 200, 120}});
        // The error may be read only when there is no value, so a call that succeeds has to stop
        // the test here.
        ASSERT_FALSE(done) << c.name;
        EXPECT_EQ(pdf_error_to_string(done.error()), c.text) << c.name;
    }
}

}  // namespace
