// Page resources and full-page pictures on small files built here, checked through the object
// layer and, written out, by qpdf.

#include "velkora-pdf/embedded_jpegs.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "external_tool.hpp"
#include "page_edit_support.hpp"
#include "test_pdf_builder.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

const JpegImage kGreyPixel = grey_pixel();

std::unique_ptr<PdfDocument> load(const std::string& bytes) { return open_pdf(bytes); }

PdfDictionary dictionary(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    EXPECT_TRUE(object && object->dictionary());
    return object && object->dictionary() ? *object->dictionary() : PdfDictionary{};
}

PdfDictionary entry(const PdfDictionary& dict, std::string_view key) { return dictionary_entry(dict, key); }

PdfDictionary dictionary_of(std::vector<std::pair<std::string, PdfObject>> entries) {
    PdfDictionary dict;
    for (auto& [key, value] : entries) dict.insert(key, std::move(value));
    return dict;
}

std::string page_content(const PdfDocument& doc) { return joined_page_content(doc, 0); }

}  // namespace

TEST(PageResources, WhereTheNewEntryGoes) {
    // Direct resources: the page gets the entry in its own dictionary.
    auto direct = load(one_page("/MediaBox[0 0 10 10]/Resources<</Font<</F1 9 0 R>>>>"));
    ASSERT_TRUE(add_page_resource(*direct, 0, "XObject", "Im1", ref(7)));
    const PdfDictionary resources = entry(dictionary(*direct, 3), "Resources");
    EXPECT_EQ(entry(resources, "XObject"), dictionary_of({{"Im1", ref(7)}}));
    EXPECT_TRUE(entry(resources, "Font").contains("F1"));

    // Resources shared through a reference: the page gets a direct copy with the entry; the
    // shared object, which other pages may use, stays as it was.
    auto shared = load(one_page("/MediaBox[0 0 10 10]/Resources 4 0 R", "", "<</XObject<</Old 8 0 R>>/Font 9 0 R>>"));
    ASSERT_TRUE(add_page_resource(*shared, 0, "XObject", "Old", ref(9)));
    const PdfDictionary copied = entry(dictionary(*shared, 3), "Resources");
    EXPECT_EQ(entry(copied, "XObject"), dictionary_of({{"Old", ref(9)}}));
    EXPECT_EQ(*copied.find("Font"), ref(9));  // other categories are kept as they were
    EXPECT_EQ(entry(dictionary(*shared, 4), "XObject"), dictionary_of({{"Old", ref(8)}}));

    // Inherited resources are copied into the page; the /Pages node keeps its own.
    auto inherited = load(one_page("/MediaBox[0 0 10 10]", "/Resources<</Font<</F1 9 0 R>>>>"));
    ASSERT_TRUE(add_page_resource(*inherited, 0, "ExtGState", "GS1", PdfObject::make_dictionary({})));
    const PdfDictionary own = entry(dictionary(*inherited, 3), "Resources");
    EXPECT_TRUE(own.contains("Font"));
    EXPECT_TRUE(entry(own, "ExtGState").contains("GS1"));
    EXPECT_FALSE(entry(dictionary(*inherited, 2), "Resources").contains("ExtGState"));

    // A category dictionary behind a reference is copied into the page's resources with the
    // entry; its object stays unchanged.
    auto category = load(one_page("/MediaBox[0 0 10 10]/Resources<</XObject 4 0 R>>", "", "<</Old 8 0 R>>"));
    ASSERT_TRUE(add_page_resource(*category, 0, "XObject", "Im2", ref(7)));
    EXPECT_EQ(entry(entry(dictionary(*category, 3), "Resources"), "XObject"),
              dictionary_of({{"Im2", ref(7)}, {"Old", ref(8)}}));
    EXPECT_EQ(dictionary(*category, 4), dictionary_of({{"Old", ref(8)}}));

    // A resource reference to something other than a dictionary starts afresh.
    auto broken = load(one_page("/MediaBox[0 0 10 10]/Resources 4 0 R", "", "17"));
    ASSERT_TRUE(add_page_resource(*broken, 0, "Font", "F", ref(7)));
    EXPECT_EQ(entry(dictionary(*broken, 3), "Resources"),
              dictionary_of({{"Font", PdfObject::make_dictionary(dictionary_of({{"F", ref(7)}}))}}));

    EXPECT_EQ(add_page_resource(*direct, 1, "XObject", "Im1", ref(7)).error().kind(), PdfErrorKind::NoSuchPage);

    // The same entry again, as each word set in one face adds it, writes nothing; another
    // object under the name replaces it.
    auto unchanged = load(one_page("/MediaBox[0 0 10 10]/Resources<</Font<</F1 9 0 R>>>>"));
    ASSERT_TRUE(add_page_resource(*unchanged, 0, "Font", "F1", ref(9)));
    EXPECT_FALSE(has_modified_objects(*unchanged));
    ASSERT_TRUE(add_page_resource(*unchanged, 0, "Font", "F1", ref(7)));
    EXPECT_EQ(entry(entry(dictionary(*unchanged, 3), "Resources"), "Font"), dictionary_of({{"F1", ref(7)}}));
}

