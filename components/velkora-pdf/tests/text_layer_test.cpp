// The invisible text layer: the operators written for each word, the font objects made once per
// document (checked with pdffonts, fontTools and FreeType), and a round trip through pdftotext
// and mutool on an img2pdf scan whose pixels must not change.

#include "velkora-pdf/text_layer.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/page_content.hpp"

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr const char* kOpening = "BT 3 Tr 0 Tc 0 Tw 0 Ts 0 TL 100 Tz\n";

// The data of the last stream of the page's /Contents: the layer that was just appended.
std::string last_appended(const PdfDocument& doc, std::uint64_t page) {
    auto dict = page_dictionary(doc, page);
    const PdfObject* contents = dict ? dict->find("Contents") : nullptr;
    if (contents == nullptr || contents->array() == nullptr || contents->array()->empty()) return {};
    return stream_data(doc, *contents->array()->back().reference());
}

// The dictionary that the reference under `key` leads to.
PdfDictionary followed(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    EXPECT_TRUE(value && value->reference()) << key;
    return value && value->reference() ? object_dictionary(doc, value->reference()->number) : PdfDictionary{};
}

ObjectId reference_under(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    EXPECT_TRUE(value && value->reference()) << key;
    return value && value->reference() ? *value->reference() : ObjectId{};
}

