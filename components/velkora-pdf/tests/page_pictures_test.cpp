// Page resources and full-page pictures on small files built here, checked through the object
// layer and, written out, by qpdf.

#include <gtest/gtest.h>

#include "external_tool.hpp"
#include "test_pdf_builder.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-pdf/page_pictures.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"

using namespace velkora::pdf;
using velkora::pdf::testing::TestPdf;

namespace {

// A minimal baseline JPEG of 1 × 1 grey pixel (as libjpeg writes it).
const std::string kJpeg = [] {
    const unsigned char bytes[] = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03,
        0x02, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04, 0x06, 0x04, 0x04, 0x04, 0x04, 0x04, 0x08, 0x06,
        0x06, 0x05, 0x06, 0x09, 0x08, 0x0A, 0x0A, 0x09, 0x08, 0x09, 0x09, 0x0A, 0x0C, 0x0F, 0x0C, 0x0A,
        0x0B, 0x0E, 0x0B, 0x09, 0x09, 0x0D, 0x11, 0x0D, 0x0E, 0x0F, 0x10, 0x10, 0x11, 0x10, 0x0A, 0x0C,
        0x12, 0x13, 0x12, 0x10, 0x13, 0x0F, 0x10, 0x10, 0x10, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01,
        0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xFF, 0xC4, 0x00, 0x14,
        0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x2A, 0x9F, 0xFF, 0xD9};
    // The length is given explicitly because the array holds zero bytes, and a constructor taking
    // only the pointer would stop at the first of them.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

// The last value is the one that ASecondPictureReplacesTheFirst turns to false to get a DeviceRGB
// picture. kJpeg has to stay defined above this line, since globals of one source file are
// initialized from top to bottom.
const JpegImage kGreyPixel{kJpeg, 1, 1, true};

// Hands the parsed document over to the caller. A failed load is recorded with its error text
// without ending the test, and null comes back.
std::unique_ptr<PdfDocument> load(const std::string& bytes) {
    auto doc = load_pdf_document(bytes);
    EXPECT_TRUE(doc) << (doc ? "" : pdf_error_to_string(doc.error()));
    return doc ? std::move(*doc) : nullptr;
}

// A document of one page with `page_entries` in its dictionary under a /Pages node with
// `pages_entries`; object 4 is free for the test to use.
std::string one_page(std::string_view page_entries, std::string_view pages_entries = "",
                     std::string_view object4 = "<<>>") {
    // Both strings are glued on without a space, right behind the 1 of /Count and the R of
    // /Parent, so they have to start with a delimiter such as the slash of a name. The tests
    // address objects by these fixed numbers: 2 is the /Pages node, 3 the page.
    return TestPdf()
        .object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, std::string("<</Type/Pages/Kids[3 0 R]/Count 1") + std::string(pages_entries) + ">>")
        .object(3, std::string("<</Type/Page/Parent 2 0 R") + std::string(page_entries) + ">>")
        .object(4, object4)
        .with_table("/Root 1 0 R");
}

// Reads the object as it stands after the edits made so far, so a test can look at a result
// without writing the file out.
PdfDictionary dictionary(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    EXPECT_TRUE(object && object->dictionary());
    return object && object->dictionary() ? *object->dictionary() : PdfDictionary{};
}

// The dictionary under `key`, as a copy; empty (and a failure) when there is none.
PdfDictionary entry(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    // A reference under the key counts as a failure too, because it is not followed. The tests
    // thereby also check that the inner dictionary is stored directly.
    if (value == nullptr || value->dictionary() == nullptr) {
        ADD_FAILURE() << "no dictionary under /" << key;
        return {};
    }
    // The copy is needed because callers pass temporaries, as in entry(dictionary(*direct, 3),
    // "Resources"); a pointer into one would dangle after the statement.
    return *value->dictionary();
}

PdfObject ref(std::uint32_t number) { return PdfObject::make_reference(ObjectId{number, 0}); }

