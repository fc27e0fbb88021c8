// Rewriting one word inside its content stream: the operators written for each kind of text
// operation, the width kept, the font switch to a face, and the refusals that leave the document
// as it was.

#include "velkora-pdf/word_rewrite.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/writer.hpp"

#include "external_tool.hpp"
#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

// Widths of F1: 400 + (code mod 5) × 100 for codes 32 to 126; "Earth" is 3500 wide, "World" and
// "Hello" 3000, "Hey" 1600, "two" 1800 and "2" 400.
std::string widths_font(std::string_view base_font = "Helvetica") {
    // Neighbouring codes get different widths, so a width read for the wrong letter changes the
    // numbers in the expected streams. For "Hello": 72 mod 5 = 2 gives 600, then 500, 700, 700 and
    // 500, which makes 3000.
    std::string widths;
    for (int code = 32; code <= 126; ++code) widths += fmt::format("{} ", 400 + (code % 5) * 100);
    return fmt::format("<</Type/Font/Subtype/Type1/BaseFont/{}/FirstChar 32/Widths[{}]/Encoding/WinAnsiEncoding>>",
                       base_font, widths);
}

constexpr std::string_view kResources = "<</Font<</F1 5 0 R>>>>";

// The font is always object 5, which kResources names as F1. A test that passes another font
// dictionary changes how F1 behaves without touching the content.
PdfBuilder page_with(std::string_view content, std::string_view font = widths_font()) {
    PdfBuilder builder = testing::one_page(content, kResources);
    builder.object(5, std::string(font));
    return builder;
}

// Returns the decoded bytes of the page's first content stream only, which is enough for pages
// with a single stream. A failure or a page without streams gives an empty string.
std::string page_content(const PdfDocument& doc, std::uint64_t page = 0) {
    auto streams = page_content_streams(doc, page);
    EXPECT_TRUE(streams.has_value());
    return streams && !streams->empty() ? streams->front().content.data : std::string();
}

// Returns the word's id, the value the rewriting functions take. Tests also use it after an edit,
// to see that the new word can be read back and, where they compare the number, that its place
// among the words is the same.
std::optional<std::uint64_t> word_index(const PdfDocument& doc, std::string_view text, std::uint64_t page = 0) {
    auto words = page_words(doc, page);
    if (!words) return std::nullopt;
    for (const PdfWord& word : *words)
        if (word.text == text) return word.id;
    return std::nullopt;
}

// The whole set is static because the returned reference points into it. The face is looked up
// without a check, so the vendor directory must contain Liberation Sans.
const FontFace& liberation_sans() {
    static const FontSet set = [] {
        auto loaded = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
        EXPECT_TRUE(loaded.has_value());
        return loaded ? std::move(*loaded) : FontSet{};
    }();
    return *font_by_name(set, "liberationsans");
}

// Text in an embedded face is shown by glyph number, four hexadecimal digits for each letter, so
// the codes in the stream are not character codes. Each letter must exist in the face, as the
// glyph is dereferenced unchecked.
std::string glyph_ids(const FontFace& face, std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) out += fmt::format("{:04X}", *face_glyph(face, c));
    return out;
}

