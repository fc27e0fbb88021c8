// The word layer of a page: content words, then recognised words, their ids, boxes in the view
// frame, editability without the font set and the style of the last print on the scan.

#include "velkora-documents/words/layer/page_word_layer.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-documents/words/layer/word_style.hpp"

#include "documents_fixture.hpp"
#include "layer_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Two visible words, one drawn invisibly, one painted over by a picture, and one invisible word
// shown by two operators (a word with its own reason against editing).
constexpr std::string_view kMixedContent =
    "BT /F1 10 Tf 100 700 Td (alpha beta) Tj ET "
    "BT 3 Tr /F1 10 Tf 100 600 Td (layer) Tj ET "
    "BT /F1 10 Tf 100 500 Td (under) Tj ET q 40 0 0 40 95 490 cm /Im Do Q "
    "BT 3 Tr /F1 10 Tf 100 400 Td (sp) Tj (lit) Tj ET";

struct Layer {
    DocumentsHarness h;
    OpenDocument document;

    explicit Layer(std::string bytes = text_pages_pdf({std::string(kMixedContent)}))
        : document(make_document(5, "/a.pdf", std::move(bytes))) {}

    void load_fonts(std::vector<FontFace> faces = {}) {
        h.documents.font_set = std::make_shared<const FontSet>(FontSet{std::move(faces)});
    }
    PageWordLayer words(std::uint64_t page = 0) { return page_word_layer(h.documents, document, page); }
};

std::vector<std::uint64_t> ids_of(const PageWordLayer& layer) {
    std::vector<std::uint64_t> ids;
    for (const PageWord& word : layer.words) ids.push_back(word.id);
    return ids;
}

ScanWordEdit printed(std::uint64_t index, bool layer_word = false) {
    ScanWordEdit print;
    print.face = "PTSans";
    print.size = 12.0;
    print.ink = RgbColor{0.0, 0.5, 1.0};
    print.index = index;
    print.layer_word = layer_word;
    print.underline = true;
    return print;
}

WordEdit scan_edit(ScanWordEdit print, std::uint64_t page = 0, double x = 0.0, double y = 0.0) {
    WordEdit edit;
    edit.page = page;
    edit.word = print.index;
    edit.x = x;
    edit.y = y;
    edit.scan = std::move(print);
    return edit;
}

}  // namespace

TEST(PageWordLayer, ContentWordsFirstThenRecognisedWords) {
    Layer l;
    recognise(l.document, 0, {scan_word("один", 300, 100, 340, 112), scan_word("два", 350, 100, 380, 112)});
    const PageWordLayer layer = l.words();
    EXPECT_FALSE(layer.error);
    ASSERT_EQ(ids_of(layer), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
    const std::vector<std::string> texts = {"alpha", "beta", "layer", "under", "split", "один", "два"};
    for (std::size_t i = 0; i < layer.words.size(); ++i) EXPECT_EQ(layer.words[i].text, texts[i]) << i;

    const PageWord& alpha = layer.words[0];
    EXPECT_DOUBLE_EQ(alpha.x, 100.0);
    EXPECT_DOUBLE_EQ(alpha.w, 25.0);  // five glyphs of 5 points
    EXPECT_EQ(alpha.font, "Five");    // the /BaseFont, not the resource key F1
    EXPECT_FALSE(alpha.ocr);
    EXPECT_EQ(alpha.angle, 0.0);

    const PageWord& one = layer.words[5];
    EXPECT_TRUE(one.ocr);
    EXPECT_FALSE(one.covered);
    EXPECT_EQ(one.font, kRecognitionFontName);
    EXPECT_EQ((std::array{one.x, one.y, one.w, one.h}), (std::array{300.0, 100.0, 40.0, 12.0}));
}

TEST(PageWordLayer, UnreadableContentStillListsRecognisedWordsFromZero) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
                                        content_stream(" /Filter /FlateDecode", "these bytes are not deflated")};
    Layer l(build_pdf(objects));
    recognise(l.document, 0, {scan_word("первое", 10, 10, 60, 20), scan_word("второе", 70, 10, 120, 20)});
    const PageWordLayer layer = l.words();
    const auto content = pdf::page_words(*l.document.pdf, 0);
    ASSERT_FALSE(content);
    EXPECT_EQ(layer.error, pdf::pdf_error_to_string(content.error()));
    EXPECT_EQ(ids_of(layer), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(layer.words[0].text, "первое");
}

