#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/copier.hpp"

namespace velkora::pdf {
namespace {

TEST(EncodeTextString, AsciiStaysAndOtherTextBecomesUtf16WithBom) {
    EXPECT_EQ(encode_text_string("report"), "report");
    EXPECT_EQ(encode_text_string(""), "");
    // "Отчёт": five letters, two bytes each after FE FF.
    EXPECT_EQ(encode_text_string("\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"),
              std::string("\xFE\xFF\x04\x1E\x04\x42\x04\x47\x04\x51\x04\x42", 12));
    // U+1F600 needs a surrogate pair; "é" stays one unit.
    EXPECT_EQ(encode_text_string("\xC3\xA9\xF0\x9F\x98\x80"), std::string("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00", 8));
    // A stray byte that is not UTF-8 is written as U+FFFD.
    EXPECT_EQ(encode_text_string("a\xFF"), std::string("\xFE\xFF\x00\x61\xFF\xFD", 6));
}

OutlineItem item(std::string title, std::optional<ObjectId> page, std::vector<OutlineItem> children = {}) {
    return OutlineItem{std::move(title), std::move(children), page};
}

TEST(RemapOutlineItems, KeepsMappedPagesAndParentsOfSurvivingChildrenOnly) {
    const PageMap map{{{10, 0}, {3, 0}}, {{20, 0}, {5, 0}}};
    const std::vector<OutlineItem> items{
        // Own page copied: stays, and its child whose page was not copied is dropped.
        item("A", ObjectId{10, 0}, {item("A.1", ObjectId{99, 0})}),
        // No destination, every child lost: dropped.
        item("B", std::nullopt, {item("B.1", ObjectId{98, 0})}),
        // Page not copied, but a child survives: stays without a destination.
        item("C", ObjectId{97, 0}, {item("C.1", ObjectId{20, 0})}),
        // The generation is part of the page's id.
        item("D", ObjectId{10, 1}),
    };
    const std::vector<OutlineItem> expected{
        item("A", ObjectId{3, 0}),
        item("C", std::nullopt, {item("C.1", ObjectId{5, 0})}),
    };
    EXPECT_EQ(remap_outline_items(items, map), expected);
}

TEST(RectArray, FourRealsInOrder) {
    EXPECT_EQ(rect_array({0, 0.5, 612, 792}),
              PdfObject::make_array({PdfObject::make_real(0), PdfObject::make_real(0.5), PdfObject::make_real(612),
                                     PdfObject::make_real(792)}));
}

}  // namespace
}  // namespace velkora::pdf