TEST(WordRewrite, OperatorsWrittenForEachKindOfOperation) {
    struct Case {
        const char* what;
        std::string content;
        std::string word;
        std::optional<std::string> new_text;
        std::string expected;
    };
    // A number in a TJ array is subtracted from the position in thousandths of the font size, so
    // new width minus old width keeps the following text in place: "Earth" for "World" gives 3500
    // - 3000 = 500, and "Hey" for "Hello" gives -1400. In the kerning case the old word is 3020
    // wide, because -20 moved it on, which gives -1420. With 0.5 Tc at size 7 each letter adds
    // 71.429, so 1814.286 - 3357.143 = -1542.857.
    const Case cases[] = {
        {"a word inside a Tj string", "BT /F1 12 Tf 10 700 Td (Hello World) Tj ET", "World", "Earth",
         "BT /F1 12 Tf 10 700 Td [<48656C6C6F204561727468> 500] TJ ET"},
        {"a narrower word that is the whole string", "BT /F1 12 Tf 10 700 Td (Hello) Tj ET", "Hello", "Hey",
         "BT /F1 12 Tf 10 700 Td [<486579> -1400] TJ ET"},
        {"the same width writes no number", "BT /F1 12 Tf (World) Tj ET", "World", "dlroW",
         "BT /F1 12 Tf [<646C726F57>] TJ ET"},
        {"a deletion leaves an empty string and the old width", "BT /F1 12 Tf (Hello) Tj ET", "Hello", std::nullopt,
         "BT /F1 12 Tf [<> -3000] TJ ET"},
        {"the bytes after the word follow the number", "BT /F1 10 Tf (one two three) Tj ET", "two", "2",
         "BT /F1 10 Tf [<6F6E652032> -1400 <207468726565>] TJ ET"},
        {"elements between the first and the last string go, their kerning counts",
         "BT /F1 12 Tf [(He) -20 (llo) ( world)] TJ ET", "Hello", "Hey",
         "BT /F1 12 Tf [<486579> -1420 <20776F726C64>] TJ ET"},
        {"the quote operator moves to the next line first", "BT /F1 12 Tf 14 TL (World) ' ET", "World", "Earth",
         "BT /F1 12 Tf 14 TL T* [<4561727468> 500] TJ ET"},
        {"the double quote sets its spacing first", "BT /F1 12 Tf 14 TL 2 0.5 (World) \" ET", "World", "Earth",
         "BT /F1 12 Tf 14 TL 2 Tw 0.5 Tc T* [<4561727468> 500] TJ ET"},
        {"a horizontal scale of 0 gives no adjustment", "BT /F1 12 Tf 0 Tz (Hello) Tj ET", "Hello", "Hey",
         "BT /F1 12 Tf 0 Tz [<486579>] TJ ET"},
        {"thousandths with three decimals", "BT /F1 7 Tf 0.5 Tc (World) Tj ET", "World", "Hey",
         "BT /F1 7 Tf 0.5 Tc [<486579> -1542.857] TJ ET"},
    };
    for (const Case& c : cases) {
        auto doc = page_with(c.content).load();
        ASSERT_NE(doc, nullptr);
        const auto index = word_index(*doc, c.word);
        ASSERT_TRUE(index) << c.what;
        auto result = c.new_text ? check_word_edit(*doc, 0, *index, *c.new_text, EditFont::own())
                                 : rewrite_word(*doc, 0, *index, std::nullopt, EditFont::own());
        ASSERT_OK(result);
        // In its own font the edit reports no face; a value here would mean that a substitute had
        // been used.
        EXPECT_FALSE(*result) << c.what;
        // The quote operators also move to the next line, which TJ does not, so T* has to be
        // written ahead of it. The double quote's two numbers become Tw and Tc in that order. They
        // stay set for later text, just as the original operator would have left them.
        EXPECT_EQ(page_content(*doc), c.expected) << c.what;
        // The rewritten page reads the new word where the old one was.
        if (c.new_text) {
            EXPECT_TRUE(word_index(*doc, *c.new_text)) << c.what;
        }
    }
}

// Writers that put no white space after an operator ("Tf[", "TL(") still get operations that
// stay apart from the bytes around them, whatever the rewrite begins with.
TEST(WordRewrite, OperationsWrittenWithoutWhiteSpaceStayApart) {
    struct Case {
        const char* what;
        std::string content;
        std::string word, new_text;
        std::string expected;
    };
    // A number or a T* placed straight after "Td" or "TL" would run into one token with it, so a
    // space is written first. A bracket ends the token by itself, and "Tf[" gets none. In the
    // first case the next word starts 30 / 12 × 1000 = 2500 on, and "Hello" is squeezed from 3000
    // to 1900. The array number then takes back (1900 - 1600) / 0.633333 = 473.684, and Tz returns
    // to 100.
    const Case cases[] = {
        {"a condensed word first in its array", "BT/F1 12 Tf 10 700 Td[(Hey)]TJ 30 0 Td(two)Tj ET", "Hey", "Hello",
         "BT/F1 12 Tf 10 700 Td 63.3333 Tz [<48656C6C6F> 473.684] TJ 100 Tz 30 0 Td(two)Tj ET"},
        {"the quote operator after an operator", "BT/F1 12 Tf 14 TL(World)' ET", "World", "Earth",
         "BT/F1 12 Tf 14 TL T* [<4561727468> 500] TJ ET"},
        {"a string after an operator", "BT/F1 12 Tf(Hello)Tj ET", "Hello", "Hey", "BT/F1 12 Tf[<486579> -1400] TJ ET"},
    };
    for (const Case& c : cases) {
        auto doc = page_with(c.content).load();
        ASSERT_NE(doc, nullptr);
        const auto index = word_index(*doc, c.word);
        ASSERT_TRUE(index) << c.what;
        ASSERT_OK(check_word_edit(*doc, 0, *index, c.new_text, EditFont::own()));
        EXPECT_EQ(page_content(*doc), c.expected) << c.what;
        EXPECT_TRUE(word_index(*doc, c.new_text)) << c.what;
    }
}