TEST(PageWordLayer, PageOutOfRange) {
    Layer l;
    const PageWordLayer layer = l.words(1);
    EXPECT_TRUE(layer.words.empty());
    EXPECT_EQ(layer.error, kNoPageText);
    EXPECT_EQ(page_words_for_render(l.h.documents, l.document, 1).error(), "Страницы 2 нет");
}

TEST(PageWordLayer, DeletedRecognisedWordKeepsItsPlace) {
    Layer l(text_pages_pdf({""}));
    l.load_fonts();
    recognise(l.document, 0, {scan_word("а", 0, 0, 5, 5), scan_word("", 10, 0, 15, 5), scan_word("в", 20, 0, 25, 5)});
    const PageWordLayer layer = l.words();
    ASSERT_EQ(ids_of(layer), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(layer.words[0].editable);
    EXPECT_EQ(layer.words[1].text, "");
    EXPECT_FALSE(layer.words[1].editable);
    EXPECT_EQ(layer.words[1].why_not, kDeletedWordText);
    EXPECT_EQ(layer.words[2].text, "в");
    EXPECT_TRUE(layer.words[2].editable);
}

TEST(PageWordLayer, WhatNeedsTheFontSet) {
    struct Expected {
        bool covered;
        bool editable_without_fonts;
        std::optional<std::string_view> why_without_fonts;
        bool editable_with_fonts;
        std::optional<std::string_view> why_with_fonts;
    };
    const Expected expected[] = {
        {false, true, std::nullopt, true, std::nullopt},                // alpha
        {false, true, std::nullopt, true, std::nullopt},                // beta
        {true, false, kCoveredWordNeedsFontsText, true, std::nullopt},  // invisible
        {true, false, kCoveredWordNeedsFontsText, true, std::nullopt},  // under a picture
        {true, false, pdf::kWordSplitAcrossOperators, false, pdf::kWordSplitAcrossOperators},
        {false, false, kRecognisedWordNeedsFontsText, true, std::nullopt},  // recognised
    };
    Layer l;
    recognise(l.document, 0, {scan_word("скан", 300, 100, 340, 112)});
    for (const bool fonts : {false, true}) {
        if (fonts) l.load_fonts();
        const PageWordLayer layer = l.words();
        ASSERT_EQ(layer.words.size(), std::size(expected));
        for (std::size_t i = 0; i < layer.words.size(); ++i) {
            const PageWord& word = layer.words[i];
            const Expected& e = expected[i];
            EXPECT_EQ(word.covered, e.covered) << word.text;
            EXPECT_EQ(word.editable, fonts ? e.editable_with_fonts : e.editable_without_fonts) << word.text;
            const auto why = fonts ? e.why_with_fonts : e.why_without_fonts;
            EXPECT_EQ(word.why_not, why ? std::optional<std::string>(*why) : std::nullopt) << word.text;
        }
    }
}

// Words drawn invisibly are those of a recognised text layer, whatever covers them; a word drawn
// under a picture in a visible mode is not, nor is a word recognised in this run (its own kind).
TEST(PageWordLayer, InvisibleWordsAreOfARecognisedLayer) {
    Layer l(
        text_pages_pdf({"BT /F1 10 Tf 100 500 Td (under) Tj ET q 40 0 0 40 95 490 cm /Im Do Q "
                        "BT /F1 10 Tf 100 700 Td (plain) Tj ET BT 3 Tr /F1 10 Tf 100 600 Td (layer) Tj ET"}));
    recognise(l.document, 0, {scan_word("скан", 300, 100, 340, 112)});
    std::vector<std::tuple<std::string, bool, bool>> found;
    for (const PageWord& word : l.words().words) found.emplace_back(word.text, word.covered, word.layer);
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"under", true, false}, {"plain", false, false}, {"layer", true, true}, {"скан", false, false}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(page_word_json(l.words().words[2])["layer"], Json(true));
}

