// The pictures a page names, against pdfimages on img2pdf's pages, and full-page pictures on a
// LibreOffice document whose pages share one /Resources object, checked with pdfimages and
// pdffonts.

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/embedded_jpegs.hpp"

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// One line of `pdfimages -list`: the 1-based page, width, height and colour.
struct ListedImage {
    int page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string color;
    // EXPECT_EQ on whole vectors of these relies on this comparison, so page, width, height and
    // colour must all agree.
    friend bool operator==(const ListedImage&, const ListedImage&) = default;
};

// GoogleTest prints a ListedImage through this when a comparison fails, and the img2pdf test
// streams it to say which picture differed.
std::ostream& operator<<(std::ostream& out, const ListedImage& image) {
    return out << "page " << image.page << ": " << image.width << " x " << image.height << " " << image.color;
}

// Runs pdfimages on the whole file and keeps the lines the pattern accepts, in the tool's order. A
// non-zero exit code is recorded as a failure, but whatever was printed is still parsed.
std::vector<ListedImage> pdfimages_list(const std::string& pdf) {
    const ToolResult result = run_tool({"pdfimages", "-list", pdf});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The leading numbers keep out the heading and its rule, since neither starts with a digit.
    // Page, width, height and colour are captured, while the picture's number and type are matched
    // and dropped: "1 0 image 300 200 gray " gives {1, 300, 200, "gray"}. The closing space makes
    // the colour a complete column.
    static const std::regex line(R"(^ *(\d+) +\d+ +\w+ +(\d+) +(\d+) +(\w+) )");
    std::vector<ListedImage> images;
    std::istringstream lines(result.output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line))
            images.push_back({std::stoi(m[1].str()), static_cast<std::uint32_t>(std::stoul(m[2].str())),
                              static_cast<std::uint32_t>(std::stoul(m[3].str())), m[4].str()});
    }
    return images;
}

// Gives the first column of each pdffonts line. With no fonts there is nothing after the heading,
// or no output at all, and the list is empty.
std::vector<std::string> pdffonts_names(const std::string& pdf) {
    const ToolResult result = run_tool({"pdffonts", pdf});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    std::string text;
    std::getline(lines, text);
    std::getline(lines, text);  // the heading and its rule
    while (std::getline(lines, text)) names.push_back(text.substr(0, text.find(' ')));
    return names;
}

}  // namespace

TEST(PageImages, SizesAsPdfimagesListsThemOnImg2pdfPages) {
    const std::string path = picture_fixture("img2pdf-three.pdf");
    auto doc = open_pdf(read_file(path));
    ASSERT_TRUE(doc);
    const std::vector<ListedImage> listed = pdfimages_list(path);
    // The loop below runs over what pdfimages listed, so an empty list would pass without checking
    // anything; this count rules that out.
    ASSERT_EQ(listed.size(), 3u);  // grey JPEG, RGB JPEG, PNG
    for (const ListedImage& image : listed) {
        // pdfimages counts pages from 1 and list_page_images from 0, hence the subtraction.
        auto ours = list_page_images(*doc, static_cast<std::uint64_t>(image.page - 1));
        ASSERT_OK(ours);
        // The expected list has a single element, so a page naming a second picture fails even
        // when the first size is right.
        EXPECT_EQ(*ours, (std::vector<PageImage>{{image.width, image.height}})) << image;
    }
}