TEST(WordRewrite, AFaceIsShownBetweenTwoFontSwitches) {
    const FontFace& face = liberation_sans();
    auto doc = page_with("BT /F1 12 Tf 10 700 Td (Hello World) Tj ET").load();
    ASSERT_NE(doc, nullptr);
    // GivenFace uses the face even though F1 has every letter.
    auto result = check_word_edit(*doc, 0, 1, "Earth", EditFont::given(face));
    ASSERT_OK(result);
    EXPECT_EQ(*result, (UsedFace{"liberationsans", "Liberation Sans"}));
    // Earth in Liberation Sans: the widths of its /W (1366, 1139, 682, 569 and 1139 per 2048
    // units give 667, 556, 333, 278, 556), 2390 in all, against World's 3000.
    EXPECT_EQ(page_content(*doc), "BT /F1 12 Tf 10 700 Td [<48656C6C6F20>] TJ /VelkoraF-liberationsans 12 Tf [<" +
                                      glyph_ids(face, U"Earth") + "> -610] TJ /F1 12 Tf ET");
    // The new font is added beside F1 under the name used in the stream. Losing F1 from the
    // resources would break the first part of the line and the switch back.
    auto resources = page_resources(*doc, 0);
    ASSERT_OK(resources);
    const PdfObject* fonts = resources->find("Font");
    ASSERT_TRUE(fonts != nullptr && fonts->dictionary() != nullptr);
    EXPECT_TRUE(fonts->dictionary()->contains("VelkoraF-liberationsans"));
    EXPECT_TRUE(fonts->dictionary()->contains("F1"));
}

TEST(WordRewrite, AMissingLetterFailsOrSubstitutes) {
    // With a single face in the set, the substitute can only be this one.
    FontSet set;
    set.faces.push_back(liberation_sans());
    const std::string content = "BT /F1 12 Tf (Hello World) Tj ET";

    auto own = page_with(content).load();
    // The message names the font by its /BaseFont and gives the first letter that is missing.
    auto failed = check_word_edit(*own, 0, 0, "Привет", EditFont::own());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(pdf_error_to_string(failed.error()),
              "в шрифте «Helvetica» нет буквы «П», правка без подстановки шрифта невозможна");
    EXPECT_FALSE(has_modified_objects(*own));

    auto substituted = page_with(content).load();
    auto used = check_word_edit(*substituted, 0, 0, "Привет", EditFont::own_or_substitute(set));
    ASSERT_OK(used);
    ASSERT_TRUE(*used);
    EXPECT_EQ((*used)->key, "liberationsans");
    // The words keep their numbers although the first one is now shown in another font, so an id
    // found before the edit still leads to the same place.
    EXPECT_EQ(word_index(*substituted, "Привет"), 0u);
    EXPECT_EQ(word_index(*substituted, "World"), 1u);

    // A font that cannot encode at all is no reason to substitute; nothing is embedded.
    auto type3 = page_with(content, "<</Type/Font/Subtype/Type3/Widths[]>>").load();
    auto refused = check_word_edit(*type3, 0, 0, "Привет", EditFont::own_or_substitute(set));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), PdfErrorKind::WordNotEditable);
    EXPECT_FALSE(has_modified_objects(*type3));
}