TEST(PagePictures, FillTheVisibleBox) {
    struct Case {
        const char* page_entries;
        const char* content;
    };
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
        EXPECT_EQ(page_content(*doc), c.content) << c.page_entries;
    }
}

TEST(PagePictures, ASecondPictureReplacesTheFirst) {
    auto doc = load(
        one_page("/MediaBox[0 0 50 50]/Rotate 90/Annots[]/Thumb 4 0 R"
                 "/Resources<</Font<</F1 9 0 R>>/XObject<</Im0 8 0 R>>>>"));
    ASSERT_TRUE(set_page_image(*doc, 0, kGreyPixel));
    const JpegImage colour = jpeg_fixture("colour.jpg", 240, 320, false);
    ASSERT_FALSE(colour.bytes.empty());
    ASSERT_TRUE(set_page_image(*doc, 0, colour));

    const PdfDictionary page = dictionary(*doc, 3);
    EXPECT_TRUE(page.contains("Annots"));
    EXPECT_TRUE(page.contains("Rotate"));
    EXPECT_FALSE(page.contains("Thumb"));
    // The page's resources name the picture and nothing of the old content.
    const PdfDictionary resources = entry(page, "Resources");
    EXPECT_EQ(resources.size(), 1u);
    const PdfDictionary xobjects = entry(resources, "XObject");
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
    EXPECT_EQ(stream.data, colour.bytes);

    // Written out, the file is sound and shows the picture on its only page.
    auto written = write_incremental_update(*doc);
    ASSERT_TRUE(written);
    velkora::pdf::testing::TempFolder folder;
    const std::string path = folder.write("picture.pdf", *written);
    const auto check = velkora::pdf::testing::qpdf_check(path);
    EXPECT_TRUE(velkora::pdf::testing::qpdf_check_is_clean(check)) << check.output;
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path), "");
}

TEST(CopyDocument, WritesAsTheOriginalAndChangesApartFromIt) {
    auto original = load(one_page("/MediaBox[0 0 10 10]"));
    // A page picture: new object numbers, a new content stream, changed page objects.
    ASSERT_TRUE(set_page_image(*original, 0, kGreyPixel));
    auto copy = copy_document(*original);
    EXPECT_EQ(copy->pages.size(), original->pages.size());
    EXPECT_EQ(write_incremental_update(*copy).value(), write_incremental_update(*original).value());

    // The same next change gives the same file: the counter and the changed objects came along.
    ASSERT_TRUE(set_page_image(*original, 0, kGreyPixel));
    ASSERT_TRUE(set_page_image(*copy, 0, kGreyPixel));
    EXPECT_EQ(write_incremental_update(*copy).value(), write_incremental_update(*original).value());

    // A change of either is not seen by the other.
    set_object(*copy, 1, 0, PdfObject::make_integer(7));
    EXPECT_NE(load_object(*original, 1, 0).value(), PdfObject::make_integer(7));
    EXPECT_EQ(load_object(*copy, 1, 0).value(), PdfObject::make_integer(7));
    EXPECT_EQ(next_object_number(*original).value(), next_object_number(*copy).value());
    EXPECT_FALSE(has_modified_objects(*copy_document(*load(one_page("/MediaBox[0 0 10 10]")))));
}
