// The pieces of a correction on a scan that the back end adds to the plan: the face a style or
// the command asks for, and the width of the picture a page is edited on.

#include <gtest/gtest.h>

#include "velkora-documents/words/scan/page_picture.hpp"

using namespace velkora;
using namespace velkora::words;

namespace {

TEST(ScanWordPlan, RequestedFace) {
    const TextStyle none;
    TextStyle styled;
    styled.face = "ptsans-bold";
    EXPECT_EQ(requested_face(none, "ptserif-regular"), "ptserif-regular");
    EXPECT_EQ(requested_face(styled, "ptserif-regular"), "ptsans-bold");
    for (const char* word : {"auto", "same"}) {
        EXPECT_FALSE(requested_face(none, std::string(word))) << word;
        TextStyle style;
        style.face = word;
        EXPECT_FALSE(requested_face(style, "ptserif-regular")) << word;
    }
    EXPECT_FALSE(requested_face(none, std::nullopt));
}

TEST(PagePicture, EditWidthFollowsTheWidestPicture) {
    struct Case {
        std::vector<pdf::PageImage> pictures;
        std::uint32_t width;
    };
    for (const Case& c : {Case{{{2480, 3508}}, 2480}, Case{{{1200, 900}}, 1600}, Case{{{5000, 7000}}, 3200},
                          Case{{}, 1600}, Case{{{300, 300}, {2000, 100}}, 2000}})
        EXPECT_EQ(edit_picture_width(c.pictures), c.width) << c.pictures.size();
}

}  // namespace