TEST(PageWordLayer, ANewRecognitionRunHidesTheOldWords) {
    Layer l;
    recognise(l.document, 0, {scan_word("старое", 300, 100, 340, 112)});
    ASSERT_EQ(l.words().words.size(), 6u);
    l.document.recognition_generation += 1;
    const PageWordLayer layer = l.words();
    EXPECT_EQ(layer.words.size(), 5u);
    EXPECT_TRUE(std::none_of(layer.words.begin(), layer.words.end(), [](const PageWord& w) { return w.ocr; }));
}

TEST(PageWordLayer, BoxesAndAnglesOfATurnedPage) {
    // The page is 600 × 800 and shown turned by 90 degrees: 800 wide, 600 high.
    Layer turned(text_pages_pdf({"BT /F1 10 Tf 100 700 Td (word) Tj ET"}, "/MediaBox [0 0 600 800] /Rotate 90"));
    Layer upright(text_pages_pdf({"BT /F1 10 Tf 100 700 Td (word) Tj ET"}));
    for (Layer* l : {&turned, &upright}) recognise(l->document, 0, {scan_word("скан", 100, 700, 150, 720, 95)});

    const PageRender shown = page_words_for_render(turned.h.documents, turned.document, 0).value();
    EXPECT_EQ((std::array{shown.width_pt, shown.height_pt}), (std::array{800.0, 600.0}));
    const PageWord& scan = shown.words[1];
    // (x, y) of user space shows at (y, 600 - x).
    EXPECT_EQ((std::array{scan.x, scan.y, scan.w, scan.h}), (std::array{700.0, 450.0, 20.0, 50.0}));
    EXPECT_DOUBLE_EQ(scan.angle, 5.0);
    EXPECT_DOUBLE_EQ(shown.words[0].y, 600.0 - 120.0);  // the word ends at x = 100 + 4 × 5
    EXPECT_DOUBLE_EQ(shown.words[0].h, 20.0);
    // The content word runs down the turned page, the recognised word at 95 degrees across it.
    EXPECT_EQ(shown.words[0].turn, 270);
    EXPECT_EQ(scan.turn, 0);

    const PageRender flat = page_words_for_render(upright.h.documents, upright.document, 0).value();
    EXPECT_EQ((std::array{flat.width_pt, flat.height_pt}), (std::array{600.0, 800.0}));
    const PageWord& same = flat.words[1];
    EXPECT_EQ((std::array{same.x, same.y, same.w, same.h}), (std::array{100.0, 700.0, 50.0, 20.0}));
    EXPECT_DOUBLE_EQ(same.angle, 95.0);
    EXPECT_DOUBLE_EQ(flat.words[0].x, 100.0);
    EXPECT_DOUBLE_EQ(flat.words[0].w, 20.0);
    EXPECT_EQ(flat.words[0].turn, 0);
    EXPECT_EQ(same.turn, 90);
}

// A content word's angle says which way its text runs on the page as shown, so that the view
// draws the word, and its editor, along it: down the page at /Rotate 90, up it at /Rotate 270.
TEST(PageWordLayer, ContentWordsRunAcrossAPageShownTurned) {
    const std::pair<int, double> cases[] = {{0, 0.0}, {90, -90.0}, {180, 180.0}, {270, 90.0}};
    for (const auto& [rotate, angle] : cases) {
        Layer l(text_pages_pdf({"BT /F1 10 Tf 100 700 Td (word) Tj ET"},
                               "/MediaBox [0 0 600 800] /Rotate " + std::to_string(rotate)));
        const PageWordLayer layer = l.words();
        ASSERT_EQ(layer.words.size(), 1u);
        EXPECT_DOUBLE_EQ(layer.words[0].angle, angle) << "/Rotate " << rotate;
        EXPECT_EQ(page_word_json(layer.words[0])["angle"], Json(angle)) << "/Rotate " << rotate;
    }
    // A word drawn turned on an upright page runs as it is drawn: up the page.
    Layer up(text_pages_pdf({"BT /F1 10 Tf 0 1 -1 0 100 300 Tm (word) Tj ET"}));
    EXPECT_DOUBLE_EQ(up.words().words.at(0).angle, 90.0);
}

