// Annotations and form fields under redaction areas: a reportlab form read back with qpdf, and
// small files built here for the rules on rectangles, /Annots and field chains.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/page_tree.hpp"

#include "outside_checks.hpp"
#include "redacted_file.hpp"
#include "text/pdf_builder.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// A dictionary of the "qpdf" part of a dump, following a reference string.
const nlohmann::json& followed(const nlohmann::json& dump, const nlohmann::json& value) {
    // In qpdf's JSON a reference is a string such as "6 0 R", so a string is looked up and another
    // kind of value is handed back as it is. One level is followed, and a string passed in must be
    // a reference, because at() throws on a key the dump does not have. The result points into its
    // arguments, which have to outlive it.
    return value.is_string() ? json_object(dump, value.get<std::string>()) : value;
}

TEST(AnnotationRedaction, AFieldAndALinkUnderAreasLeaveThePageAndTheFieldKeepsNoValue) {
    const std::string source = fixture_path("reportlab-form.pdf");
    TempFolder folder("velkora-redaction");
    // The field's widget (120, 730)-(320, 754) and the link (72, 685)-(160, 702).
    const std::string out = redacted_file(folder, source, {{0, {{150, 735, 200, 745}, {80, 688, 100, 698}}}});
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(out)));

    const nlohmann::json dump = qpdf_json(out);
    const nlohmann::json& page = json_object(dump, dump.at("pages").at(0).at("object").get<std::string>());
    // The page may lose /Annots or keep it empty, as a direct array or behind a reference.
    // contains() has to come first because at() throws on an absent key.
    EXPECT_TRUE(!page.contains("/Annots") || followed(dump, page.at("/Annots")).empty()) << page.dump();

    const nlohmann::json& trailer = dump.at("qpdf").at(1).at("trailer").at("value");
    const nlohmann::json& catalog = followed(dump, trailer.at("/Root"));
    const nlohmann::json& fields = followed(dump, followed(dump, catalog.at("/AcroForm")).at("/Fields"));
    // The form field must still be listed in /AcroForm after its widget has left the page; the
    // assertion also guards at(0) below.
    ASSERT_EQ(fields.size(), 1u);
    const nlohmann::json& field = followed(dump, fields.at(0));
    // The prefix u: is how qpdf's JSON marks a Unicode text string; it is not part of the field's
    // name.
    EXPECT_EQ(field.at("/T"), "u:holder");
    for (const char* key : {"/V", "/DV", "/AP"}) EXPECT_FALSE(field.contains(key)) << key << " in " << field.dump();

    EXPECT_EQ(plain_text(out).find("Ivan"), std::string::npos);
    // Extracted text need not show a stored field value or the target of a link, so the file is
    // searched again in qdf form, where strings from compressed object streams can be read.
    const std::string bytes = qdf_dump(out);
    EXPECT_EQ(bytes.find("Ivan Petrovich"), std::string::npos);
    EXPECT_EQ(bytes.find("example.org/private"), std::string::npos);
    // A redaction that emptied the whole page would pass the searches above; this line shows that
    // content under no area stays.
    EXPECT_NE(plain_text(out).find("Kept line under no area"), std::string::npos);
}

// One page (3) with /Annots `annots` and the given further objects, from 10 on.
std::unique_ptr<PdfDocument> annotated_page(std::string_view annots,
                                            const std::map<std::uint32_t, std::string>& objects) {
    // The text in `annots` goes in as it stands, so a test can give an array or a reference such
    // as 11 0 R. Object 2 is the page's parent and 3 the page, so the further numbers must not
    // repeat them.
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots {}>>", annots));
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.load();
}

// Looks at the page as the document now holds it and resolves no reference: a page whose /Annots
// is absent or still indirect fails here. EXPECT is used because ASSERT macros need a function
// that returns void.
std::vector<PdfObject> annots_of(const PdfDocument& doc) {
    auto page = page_dictionary(doc, 0);
    EXPECT_TRUE(page);
    const PdfObject* annots = page->find("Annots");
    EXPECT_TRUE(annots != nullptr && annots->array() != nullptr) << "the page holds no direct /Annots array";
    return annots != nullptr && annots->array() != nullptr ? *annots->array() : std::vector<PdfObject>{};
}