TEST(PageImages, WhatCountsAsAPicture) {
    const std::string image = "<</Type/XObject/Subtype/Image/Width 2480/Height 3508/Length 0>>stream\n\nendstream";
    struct Case {
        const char* name;
        std::string page_entries;
        std::string pages_entries;
        std::string object4;
        std::vector<PageImage> expected;
    };
    // Each case varies the entries of the page, those of its /Pages parent and object 4; objects 5
    // and 6 are the same for all. In "in name order" the dictionary writes /B first, yet the 10 x
    // 20 picture under /A is expected first. The form case expects nothing, because its picture is
    // named only in the form's own /Resources.
    const Case cases[] = {
        {"no resources", "", "", "<<>>", {}},
        {"no /XObject", "/Resources<<>>", "", "<<>>", {}},
        {"empty /XObject", "/Resources<</XObject<<>>>>", "", "<<>>", {}},
        {"/XObject not a dictionary", "/Resources<</XObject 4 0 R>>", "", "[1 2]", {}},
        {"one image", "/Resources<</XObject<</Im 4 0 R>>>>", "", image, {{2480, 3508}}},
        {"in name order", "/Resources<</XObject<</B 4 0 R/A 5 0 R>>>>", "", image, {{10, 20}, {2480, 3508}}},
        {"named twice", "/Resources<</XObject<</B 4 0 R/A 4 0 R>>>>", "", image, {{2480, 3508}, {2480, 3508}}},
        {"width a whole real",
         "/Resources<</XObject<</Im 4 0 R>>>>",
         "",
         "<</Subtype/Image/Width 2480.0/Height 3508/Length 0>>stream\n\nendstream",
         {{2480, 3508}}},
        {"width through a reference",
         "/Resources<</XObject<</Im 4 0 R>>>>",
         "",
         "<</Subtype/Image/Width 6 0 R/Height 3508/Length 0>>stream\n\nendstream",
         {{2480, 3508}}},
        {"width fractional",
         "/Resources<</XObject<</Im 4 0 R>>>>",
         "",
         "<</Subtype/Image/Width 2480.5/Height 3508/Length 0>>stream\n\nendstream",
         {}},
        {"width zero",
         "/Resources<</XObject<</Im 4 0 R>>>>",
         "",
         "<</Subtype/Image/Width 0/Height 3508/Length 0>>stream\n\nendstream",
         {}},
        {"a form holding a scan",
         "/Resources<</XObject<</Fm 4 0 R>>>>",
         "",
         "<</Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</Im 5 0 R>>>>/Length 0>>stream\n\nendstream",
         {}},
        {"an image dictionary, not a stream",
         "/Resources<</XObject<</Im 4 0 R>>>>",
         "",
         "<</Subtype/Image/Width 1/Height 1>>",
         {}},
        {"an unreadable entry is passed over", "/Resources<</XObject<</A 9 0 R/B 5 0 R>>>>", "", "<<>>", {{10, 20}}},
        {"inherited from /Pages", "", "/Resources<</XObject<</Im 4 0 R>>>>", image, {{2480, 3508}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 5 is the 10 x 20 picture, and object 6 is the number that "width through a
        // reference" resolves to 2480. Entry 9 is added to the table without an object 9 being
        // built; the case that names it still expects the picture in object 5.
        const std::string bytes = TestPdf()
                                      .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                                      .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1" + c.pages_entries + ">>")
                                      .object(3,
                                              "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]" + c.page_entries + ">>")
                                      .object(4, c.object4)
                                      .object(5, "<</Subtype/Image/Width 10/Height 20/Length 0>>stream\n\nendstream")
                                      .object(6, "2480")
                                      .entry(9, XrefInFile{10, 0})
                                      .with_table("/Root 1 0 R");
        auto doc = open_pdf(bytes);
        ASSERT_TRUE(doc);
        auto listed = list_page_images(*doc, 0);
        // A page without usable pictures has to give a successful, empty list, not an error.
        ASSERT_OK(listed);
        EXPECT_EQ(*listed, c.expected);
    }

    // Pages are numbered from 0, so in a document of five the index 5 is the first one past the
    // end.
    auto doc = open_pdf(empty_pages(5));
    ASSERT_TRUE(doc);
    auto refused = list_page_images(*doc, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(pdf_error_to_string(refused.error()), "страницы с номером 5 нет: в документе 5 стр.");
}

TEST(PageImages, PicturesOfPagesThatShareResourcesLeaveNothingBehind) {
    const std::string source = std::string(VELKORA_PDF_SOURCE_FIXTURE_DIR) + "/pictures/libreoffice-two-pages.pdf";
    TempFolder folder;
    auto doc = open_pdf(read_file(source));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages.size(), 2u);
    // The two pages share one /Resources object, with the fonts and the picture of both pages.
    const auto first_page = page_dictionary(*doc, 0);
    const auto second_page = page_dictionary(*doc, 1);
    ASSERT_TRUE(first_page && second_page);
    const PdfObject* first = first_page->find("Resources");
    const PdfObject* second = second_page->find("Resources");
    // Only the first entry is tested for being a reference; the comparison that follows then shows
    // that the second is the same reference, so both pages use one object.
    ASSERT_TRUE(first && first->reference() && second);
    EXPECT_EQ(*first, *second);
    // The source must hold pictures and fonts to begin with, otherwise their absence from the
    // written file would prove nothing.
    ASSERT_FALSE(pdfimages_list(source).empty());
    ASSERT_FALSE(pdffonts_names(source).empty());

    // The two fixtures differ in size and colour, so pictures placed on the wrong pages would show
    // up in the list.
    ASSERT_OK(set_page_image(*doc, 0, jpeg_fixture("grey.jpg", 300, 200, true)));
    ASSERT_OK(set_page_image(*doc, 1, jpeg_fixture("colour.jpg", 240, 320, false)));
    const std::string path = write_whole(*doc, folder, "pictures.pdf");
    const ToolResult check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

    // Comparing the full list also shows that no picture of the source is still listed: page 1 has
    // just the 300 x 200 grey one and page 2 the 240 x 320 RGB one.
    EXPECT_EQ(pdfimages_list(path), (std::vector<ListedImage>{{1, 300, 200, "gray"}, {2, 240, 320, "rgb"}}));
    EXPECT_TRUE(pdffonts_names(path).empty());
}