TEST(PageWordLayer, FontOfAWordPrintedInAFaceOfTheSet) {
    Layer l(text_pages_pdf({""}));
    RecognizedWord printed_word = scan_word("новое", 0, 0, 30, 10);
    printed_word.face = "ptsans-regular";
    RecognizedWord unknown_face = printed_word;
    unknown_face.face = "Нет такого";
    recognise(l.document, 0, {printed_word, unknown_face});
    EXPECT_EQ(l.words().words[0].font, kRecognitionFontName);  // no font set: no face names
    FontFace face;
    face.key = "ptsans-regular";
    face.label = "PT Sans";
    face.postscript_name = "PTSans-Regular";
    l.load_fonts({face});
    const PageWordLayer layer = l.words();
    EXPECT_EQ(layer.words[0].font, "PTSans-Regular");
    EXPECT_EQ(layer.words[1].font, kRecognitionFontName);
}

TEST(PageWordLayer, StyleOfTheNewestPrintOnTheScan) {
    Layer l;
    l.load_fonts();
    recognise(l.document, 0, {scan_word("раз", 300, 100, 340, 112), scan_word("два", 350, 100, 380, 112)});
    auto style_json = [&](std::size_t word) { return dump_json(page_word_json(l.words().words.at(word))["style"]); };
    const std::size_t second = 6;  // five content words, then "раз" and "два"

    push_word_edit(l.document, scan_edit(printed(1)));
    EXPECT_EQ(style_json(second),
              R"({"faceId":"PTSans","size":12.0,"color":"#0080ff","underline":true,"strike":false,"similarity":null})");
    EXPECT_EQ(style_json(second - 1), "null");
    // An edit on another page or of the other word changes nothing.
    push_word_edit(l.document, scan_edit(printed(1), 1));
    ScanWordEdit other = printed(0);
    other.face = "Other";
    push_word_edit(l.document, scan_edit(other));
    EXPECT_NE(style_json(second).find("PTSans"), std::string::npos);
    // Deleting the word: its newest edit only covers it, so it has no style any more.
    ScanWordEdit erase = printed(1);
    erase.erase_only = true;
    erase.face.clear();
    push_word_edit(l.document, scan_edit(erase));
    EXPECT_EQ(style_json(second), "null");

    // A word of the page's own text layer is matched by position, within 0.5 of its x0 and y0.
    const auto layer = pdf::page_words(*l.document.pdf, 0).value();
    const pdf::Box box = layer[2].bbox;  // "layer", drawn invisibly
    push_word_edit(l.document, scan_edit(printed(2, true), 0, box.x0 + 0.5, box.y0));
    EXPECT_EQ(style_json(2), "null");
    push_word_edit(l.document, scan_edit(printed(2, true), 0, box.x0 + 0.4, box.y0 - 0.4));
    EXPECT_NE(style_json(2), "null");
}

TEST(WordStyle, InkAsHexadecimalText) {
    struct Case {
        double r, g, b;
        const char* text;
    };
    const Case cases[] = {
        {0.0, 0.5, 1.0, "#0080ff"},
        {0.002, 0.998, 0.5, "#01fe80"},  // 0.51 and 254.49 to the nearest, 127.5 away from zero
        {-1.0, 2.0, std::nan(""), "#00ff00"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_colour(c.r, c.g, c.b), c.text);
    WordEdit digital;
    EXPECT_FALSE(word_style_from_edit(digital));
}

// The key lists that --describe hands to the interface are the keys page_word_json writes.
TEST(PageWordJson, KeysAreTheDescribedOnes) {
    PageWord word;
    word.style = PageWordStyle{};
    const Json json = page_word_json(word);
    std::vector<std::string_view> keys, style_keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.emplace_back(it.key());
    for (auto it = json["style"].begin(); it != json["style"].end(); ++it) style_keys.emplace_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string_view>(kPageWordKeys.begin(), kPageWordKeys.end())));
    EXPECT_EQ(style_keys, (std::vector<std::string_view>(kPageWordStyleKeys.begin(), kPageWordStyleKeys.end())));
}