// Builds expected values. Comparing a whole dictionary also catches entries that should not be
// there.
PdfDictionary dictionary_of(std::vector<std::pair<std::string, PdfObject>> entries) {
    PdfDictionary dict;
    for (auto& [key, value] : entries) dict.insert(key, std::move(value));
    return dict;
}

// Joins the streams without a separator, so an expected text has to match the whole content of
// page 0 and not just one stream of it.
std::string page_content(const PdfDocument& doc) {
    auto streams = page_content_streams(doc, 0);
    EXPECT_TRUE(streams);
    std::string text;
    if (streams)
        for (const PageContentStream& s : *streams) text += s.content.data;
    return text;
}

}  // namespace

TEST(PageResources, WhereTheNewEntryGoes) {
    // Direct resources: the page gets the entry in its own dictionary.
    auto direct = load(one_page("/MediaBox[0 0 10 10]/Resources<</Font<</F1 9 0 R>>>>"));
    // Object 7 is not in the file. The resource entry is a plain reference, and the test compares
    // that reference without loading its target.
    ASSERT_TRUE(add_page_resource(*direct, 0, "XObject", "Im1", ref(7)));
    const PdfDictionary resources = entry(dictionary(*direct, 3), "Resources");
    EXPECT_EQ(entry(resources, "XObject"), dictionary_of({{"Im1", ref(7)}}));
    EXPECT_TRUE(entry(resources, "Font").contains("F1"));

    // Resources shared through a reference: the shared object gets it; the page is unchanged in
    // what it refers to.
    auto shared = load(one_page("/MediaBox[0 0 10 10]/Resources 4 0 R", "", "<</XObject<</Old 8 0 R>>>>"));
    // The name Old already stands for 8 0 R here: the new reference takes its place, and the
    // category still has one entry.
    ASSERT_TRUE(add_page_resource(*shared, 0, "XObject", "Old", ref(9)));
    EXPECT_EQ(*dictionary(*shared, 3).find("Resources"), ref(4));
    EXPECT_EQ(entry(dictionary(*shared, 4), "XObject"), dictionary_of({{"Old", ref(9)}}));

    // Inherited resources are copied into the page; the /Pages node keeps its own.
    auto inherited = load(one_page("/MediaBox[0 0 10 10]", "/Resources<</Font<</F1 9 0 R>>>>"));
    // The inherited resources have no /ExtGState yet, so the category is created along with its
    // first entry.
    ASSERT_TRUE(add_page_resource(*inherited, 0, "ExtGState", "GS1", PdfObject::make_dictionary({})));
    const PdfDictionary own = entry(dictionary(*inherited, 3), "Resources");
    EXPECT_TRUE(own.contains("Font"));
    EXPECT_TRUE(entry(own, "ExtGState").contains("GS1"));
    // An entry added to the node instead would reach all pages that inherit from it.
    EXPECT_FALSE(entry(dictionary(*inherited, 2), "Resources").contains("ExtGState"));

    // A category dictionary behind a reference is changed in its object.
    auto category = load(one_page("/MediaBox[0 0 10 10]/Resources<</XObject 4 0 R>>"));
    ASSERT_TRUE(add_page_resource(*category, 0, "XObject", "Im2", ref(7)));
    EXPECT_EQ(dictionary(*category, 4), dictionary_of({{"Im2", ref(7)}}));

    // Pages are counted from 0, so 1 is the first index past the end of a one-page document.
    EXPECT_EQ(add_page_resource(*direct, 1, "XObject", "Im1", ref(7)).error().kind(),
              PdfErrorKind::NoSuchPage);
}