TEST(WordRewrite, NewTextIsOneTrimmedWord) {
    struct Case {
        std::string text;
        std::optional<std::string> error;
    };
    // White space around the word is cut off, and any left inside is refused. That includes
    // Unicode spaces: C2 A0 is the no-break space and E3 80 80 the ideographic one, so the fourth
    // text is empty once trimmed. The literal is split after \xA0 because the "b" of "break" would
    // otherwise be read as another hexadecimal digit.
    const Case cases[] = {
        {"  Earth\t", std::nullopt},
        {"two words", "правка не выполнена: в слове не может быть пробела: правится одно слово"},
        {"no\xC2\xA0"
         "break",
         "правка не выполнена: в слове не может быть пробела: правится одно слово"},
        {" \xE3\x80\x80 ", "правка не выполнена: новое слово пустое"},
        {"", "правка не выполнена: новое слово пустое"},
    };
    for (const Case& c : cases) {
        auto doc = page_with("BT /F1 12 Tf (World) Tj ET").load();
        auto result = check_word_edit(*doc, 0, 0, c.text, EditFont::own());
        if (!c.error) {
            ASSERT_OK(result);
            EXPECT_EQ(word_index(*doc, "Earth"), 0u);
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(pdf_error_to_string(result.error()), *c.error);
        EXPECT_FALSE(has_modified_objects(*doc));
    }
}

// Two pages: `first` and `second` are their /Contents and /Resources texts.
std::unique_ptr<PdfDocument> two_pages(std::string_view first, std::string_view second,
                                       std::initializer_list<std::pair<std::uint32_t, std::string>> objects) {
    // Pages are objects 3 and 4 and the shared font is object 5, so the extra objects start at 6.
    // Their bodies are written as they stand, streams included.
    PdfBuilder builder;
    builder.pages({3, 4});
    builder.object(3, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]{}>>", first));
    builder.object(4, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]{}>>", second));
    builder.object(5, widths_font());
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.load();
}

TEST(WordRewrite, RefusalsLeaveTheDocumentUnchanged) {
    // The lengths are counted by hand and must follow any change of the text. The text operators
    // take 26 bytes; the first stream also counts the two line feeds after them, which gives 28,
    // while the form does not count its last one.
    const std::string stream6 = "<</Length 28>>\nstream\nBT /F1 12 Tf (Hello) Tj ET\n\nendstream";
    const std::string form7 =
        "<</Type/XObject/Subtype/Form/BBox[0 0 500 50]/Resources<</Font<</F1 5 0 R>>>>/Length 26>>\nstream\n"
        "BT /F1 12 Tf (Hello) Tj ET\nendstream";
    struct Case {
        const char* what;
        std::unique_ptr<PdfDocument> doc;
        std::uint64_t word;
        std::string error;
    };
    // The first case spells /Contents as a reference on one page and as an array on the other, so
    // sharing must be found in both forms. In the second, page two has no content and only lists
    // the form in its resources, and that is already enough to refuse. The third joins "Hel" and
    // "lo" into one word that no single operator shows.
    Case cases[] = {
        {"a content stream two pages list",
         two_pages("/Contents 6 0 R/Resources<</Font<</F1 5 0 R>>>>",
                   "/Contents[6 0 R]/Resources<</Font<</F1 5 0 R>>>>", {{6, stream6}}),
         0, "слово нельзя править: поток содержимого общий для нескольких страниц"},
        {"a form two pages paint",
         two_pages("/Contents 6 0 R/Resources<</XObject<</X 7 0 R>>>>", "/Resources<</XObject<</X 7 0 R>>>>",
                   {{6, "<</Length 6>>\nstream\n/X Do\nendstream"}, {7, form7}}),
         0, "слово нельзя править: форма с этим текстом общая для нескольких страниц"},
        {"a word split between two Tj", page_with("BT /F1 12 Tf (Hel) Tj (lo) Tj ET").load(), 0,
         "слово нельзя править: слово разбито между операторами показа текста"},
        {"no such word", page_with("BT /F1 12 Tf (Hello) Tj ET").load(), 9,
         "правка не выполнена: слова с номером 9 нет"},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.doc, nullptr) << c.what;
        // Both modes run on the same document one after the other and must give the same reason,
        // so offering another face does not get past these limits.
        for (const EditFont& mode : {EditFont::own(), EditFont::given(liberation_sans())}) {
            auto result = check_word_edit(*c.doc, 0, c.word, "Earth", mode);
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_EQ(pdf_error_to_string(result.error()), c.error) << c.what;
        }
        EXPECT_FALSE(has_modified_objects(*c.doc)) << c.what;
    }
    // A stream only one page lists passes.
    auto single = two_pages("/Contents 6 0 R/Resources<</Font<</F1 5 0 R>>>>", "", {{6, stream6}});
    ASSERT_OK(check_word_edit(*single, 0, 0, "Earth", EditFont::own()));
}

