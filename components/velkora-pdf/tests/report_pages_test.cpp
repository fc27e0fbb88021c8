// Pages of the comparison report: new pages appended to the page tree, text measured and drawn
// in a face of the font set, translucent highlights; checked by qpdf, pdftotext, pdffonts and
// pdftoppm.

#include "velkora-pdf/report_pages.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "velkora-pdf/font_embedding.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/writer.hpp"

#include "scan_text_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// The value under `key`, or null (and a failure) when there is none.
PdfObject entry_of(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    if (value == nullptr) {
        // ASSERT macros need a function that returns void, so this records a failure and lets the
        // caller go on with a null object.
        ADD_FAILURE() << "no /" << key;
        return {};
    }
    return *value;
}

// The text as the drawing code writes it: four hex digits, two bytes, for each glyph number. The
// glyph lookup is dereferenced unchecked, so pass only characters that the face has.
std::string glyph_hex(const FontFace& face, std::u32string_view text) {
    std::string hex;
    for (const char32_t c : text) hex += fmt::format("{:04X}", *face_glyph(face, c));
    return hex;
}

}  // namespace

// Each case adds one page and checks it three ways: the page list in memory, the objects behind
// it, and the written file as qpdf reads it.
TEST(ReportPages, AddPageAppendsToTheRootNode) {
    // A tree of three pages under an intermediate node, and a root whose /Kids is an object.
    const std::string nested =
        TestPdf()
            .object(1, "<</Type/Catalog/Pages 2 0 R>>")
            .object(2, "<</Type/Pages/Kids[3 0 R]/Count 3>>")
            .object(3, "<</Type/Pages/Parent 2 0 R/Kids[4 0 R 5 0 R 6 0 R]/Count 3/MediaBox[0 0 300 300]>>")
            .object(4, "<</Type/Page/Parent 3 0 R>>")
            .object(5, "<</Type/Page/Parent 3 0 R>>")
            .object(6, "<</Type/Page/Parent 3 0 R>>")
            .with_table("/Root 1 0 R");
    const std::string kids_object = TestPdf()
                                        .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                                        .object(2, "<</Type/Pages/Kids 3 0 R/Count 1>>")
                                        .object(3, "[4 0 R]")
                                        .object(4, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>")
                                        .with_table("/Root 1 0 R");
    // What a document looks like after add_page. Both index and the page count come from the same
    // number: with three pages before, the new index is 3 and the count 4.
    struct Case {
        const char* what;
        std::string pdf;
        // Passed on as they are; add_page raises a side below 1 to 1, so 0 and -5 give a box of 1
        // by 1.
        double width, height;
        std::uint64_t index;
        std::string kids;  // the root's new /Kids, before the new page
        const char* media_box;
    };
    const Case cases[] = {
        {"an empty file, sides below 1", write_empty_pdf(), 0, -5, 0, "", "[0 0 1 1]"},
        {"an intermediate node", nested, 612, 792, 3, "3 0 R ", "[0 0 612 792]"},
        {"kids in an object of their own", kids_object, 100.5, 50, 1, "4 0 R ", "[0 0 100.5 50]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open_pdf(c.pdf);
        ASSERT_TRUE(doc);
        // Only this case has an array as object 3, in the nested tree that number is a /Pages
        // node, so the check of the old array further down depends on this flag.
        const std::size_t kids_object_before = c.pdf == kids_object ? 1 : 0;
        auto index = add_page(*doc, c.width, c.height);
        ASSERT_OK(index);
        EXPECT_EQ(*index, c.index);
        // Fatal, because the lines below take the last entry as the new page.
        ASSERT_EQ(doc->pages.size(), c.index + 1);
        const PageEntry& entry = doc->pages.back();
        auto page = page_dictionary(*doc, *index);
        ASSERT_OK(page);
        std::string written;
        write_object(entry_of(*page, "MediaBox"), written);
        EXPECT_EQ(written, c.media_box);
        // An empty dictionary of its own keeps the page from inheriting resources from the nodes
        // above it.
        EXPECT_EQ(entry_of(*page, "Resources"), PdfObject::make_dictionary({}));
        // The content stream took its number first.
        EXPECT_EQ(entry_of(*page, "Contents"), ref(entry.object_id.number - 1));

        // Object 2 is the root node in all three cases, so the empty file must keep that numbering
        // too.
        const PdfDictionary root = object_dictionary(*doc, 2);
        std::string kids;
        write_object(*root.find("Kids"), kids);
        EXPECT_EQ(kids, "[" + c.kids + std::to_string(entry.object_id.number) + " 0 R]");
        // /Count is the number of pages, not of entries in /Kids: the nested tree goes from 3 to 4
        // while its root goes from one kid to two.
        EXPECT_EQ(*root.find("Count"), PdfObject::make_integer(static_cast<std::int64_t>(c.index + 1)));
        EXPECT_EQ(*page->find("Parent"), ref(2));
        if (kids_object_before) {
            // The extended list goes straight into the root's /Kids; the array object that held
            // the kids before must stay as it was.
            auto array = load_object(*doc, 3, 0);
            ASSERT_OK(array);
            EXPECT_EQ(*array, PdfObject::make_array({ref(4)}));
        }
        TempFolder folder;
        const std::string path = write_whole(*doc, folder, "added.pdf");
        const ToolResult check = qpdf_check(path);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
        EXPECT_EQ(qpdf_page_count(path), static_cast<int>(c.index + 1));
    }
}

TEST(ReportPages, AddPageRefusesARootItCannotUse) {
    // A document that loads, whose catalog (object 1) or root (object 2) is then replaced.
    struct Case {
        std::uint32_t object;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {1, "<</Type/Catalog>>", "файл повреждён: корень /Pages не ссылка"},
        {1, "<</Type/Catalog/Pages<</Type/Pages/Kids[]/Count 0>>>>", "файл повреждён: корень /Pages не ссылка"},
        {2, "[3 0 R]", "файл повреждён: корень /Pages не словарь"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The file has to load intact first. The damage is put in afterwards, so that the refusal
        // comes from add_page and not from opening the document.
        auto doc = open_pdf(empty_pages(1));
        ASSERT_TRUE(doc);
        PdfCursor cursor(c.body);
        auto replaced = parse_next_object(cursor);
        ASSERT_OK(replaced);
        set_object(*doc, c.object, 0, *replaced);
        // Counted after set_object, so that the test's own replacement is not taken for a change
        // by add_page.
        const auto before = modified_objects(*doc).size();
        auto refused = add_page(*doc, 100, 100);
        ASSERT_FALSE(refused);
        EXPECT_EQ(pdf_error_to_string(refused.error()), c.error);
        // A refusal leaves nothing half done: no object such as a content stream was added, and
        // the page list still has its one entry.
        EXPECT_EQ(modified_objects(*doc).size(), before);
        EXPECT_EQ(doc->pages.size(), 1u);
    }
}

// The width is the sum of the advances, divided by the units per em and multiplied by the size:
// for "AB" at 10 points, 2 × 1366 / 2048 × 10 = 13.33984375.
TEST(ReportPages, TextWidthUsesAdvancesAndFallsBackToQuestionMark) {
    const FontFace& sans = vendor_face("liberationsans");
    // A and B advance 1366 of 2048 units each.
    EXPECT_DOUBLE_EQ(text_width(sans, "AB", 10), 13.33984375);
    EXPECT_DOUBLE_EQ(text_width(sans, "", 10), 0);
    // U+10FFFD is a private use character without a glyph in this face, so it is measured as the
    // question mark that would be drawn for it.
    EXPECT_DOUBLE_EQ(text_width(sans, "\U0010FFFD", 12), text_width(sans, "?", 12));
    EXPECT_GT(text_width(sans, "Сравнение", 12), 0);
    // A copy, because vendor_face hands out the one shared set that other tests read as well.
    FontFace damaged = sans;
    damaged.data = FontBytes::hold("not a font");
    // Bytes that are no font give a width of 0; the function has no error to return.
    EXPECT_DOUBLE_EQ(text_width(damaged, "AB", 10), 0);
}

TEST(ReportPages, RunsAndHighlightsAsContent) {
    const FontFace& face = vendor_face("ptsans-regular");
    auto doc = one_report_page(612, 792);
    ASSERT_TRUE(doc);

    // Empty lists touch nothing.
    ASSERT_OK(draw_text_runs(*doc, 0, face, {}));
    ASSERT_OK(draw_highlight_rects(*doc, 0, {}, 0.35));
    // The face is embedded by the first drawing that has a run to show, not by the mere call.
    EXPECT_FALSE(doc->embedded_fonts.find(face.key).has_value());
    EXPECT_EQ(last_appended(*doc, 0), "");

    // Three runs, of which the empty one leaves no trace in the content. The last has a character
    // without a glyph, drawn as a question mark, and a size of 0.5, which is raised to 1; its
    // colour 1.5 -1 0.25 is written unclamped.
    ASSERT_OK(draw_text_runs(
        *doc, 0, face,
        {{"Да", 72, 700, 12, 0, 0, 0}, {"", 1, 2, 12, 0, 0, 0}, {"\U0010FFFD", 10, 20.5, 0.5, 1.5, -1, 0.25}}));
    EXPECT_EQ(last_appended(*doc, 0),
              "\nq\nBT 0 0 0 rg /VelkoraF-ptsans-regular 12 Tf 1 0 0 1 72 700 Tm <" + glyph_hex(face, U"Да") +
                  "> Tj ET\nBT 1.5 -1 0.25 rg /VelkoraF-ptsans-regular 1 Tf 1 0 0 1 10 20.5 Tm <" +
                  glyph_hex(face, U"?") + "> Tj ET\n\nQ\n");
    const PdfDictionary resources = dictionary_entry(*page_dictionary(*doc, 0), "Resources");
    // The page's resource name must lead to the same font object that the document remembers under
    // the face's key; that record is what lets later drawings reuse it.
    EXPECT_EQ(*dictionary_entry(resources, "Font").find("VelkoraF-ptsans-regular"),
              PdfObject::make_reference(*doc->embedded_fonts.find(face.key)));

    struct Case {
        double opacity;
        const char* name;
        double alpha;
    };
    // Opacity is clamped to 0..1 first: 1.7 becomes 1 and -1 becomes 0. The name then carries
    // whole per cent while the state keeps the finer value, so 0.354 is named VelkoraGS35 but
    // holds 0.354.
    for (const Case& c : {Case{0.35, "VelkoraGS35", 0.35}, Case{1.7, "VelkoraGS100", 1}, Case{-1, "VelkoraGS0", 0},
                          Case{0.354, "VelkoraGS35", 0.354}}) {
        SCOPED_TRACE(c.name);
        ASSERT_OK(draw_highlight_rects(*doc, 0, {{10, 20, 110, 50, 1, 1, 0}}, c.opacity));
        // The rectangle comes in as two corners and goes out as corner and size: 10 20 110 50
        // becomes 10 20 100 30. The state is set before the fill, and Q ends it so that later
        // drawings are opaque again.
        EXPECT_EQ(last_appended(*doc, 0), std::string("\nq\n/") + c.name + " gs\n1 1 0 rg 10 20 100 30 re f\n\nQ\n");
        const PdfDictionary states = dictionary_entry(dictionary_entry(*page_dictionary(*doc, 0), "Resources"),
                                                      "ExtGState");
        const PdfObject* state = states.find(c.name);
        ASSERT_TRUE(state && state->dictionary());  // direct, not a reference
        EXPECT_EQ(*state->dictionary()->find("ca"), PdfObject::make_real(c.alpha));
        EXPECT_EQ(*state->dictionary()->find("CA"), PdfObject::make_real(c.alpha));
        EXPECT_EQ(*state->dictionary()->find("Type"), name("ExtGState"));
    }
}

// Page indexes start at 0, so in a document of one page the index 1 is the first that does not
// exist. Both drawing functions must refuse it with the same message.
TEST(ReportPages, AMissingPageIsRefused) {
    auto doc = one_report_page(100, 100);
    ASSERT_TRUE(doc);
    auto text = draw_text_runs(*doc, 1, vendor_face("ptsans-regular"), {{"а", 1, 1, 10, 0, 0, 0}});
    auto highlight = draw_highlight_rects(*doc, 1, {{0, 0, 1, 1, 0, 0, 0}}, 0.5);
    ASSERT_FALSE(text);
    ASSERT_FALSE(highlight);
    EXPECT_EQ(pdf_error_to_string(text.error()), "страницы с номером 1 нет: в документе 1 стр.");
    EXPECT_EQ(pdf_error_to_string(highlight.error()), "страницы с номером 1 нет: в документе 1 стр.");
}

TEST(ReportPages, AReportReadByTheOutsideTools) {
    const FontFace& face = vendor_face("ptsans-regular");
    auto doc = open_pdf(write_empty_pdf());
    ASSERT_TRUE(doc);
    // Two pages with different headings, so that the text checks can tell them apart and the font
    // check can show one face serving both.
    for (int page = 0; page < 2; ++page) {
        auto index = add_page(*doc, 595, 842);
        ASSERT_OK(index);
        // Drawn before the text, because later content covers earlier content and the letters
        // should stand on top of the highlight.
        ASSERT_OK(draw_highlight_rects(*doc, *index, {{60, 690, 300, 716, 1, 1, 0}}, 0.35));
        ASSERT_OK(draw_text_runs(*doc, *index, face,
                                 {{page == 0 ? "Отчёт о сравнении" : "Удалено: старая редакция", 72, 700, 14, 0, 0, 0},
                                  {"Добавлено: пункт 4.2", 72, 400, 12, 0.8, 0, 0}}));
    }
    TempFolder folder;
    const std::string path = write_whole(*doc, folder, "report.pdf");
    const ToolResult check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

    const std::string first = pdftotext(path, {}, 1), second = pdftotext(path, {}, 2);
    EXPECT_NE(first.find("Отчёт о сравнении"), std::string::npos) << first;
    EXPECT_NE(second.find("Удалено: старая редакция"), std::string::npos) << second;
    EXPECT_NE(second.find("Добавлено: пункт 4.2"), std::string::npos) << second;

    // One embedded face, used on both pages: a CID TrueType font, embedded, with a ToUnicode map.
    const ToolResult fonts = run_tool({"pdffonts", path});
    ASSERT_EQ(fonts.exit_code, 0) << fonts.output;
    // Compared with its column spacing, so it depends on the layout of pdffonts. The last three
    // columns say embedded, not a subset, and with a Unicode map.
    EXPECT_NE(fonts.output.find("PTSans-Regular                       CID TrueType      Identity-H       yes no  yes"),
              std::string::npos)
        << fonts.output;

    // Yellow at 35 % over white, where no letter stands: 255 255 166.
    const auto picture = render_page(path, 0);
    ASSERT_TRUE(picture);
    // PDF heights run upwards and picture rows downwards, hence the subtraction: at one pixel per
    // point, 842 - 712 is row 130, inside the highlight that spans 690 to 716.
    const auto yellow = pixel(*picture, 250, picture->height - 712);
    EXPECT_NEAR(yellow[0], 255, 1);
    EXPECT_NEAR(yellow[1], 255, 1);
    // Only blue is dimmed: white shows through at 65 %, and 255 × 0.65 = 165.75. The tolerance of
    // 1 takes up the rounding.
    EXPECT_NEAR(yellow[2], 166, 1);
}