TEST(PagePictures, FillTheVisibleBox) {
    struct Case {
        const char* page_entries;
        const char* content;
    };
    // A picture fills the unit square, so the matrix is width 0 0 height x0 y0 of the visible box:
    // the crop [10 20 110 220] gives 100 0 0 200 10 20. A crop reaching outside is cut to the
    // MediaBox, so [-10 -10 100.5 900] leaves 0..100.5 by 0..792. A crop that lies beyond the
    // MediaBox, or only touches its edge at x = 612, leaves no area, and the whole MediaBox is
    // used.
    const Case cases[] = {
        {"/MediaBox[0 0 612 792]", "q 612 0 0 792 0 0 cm /VelkoraIm Do Q\n"},
        {"/MediaBox[0 0 612 792]/CropBox[10 20 110 220]", "q 100 0 0 200 10 20 cm /VelkoraIm Do Q\n"},
        {"/MediaBox[0 0 612 792]/CropBox[-10 -10 100.5 900]", "q 100.5 0 0 792 0 0 cm /VelkoraIm Do Q\n"},
        {"/MediaBox[0 0 612 792]/CropBox[700 0 800 100]", "q 612 0 0 792 0 0 cm /VelkoraIm Do Q\n"},
        {"/MediaBox[0 0 612 792]/CropBox[612 0 700 100]", "q 612 0 0 792 0 0 cm /VelkoraIm Do Q\n"},
        {"/MediaBox[0 0 595.2756 841.89]", "q 595.2756 0 0 841.89 0 0 cm /VelkoraIm Do Q\n"},
    };
    for (const Case& c : cases) {
        auto doc = load(one_page(std::string(c.page_entries) + "/Contents 4 0 R"));
        ASSERT_TRUE(set_page_image(*doc, 0, kGreyPixel)) << c.page_entries;
        // The page pointed to object 4 before the call; afterwards the picture's operators have to
        // be its entire content.
        EXPECT_EQ(page_content(*doc), c.content) << c.page_entries;
    }
}

TEST(PagePictures, ASecondPictureReplacesTheFirst) {
    auto doc = load(one_page("/MediaBox[0 0 50 50]/Rotate 90/Annots[]"));
    ASSERT_TRUE(set_page_image(*doc, 0, kGreyPixel));
    // The bytes are the same as in the first picture, so the colour space is what tells which of
    // the two calls the page ended up with.
    const JpegImage colour{kJpeg, 1, 1, false};
    ASSERT_TRUE(set_page_image(*doc, 0, colour));

    const PdfDictionary page = dictionary(*doc, 3);
    EXPECT_TRUE(page.contains("Annots"));
    EXPECT_TRUE(page.contains("Rotate"));
    const PdfDictionary xobjects = entry(entry(page, "Resources"), "XObject");
    // The second call reuses the name VelkoraIm, so the first picture does not stay behind as
    // another resource.
    ASSERT_EQ(xobjects.size(), 1u);
    const PdfObject* named = xobjects.find("VelkoraIm");
    ASSERT_TRUE(named != nullptr && named->reference() != nullptr);
    const ObjectId picture = *named->reference();
    const auto image = load_object(*doc, picture.number, picture.generation);
    ASSERT_TRUE(image && image->stream());
    const PdfStream stream = *image->stream();
    EXPECT_EQ(*dict_get_name(stream.dict, "ColorSpace"), "DeviceRGB");
    EXPECT_EQ(dict_get_integer(stream.dict, "BitsPerComponent"), 8);
    EXPECT_EQ(*dict_get_name(stream.dict, "Filter"), "DCTDecode");
    // The JPEG goes into the stream byte for byte, still compressed; /DCTDecode leaves the
    // decoding to the reader.
    EXPECT_EQ(stream.data, kJpeg);

    // Written out, the file is sound and shows the picture on its only page.
    auto written = write_incremental_update(*doc);
    ASSERT_TRUE(written);
    velkora::pdf::testing::TempFolder folder;
    // The writer returns a complete file and not just the appended part, so qpdf can open it on
    // its own.
    const auto check = velkora::pdf::testing::qpdf_check(folder.write("picture.pdf", *written));
    EXPECT_TRUE(velkora::pdf::testing::qpdf_check_is_clean(check)) << check.output;
}