TEST(WordRewrite, AStreamThatDecodesOnlyInPartIsNotWrittenBack) {
    // The percent sign starts a comment, so the filler letters after it are not read as operators.
    // The fixed seed yields the same letters on each run, and since they compress poorly the
    // filler takes up nearly all of the deflated data. Cutting 40 bytes from the end therefore
    // costs part of the filler and leaves "Hello" readable.
    std::string content = "BT /F1 12 Tf (Hello) Tj ET\n%";
    std::uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        content += static_cast<char>('a' + (seed >> 16) % 26);
    }
    std::string deflated = testing::zlib_compress(content);
    deflated.resize(deflated.size() - 40);
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>");
    builder.stream(4, "/Filter/FlateDecode", deflated);
    builder.object(5, widths_font());
    auto doc = builder.load();
    ASSERT_NE(doc, nullptr);
    // Reading tolerates the damage and still finds the word. Writing must not, since storing only
    // the decoded part would drop the rest of the stream for good.
    ASSERT_EQ(word_index(*doc, "Hello"), 0u);
    auto result = check_word_edit(*doc, 0, 0, "Earth", EditFont::own());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(pdf_error_to_string(result.error()),
              "правка не выполнена: поток содержимого повреждён: правка потеряла бы его конец");
    EXPECT_FALSE(has_modified_objects(*doc));
}

TEST(WordRewrite, AFormWithoutResourcesGetsThoseItIsPaintedWith) {
    // Form 7 has no /Resources: its F1 is the page's. The face added to it must not hide F1.
    PdfBuilder builder = testing::one_page("q 1 0 0 1 50 600 cm /X Do Q", "<</Font 8 0 R/XObject<</X 7 0 R>>>>");
    builder.object(5, widths_font());
    builder.stream(7, "/Type/XObject/Subtype/Form/BBox[0 0 500 50]", "BT /F1 12 Tf 0 10 Td (Hello World) Tj ET");
    builder.object(8, "<</F1 5 0 R>>");
    auto doc = builder.load();
    ASSERT_NE(doc, nullptr);
    auto result = check_word_edit(*doc, 0, 0, "Earth", EditFont::given(liberation_sans()));
    ASSERT_OK(result);
    // Once a form has /Resources of its own, names are looked up there and no longer in the
    // page's. The new dictionary must therefore carry F1 along with the added face, or "Hello"
    // would lose its font.
    const auto form = load_object(*doc, 7, 0);
    ASSERT_OK(form);
    std::string dict;
    write_dictionary(form->stream()->dict, dict);
    EXPECT_NE(dict.find("/Resources <</Font <</F1 5 0 R/VelkoraF-liberationsans "), std::string::npos) << dict;
    // The page's own font dictionary is left alone.
    std::string page_fonts;
    // Object 8 is shared with the page, so the form must get a copy of its entries; adding the
    // face in place would change the page's fonts too.
    write_object(*load_object(*doc, 8, 0), page_fonts);
    EXPECT_EQ(page_fonts, "<</F1 5 0 R>>");

    auto bytes = write_full_document(*doc);
    ASSERT_OK(bytes);
    testing::TempFolder folder;
    const std::string path = folder.write("form.pdf", *bytes);
    EXPECT_TRUE(testing::qpdf_check_is_clean(testing::qpdf_check(path)));
    const std::string text = testing::pdftotext(path);
    // The new word must also come first for an outside reader. If "Earth" is not found, find()
    // returns the largest value and the comparison fails.
    EXPECT_LT(text.find("Earth"), text.find("World")) << text;
}

TEST(WordRewrite, FontResourceNameIsTheTfOperand) {
    // A resource name holding an escaped slash, on the page and inside a form.
    PdfBuilder builder = testing::one_page("BT /A#2FB 12 Tf (Hello) Tj ET /X Do",
                                           "<</Font<</A#2FB 5 0 R>>/XObject<</X 7 0 R>>>>");
    builder.object(5, widths_font());
    builder.stream(7, "/Type/XObject/Subtype/Form/BBox[0 0 500 50]/Resources<</Font<</A#2FB 5 0 R>>>>",
                   "BT /A#2FB 12 Tf (World) Tj ET");
    auto doc = builder.load();
    ASSERT_NE(doc, nullptr);
    auto words = page_words(*doc, 0);
    ASSERT_OK(words);
    ASSERT_EQ(words->size(), 2u);
    // #2F is the escape for a slash inside a name, so the resource name is held decoded as A/B.
    EXPECT_EQ((*words)[0].font_resource_name, "A/B");
    EXPECT_EQ((*words)[1].font_resource_name, "A/B");
    ASSERT_OK(check_word_edit(*doc, 0, 1, "Earth", EditFont::given(liberation_sans())));
    const auto form = load_object(*doc, 7, 0);
    auto body = decode_stream(*doc, form->stream()->dict, form->stream()->data);
    ASSERT_OK(body);
    // Switching back to the old font means writing its name again, and the slash must be escaped
    // once more: "/A/B" would be read as two names.
    EXPECT_TRUE(body->data.ends_with("/A#2FB 12 Tf ET")) << body->data;
}