// The page's font resource VelkoraOCR.
std::optional<ObjectId> layer_font_of(const PdfDocument& doc, std::uint64_t page) {
    auto resources = page_resources(doc, page);
    const PdfObject* fonts = resources ? resources->find("Font") : nullptr;
    const PdfObject* font = fonts && fonts->dictionary() ? fonts->dictionary()->find("VelkoraOCR") : nullptr;
    if (font == nullptr || font->reference() == nullptr) return std::nullopt;
    return *font->reference();
}

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string token; in >> token;) out.push_back(token);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(TextLayer, OperatorsOfEachWord) {
    struct Case {
        const char* name;
        TextLayerWord word;
        const char* line;
    };
    const Case cases[] = {
        {"upright",
         {"ab", 100, 200, 150, 212, 0},
         "/VelkoraOCR 12 Tf 416.6667 Tz 1 0 0 1 100 202.4 Tm <00610062> Tj\n"},
        // 12 wide and 50 high at 90 degrees: the word itself is 50 long and 12 high.
        {"quarter turn",
         {"abc", 0, 0, 12, 50, 90},
         "/VelkoraOCR 12 Tf 277.7778 Tz 0 1 -1 0 9.6 -0 Tm <006100620063> Tj\n"},
        // At 45 degrees the box's own width and height are the word's.
        {"diagonal",
         {"x", 0, 0, 30, 10, 45},
         "/VelkoraOCR 10 Tf 600 Tz 0.7071 0.7071 -0.7071 0.7071 6.5147 -7.7279 Tm <0078> Tj\n"},
        {"beyond the plane",
         {"a\xF0\x9F\x98\x80", 0, 0, 20, 10, 0},
         "/VelkoraOCR 10 Tf 200 Tz 1 0 0 1 0 2 Tm <0061FFFD> Tj\n"},
        {"Cyrillic", {"ёж", 0, 0, 20, 10, 0}, "/VelkoraOCR 10 Tf 200 Tz 1 0 0 1 0 2 Tm <04510436> Tj\n"},
        {"flat and empty box", {"a", 5, 5, 5, 5, 0}, "/VelkoraOCR 1 Tf 0 Tz 1 0 0 1 5 5 Tm <0061> Tj\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = open_pdf(empty_pages(1));
        ASSERT_TRUE(doc);
        ASSERT_OK(add_text_layer(*doc, 0, {c.word}));
        EXPECT_EQ(last_appended(*doc, 0), std::string("\nq\n") + kOpening + c.line + "ET\n\nQ\n");
    }
}

TEST(TextLayer, ALineIsOneRunOfOneSizeWithRealSpaces) {
    auto doc = open_pdf(empty_pages(1));
    ASSERT_TRUE(doc);
    // Two level words whose boxes leave a gap of 10 points: the space spans it, Td moves from
    // the start of one word to the start of the next, and an empty word is left out.
    const TextLayerLine line{
        {{"ab", 100, 200, 150, 212, 0}, {"", 150, 200, 160, 212, 0}, {"cde", 160, 200, 190, 212, 0}}};
    ASSERT_OK(add_text_layer_lines(*doc, 0, {line}));
    EXPECT_EQ(last_appended(*doc, 0), std::string("\nq\n") + kOpening +
                                          "/VelkoraOCR 12 Tf 416.6667 Tz 1 0 0 1 100 202.4 Tm <00610062> Tj\n"
                                          "166.6667 Tz <0020> Tj 60 0 Td 166.6667 Tz <006300640065> Tj\n"
                                          "ET\n\nQ\n");
    // Words of one size tilted by 2° stand level on one baseline, where the tilted line through
    // their centres crosses the middle of the line (300 + 75 × sin 2°, less 0.3 × 12): the second
    // word starts 100 points further at the same height.
    const auto tilted = [](double u, const char* text) {
        const double a = 2 * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
        const double cx = 100 + (u + 25) * c, cy = 300 + (u + 25) * s;
        const double hx = 25 * c + 6 * s, hy = 25 * s + 6 * c;
        return TextLayerWord{text, cx - hx, cy - hy, cx + hx, cy + hy, 2};
    };
    ASSERT_OK(add_text_layer_lines(*doc, 0, {{{tilted(0, "ab"), tilted(100, "cd")}}}));
    const std::string content = last_appended(*doc, 0);
    EXPECT_NE(content.find(" 1 0 0 1 99.7906 299.0175 Tm "), std::string::npos) << content;
    EXPECT_NE(content.find(" 99.9391 0 Td "), std::string::npos) << content;
}

TEST(TextLayer, NothingToWriteAndMissingPages) {
    auto doc = open_pdf(empty_pages(5));
    ASSERT_TRUE(doc);
    ASSERT_OK(add_text_layer(*doc, 0, {}));
    EXPECT_FALSE(has_modified_objects(*doc));

    auto refused = add_text_layer(*doc, 5, {{"слово", 0, 0, 10, 10, 0}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(pdf_error_to_string(refused.error()), "страницы с номером 5 нет: в документе 5 стр.");
    EXPECT_FALSE(has_modified_objects(*doc));

    // Words without text still give the page an (empty) text object and the font.
    ASSERT_OK(add_text_layer(*doc, 1, {{"", 0, 0, 10, 10, 0}}));
    EXPECT_EQ(last_appended(*doc, 1), std::string("\nq\n") + kOpening + "ET\n\nQ\n");
    EXPECT_TRUE(layer_font_of(*doc, 1));
}

TEST(TextLayer, OneFontForAllPagesOfADocument) {
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    ASSERT_OK(add_text_layer(*doc, 0, {{"первая", 10, 10, 60, 22, 0}}));
    const std::size_t after_first = modified_objects(*doc).size();
    ASSERT_OK(add_text_layer(*doc, 1, {{"вторая", 10, 10, 60, 22, 0}}));
    // The second page adds its content stream and its page dictionary, nothing of the font.
    EXPECT_EQ(modified_objects(*doc).size(), after_first + 2);
    ASSERT_TRUE(layer_font_of(*doc, 0));
    EXPECT_EQ(layer_font_of(*doc, 0), layer_font_of(*doc, 1));
    EXPECT_EQ(layer_font_of(*doc, 0), doc->text_layer_font.get());
}

// The pages that got a layer are known by it, also in the written file opened again; the page
// without one and pages whose fonts are another program's (one named as ours is) are not, and
// the layer's font inherited from the page tree counts.
TEST(TextLayer, APageKnowsTheLayerItCarries) {
    TempFolder folder;
    auto doc = open_pdf(read_file(picture_fixture("img2pdf-three.pdf")));
    ASSERT_TRUE(doc);
    ASSERT_OK(add_text_layer(*doc, 0, {{"первая", 10, 10, 60, 22, 0}}));
    ASSERT_OK(add_text_layer(*doc, 2, {{"третья", 10, 10, 60, 22, 0}}));
    auto reopened = open_pdf(read_file(write_whole(*doc, folder, "layer.pdf")));
    ASSERT_TRUE(reopened);
    for (const PdfDocument* pdf : {doc.get(), reopened.get()}) {
        EXPECT_EQ(page_has_own_text_layer(*pdf, 0), true);
        EXPECT_EQ(page_has_own_text_layer(*pdf, 1), false);
        EXPECT_EQ(page_has_own_text_layer(*pdf, 2), true);
    }
    const struct {
        std::string bytes;
        bool own;
    } pages[] = {
        {one_page("/Resources<</Font<</VelkoraOCR 4 0 R>>>>", "", "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"),
         false},
        {one_page("", "/Resources<</Font<</F1 4 0 R>>>>", "<</Type/Font/Subtype/Type0/BaseFont/VelkoraGlyphLess>>"),
         true},
        {one_page("/Resources<<>>"), false},
    };
    for (const auto& page : pages) {
        auto pdf = open_pdf(page.bytes);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(page_has_own_text_layer(*pdf, 0), page.own) << page.bytes;
    }
    EXPECT_FALSE(page_has_own_text_layer(*doc, 3));
}

TEST(TextLayer, TheGlyphlessFont) {
    TempFolder folder;
    auto doc = open_pdf(read_file(picture_fixture("text-scan.pdf")));
    ASSERT_TRUE(doc);
    ASSERT_OK(add_text_layer(*doc, 0, {{"слово", 40, 336, 140, 360, 0}}));
    const std::string path = write_whole(*doc, folder, "layer.pdf");

    // pdffonts: one line for the layer's font.
    const ToolResult fonts = run_tool({"pdffonts", path});
    ASSERT_EQ(fonts.exit_code, 0);
    EXPECT_TRUE(
        std::regex_search(fonts.output, std::regex(R"(\nVelkoraGlyphLess +CID TrueType +Identity-H +yes +no +yes )")))
        << fonts.output;

    const ObjectId type0 = *doc->text_layer_font.get();
    const PdfDictionary font = object_dictionary(*doc, type0.number);
    const PdfObject* descendants = font.find("DescendantFonts");
    ASSERT_TRUE(descendants && descendants->array() && descendants->array()->size() == 1);
    const PdfDictionary descendant = object_dictionary(*doc, descendants->array()->front().reference()->number);
    EXPECT_TRUE(descendant.find("Subtype")->is_name("CIDFontType2"));
    EXPECT_EQ(dict_get_integer(descendant, "DW"), 500);
    EXPECT_EQ(stream_data(*doc, reference_under(descendant, "CIDToGIDMap")), std::string(131072, '\0'));
    const std::string to_unicode = stream_data(*doc, reference_under(font, "ToUnicode"));
    EXPECT_EQ(to_unicode.size(), 347u);
    EXPECT_NE(to_unicode.find("1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\n"), std::string::npos);

    // The program: 572 bytes that fontTools lists as ten tables and FreeType opens.
    const PdfDictionary descriptor = followed(*doc, descendant, "FontDescriptor");
    EXPECT_TRUE(descriptor.find("FontName")->is_name("VelkoraGlyphLess"));
    const ObjectId program_id = reference_under(descriptor, "FontFile2");
    EXPECT_EQ(dict_get_integer(object_dictionary(*doc, program_id.number), "Length1"), 572);
    const auto program = FontBytes::hold(stream_data(*doc, program_id));
    ASSERT_EQ(program->size(), 572u);
    const ToolResult listed = run_tool(
        {"/usr/bin/python3", "-m", "fontTools.ttx", "-l", folder.write("glyphless.ttf", program->view())});
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    std::vector<std::string> tables;
    static const std::regex row(R"(\n    (\S{4}) +0x[0-9A-F]{8} +\d+ +\d+)");
    for (auto it = std::sregex_iterator(listed.output.begin(), listed.output.end(), row); it != std::sregex_iterator();
         ++it)
        tables.push_back((*it)[1].str());
    EXPECT_EQ(tables, (std::vector<std::string>{"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name",
                                                "post"}));
    const auto face = FontProgramView::open_sfnt(program);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->units_per_em(), 2048);
    EXPECT_EQ(face->glyph_count(), 2u);
    EXPECT_FALSE(face->glyph_has_outline(0));
    EXPECT_TRUE(face->glyph_has_outline(1));
    EXPECT_EQ(face->horizontal_advance(1), 1024);
    ASSERT_EQ(face->cmap_subtables().size(), 2u);
    EXPECT_EQ(face->cmap_subtables()[0].format, 6);
    const SfntFaceValues values = face->sfnt_values();
    EXPECT_EQ(values.os2_version, 3);
    EXPECT_EQ(values.weight_class, 400);
    EXPECT_EQ(values.fs_selection, 0x40);
    EXPECT_TRUE(values.fixed_pitch);
}

TEST(TextLayer, WordsComeBackFromTheScanUnchangedInPixels) {
    TempFolder folder;
    const std::string scan = picture_fixture("text-scan.pdf");  // 600 × 400 points
    auto doc = open_pdf(read_file(scan));
    ASSERT_TRUE(doc);
    const std::vector<TextLayerWord> upright = {
        {"Съешь", 40, 336, 140, 360, 0}, {"мягких", 180, 336, 280, 360, 0},
        {"Latin", 40, 276, 140, 300, 0}, {"words", 180, 276, 280, 300, 0},
        {"ёлка", 40, 216, 140, 240, 0},  {"смайл\xF0\x9F\x98\x80", 40, 156, 140, 180, 0},
    };
    std::vector<TextLayerWord> words = upright;
    words.push_back({"вверх", 500, 60, 524, 200, 90});
    // A word 120 long and 20 high turned by 30 degrees, about (300, 100).
    words.push_back({"наклон", 243.0385, 61.3397, 356.9615, 138.6603, 30});
    ASSERT_OK(add_text_layer(*doc, 0, words));
    const std::string path = write_whole(*doc, folder, "layer.pdf");
    const ToolResult check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

    // mutool reads every word whole. pdftotext (poppler 22.12) reads the upright and the turned
    // words whole, but breaks text at 30 degrees into single characters whatever made it; in x
    // order they spell the word.
    const std::string all = "Съешь мягких Latin words ёлка смайл\xEF\xBF\xBD вверх";
    const std::string mutool_text = (folder.path() / "mutool.txt").string();
    ASSERT_EQ(velkora::testing::run_tool_to_file({"mutool", "draw", "-q", "-F", "txt", "-o", mutool_text, path}), 0);
    EXPECT_EQ(tokens(read_file(mutool_text)), tokens(all + " наклон"));
    std::vector<std::string> poppler = tokens(run_tool({"pdftotext", "-q", path, "-"}).output);
    std::vector<BoxedWord> slanted;
    for (const BoxedWord& word : pdftotext_words(path))
        if (word.y0 > 400 - 150 && word.y1 < 400 - 50 && word.x0 > 235 && word.x1 < 365) slanted.push_back(word);
    std::sort(slanted.begin(), slanted.end(), [](const BoxedWord& a, const BoxedWord& b) { return a.x0 < b.x0; });
    std::string spelled;
    for (const BoxedWord& letter : slanted) {
        spelled += letter.text;
        const auto listed = std::find(poppler.begin(), poppler.end(), letter.text);
        ASSERT_NE(listed, poppler.end()) << letter.text;
        poppler.erase(listed);
    }
    EXPECT_EQ(spelled, "наклон");
    EXPECT_EQ(poppler, tokens(all));

    // pdftotext puts the upright words where the boxes are.
    const std::vector<BoxedWord> boxed = pdftotext_words(path);
    for (const TextLayerWord& word : upright) {
        const std::string text = word.text.starts_with("смайл") ? "смайл\xEF\xBF\xBD" : word.text;
        const auto found = std::find_if(boxed.begin(), boxed.end(), [&](const BoxedWord& b) { return b.text == text; });
        ASSERT_NE(found, boxed.end()) << text;
        EXPECT_NEAR(found->x0, word.x0, 0.05) << text;
        EXPECT_NEAR(found->x1, word.x1, 0.05) << text;
    }

    // The layer shows nothing.
    const auto without = render_page(scan, 0);
    const auto with = render_page(path, 0);
    ASSERT_TRUE(without && with);
    EXPECT_TRUE(without->samples == with->samples);
}