// Returns a copy, since the loaded object ends with this call. An object that does not load, or is
// no dictionary, gives an empty dictionary.
PdfDictionary object_dict(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    return object && object->dictionary() ? *object->dictionary() : PdfDictionary{};
}

TEST(AnnotationRedaction, RectanglesOverlapOnlyWithAPositiveArea) {
    struct Case {
        const char* name;
        std::string rect;
        bool removed;
    };
    const Case cases[] = {
        {"inside", "[60 60 80 80]", true},
        {"corners given the other way round", "[80 80 60 60]", true},
        {"touching the area's right edge", "[100 60 120 80]", false},
        {"touching the area's top edge", "[60 100 80 120]", false},
        {"overlapping by half a point", "[49.5 49.5 50.5 50.5]", true},
        {"three numbers", "[60 60 80]", false},
        {"a name among the numbers", "[60 60 /Eighty 80]", false},
        {"no rectangle", "", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own document because has_modified_objects answers for the whole
        // document. The last case leaves the /Rect key out altogether instead of giving it an
        // empty value.
        auto doc = annotated_page(
            "[10 0 R]",
            {{10, fmt::format("<</Type/Annot/Subtype/Square{}>>", c.rect.empty() ? "" : "/Rect " + c.rect)}});
        // Success is expected in all the cases: a malformed or absent rectangle is no error, the
        // annotation just stays.
        ASSERT_TRUE(remove_annotations_in_areas(*doc, 0, {{50, 50, 100, 100}})) << c.name;
        if (c.removed) {
            EXPECT_TRUE(annots_of(*doc).empty()) << c.name;
        } else {
            EXPECT_FALSE(has_modified_objects(*doc)) << c.name << ": the page was stored again";
        }
    }
}

// The area takes 10 out of an array that lies in object 11. The page must then hold the remaining
// entries itself, in their old order, while object 11 is not rewritten.
TEST(AnnotationRedaction, AnIndirectAnnotsArrayBecomesADirectOneOfTheRest) {
    auto doc = annotated_page("11 0 R", {{10, "<</Subtype/Square/Rect[60 60 80 80]>>"},
                                         {11, "[10 0 R 12 0 R <</Subtype/Text/Rect[0 0 10 10]>>]"},
                                         {12, "<</Subtype/Square/Rect[150 150 160 160]>>"}});
    ASSERT_TRUE(remove_annotations_in_areas(*doc, 0, {{50, 50, 100, 100}}));
    const auto kept = annots_of(*doc);
    ASSERT_EQ(kept.size(), 2u);
    // An entry that was a reference stays one, and the dictionary written inside the array stays a
    // dictionary; neither is turned into the other.
    EXPECT_EQ(kept[0], PdfObject::make_reference({12, 0}));
    EXPECT_NE(kept[1].dictionary(), nullptr);
    // The old array object is left as it was.
    const auto old = load_object(*doc, 11, 0);
    ASSERT_TRUE(old && old->array() != nullptr);
    EXPECT_EQ(old->array()->size(), 3u);
}

// A value can sit in the widget itself or in a field above it, so removal has to clear the
// dictionaries along /Parent as well as the widget.
TEST(AnnotationRedaction, RemovedWidgetsTakeTheirValuesAndAppearancesWithThem) {
    // 10: a widget merged with its field; 11: a widget of field 13, whose other widget 12 lies
    // outside the area; 14: a widget held directly in /Annots, of field 15.
    auto doc = annotated_page(
        "[10 0 R 11 0 R 12 0 R <</Subtype/Widget/Parent 15 0 R/Rect[70 70 80 80]/AP<</N 20 0 R>>>>]",
        {{10,
          "<</Subtype/Widget/FT/Tx/T(merged)/V(secret)/DV(secret)/RV(<b>secret</b>)/Rect[60 60 70 70]"
          "/AP<</N 20 0 R>>>>"},
         {11, "<</Subtype/Widget/Parent 13 0 R/Rect[80 80 90 90]/AP<</N 20 0 R>>>>"},
         {12, "<</Subtype/Widget/Parent 13 0 R/Rect[150 150 160 160]/AP<</N 20 0 R>>>>"},
         {13, "<</FT/Tx/T(parent)/V(value)/DV(value)/Kids[11 0 R 12 0 R]>>"},
         {15, "<</FT/Tx/T(direct)/V(hidden)>>"}});
    ASSERT_TRUE(remove_annotations_in_areas(*doc, 0, {{50, 50, 100, 100}}));
    EXPECT_EQ(annots_of(*doc), (std::vector<PdfObject>{PdfObject::make_reference({12, 0})}));
    // Field 13 loses its value although its widget 12 stays, because the value belongs to the
    // field and is shared by both widgets. The widget written directly in /Annots has no number,
    // so only its field 15 is looked up.
    for (const std::uint32_t number : {10u, 11u, 13u, 15u})
        for (const char* key : {"V", "DV", "RV", "AP"})
            EXPECT_FALSE(object_dict(*doc, number).contains(key)) << number << " keeps /" << key;
    // Widget 12 lies outside the area: its appearance is left alone, and field 13 keeps its name.
    EXPECT_TRUE(object_dict(*doc, 12).contains("AP"));
    EXPECT_EQ(*object_dict(*doc, 13).find("T")->string(), "parent");
}

TEST(AnnotationRedaction, TheFieldChainIsFollowedSixteenLevelsUp) {
    // Widget 10, then fields 11 to 26 above it, each holding a value.
    std::map<std::uint32_t, std::string> objects{{10, "<</Subtype/Widget/Parent 11 0 R/Rect[60 60 70 70]>>"}};
    // Object n points to n + 1, so the chain runs 10, 11 and so on to 26, whose parent 27 is added
    // below with a value and no parent.
    for (std::uint32_t n = 11; n <= 26; ++n) objects[n] = fmt::format("<</V(v{})/Parent {} 0 R>>", n, n + 1);
    objects[27] = "<</V(top)>>";
    auto doc = annotated_page("[10 0 R]", objects);
    // A chain longer than the limit is not an error; the walk just ends.
    ASSERT_TRUE(remove_annotations_in_areas(*doc, 0, {{50, 50, 100, 100}}));
    // The widget and 15 ancestors are visited: 11 to 25 lose their values, 26 and 27 keep them.
    for (std::uint32_t n = 11; n <= 25; ++n) EXPECT_FALSE(object_dict(*doc, n).contains("V")) << n;
    // Counting the widget as the first dictionary, 25 is the sixteenth and 26 the seventeenth, the
    // first one out of reach.
    EXPECT_TRUE(object_dict(*doc, 26).contains("V"));
    EXPECT_TRUE(object_dict(*doc, 27).contains("V"));
}

// The popup lies outside the area and still names object 10 as its /Parent, so the markup can be
// reached through it after leaving /Annots. Its text therefore has to go from the object itself,
// not just from the page's list.
TEST(AnnotationRedaction, RemovedMarkupKeepsNoTextForThePopupThatStays) {
    auto doc = annotated_page("[10 0 R 11 0 R]",
                              {{10,
                                "<</Subtype/Text/Rect[60 60 70 70]/Contents(meet at noon)/RC(<p>meet</p>)"
                                "/Popup 11 0 R/AP<</N 20 0 R>>>>"},
                               {11, "<</Subtype/Popup/Parent 10 0 R/Rect[150 150 190 190]>>"}});
    ASSERT_TRUE(remove_annotations_in_areas(*doc, 0, {{50, 50, 100, 100}}));
    EXPECT_EQ(annots_of(*doc), (std::vector<PdfObject>{PdfObject::make_reference({11, 0})}));
    const PdfDictionary markup = object_dict(*doc, 10);
    for (const char* key : {"Contents", "RC", "AP"}) EXPECT_FALSE(markup.contains(key)) << key;
    // Removal takes the text and the appearance and leaves other keys, here the link to the popup,
    // in place.
    EXPECT_TRUE(markup.contains("Popup"));
}

}  // namespace