// A splice whose result would read worse than the stream did is not stored; one that only
// changes operands is.
TEST(WordRewrite, ASpliceThatWouldBreakTheStreamIsNotStored) {
    auto doc = page_with("q BT /F1 12 Tf (Hello) Tj ET Q").load();
    ASSERT_NE(doc, nullptr);
    auto scan = extract_page_text(*doc, 0);
    ASSERT_OK(scan);
    // The operators are q, BT, Tf and Tj, so index 3 is the one that shows the text. Its range
    // covers the operand as well, which is why the replacements below bring their own string.
    const ContentOp& shown = scan->ops[3];
    ASSERT_EQ(shown.operator_name, "Tj");
    const ObjectId stream = scan->content.segments.at(0).stream;
    // Each text breaks the stream in its own way: a Q inside the text object that leaves the last
    // one without a partner, a string with no operator to take it, and a second BT before the
    // first has ended.
    for (const std::string_view broken : {"(Hey) Tj Q", "(Hey)", "(Hey) Tj BT"}) {
        auto spliced = splice_content_stream(*doc, scan->content, scan->ops, stream, shown.range.start, shown.range.end,
                                             broken);
        ASSERT_FALSE(spliced.has_value()) << broken;
        EXPECT_EQ(pdf_error_to_string(spliced.error()),
                  "Правка не применена: после неё страница читалась бы с ошибкой");
        EXPECT_FALSE(has_modified_objects(*doc)) << broken;
    }
    // The scan made before the loop is still used here. That holds only because the refused
    // splices changed nothing; after a stored one the ranges would have to be read again.
    ASSERT_OK(splice_content_stream(*doc, scan->content, scan->ops, stream, shown.range.start, shown.range.end,
                                    "[(Hey) 100] TJ"));
    EXPECT_EQ(page_content(*doc), "q BT /F1 12 Tf [(Hey) 100] TJ ET Q");
}

TEST(WordRewrite, PieceFunctions) {
    JoinedContent content;
    content.bytes = "abc\ndefgh";
    // The line feed at offset 3 joins the two streams and belongs to neither segment. Offsets 5 to
    // 9 lie in the second, which starts at 4, and become 1 to 5 within object 6. The range from 2
    // to 5 touches both streams and so has no single place to be written to.
    content.segments = {{ObjectId{4, 0}, 0, 3}, {ObjectId{6, 0}, 4, 9}};
    EXPECT_EQ(find_content_segment(content, 5, 9), (SegmentRange{ObjectId{6, 0}, 1, 5}));
    EXPECT_EQ(find_content_segment(content, 2, 5), std::nullopt);

    PdfFont font = new_pdf_font("F", FontKind::Type1);
    font.has_widths = true;
    font.first_char = 65;
    // Widths count from first_char, so 500 belongs to A and 600 to B. At size 10 they are 5 and 6;
    // the spacing of 1 is added to each letter before the scale of 0.5, which gives 3 + 3.5 = 6.5.
    font.widths = {500.0, 600.0};
    font.char_to_code = {{U'A', 65}, {U'B', 66}};
    auto encoded = encode_word_in_pdf_font(font, "AB", 10, 0.5, 1);
    ASSERT_OK(encoded);
    EXPECT_EQ(encoded->codes, "AB");
    EXPECT_DOUBLE_EQ(encoded->width, (5.0 + 1) * 0.5 + (6.0 + 1) * 0.5);
    // The face has the A but not the second letter, so the message must name the letter that
    // failed and not the first one of the word.
    auto missing = encode_word_in_face(liberation_sans(), "A\xE4\xB8\x80", 10, 1, 0);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(pdf_error_to_string(missing.error()),
              "в шрифте «Liberation Sans» нет буквы «\xE4\xB8\x80», правка без подстановки шрифта невозможна");
}

}  // namespace
}  // namespace velkora::pdf
