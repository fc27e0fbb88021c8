/*
 * Fixes the JSON form of a comparison document: key order, enum spellings, nulls and the digits of
 * numbers. Two tests build a document by hand, from tokens up through lines and blocks, and pass
 * it through document_json; one compares the whole dumped text, the other looks at single fields.
 * The remaining tests call the smaller writers directly with floats and values that are not
 * finite.
 */
#include <limits>

#include <gtest/gtest.h>

#include "velkora-compare/document.hpp"

namespace velkora::compare {
namespace {

TEST(DocumentJson, PagedTokenKeepsKeyOrderAndShortestNumbers) {
    CompareToken token;
    token.text = "пере-дача";
    token.key = "передача";
    token.refs = {{2, 7, {10.5, 20, 30.25, 40}}, {2, 9, {0, 0, 1, 1}}};
    token.place = {2, 700.1, 41};
    token.ocr = true;
    token.confidence = 0.8f;
    CompareLine line{{token}, CompareBox{10.5, 20, 30.25, 40}, 2};
    CompareDocument document{CompareSourceKind::PdfScan,
                             "скан.pdf",
                             {{CompareBlockKind::Heading, 2, {line}}},
                             {{595.276, 841.89}, {841.89, 595.276}}};

    // Comparing dumped text makes key order and number spelling part of the check: the coordinate
    // 20 must come out as 20.0, and the float 0.8f as 0.8.
    EXPECT_EQ(document_json(document).dump(),
              R"({"kind":"pdfScan","name":"скан.pdf","blocks":[{"kind":"heading","page":2,"lines":[)"
              R"({"tokens":[{"text":"пере-дача","key":"передача","refs":[)"
              R"({"page":2,"wordId":7,"bbox":{"x0":10.5,"y0":20.0,"x1":30.25,"y1":40.0}},)"
              R"({"page":2,"wordId":9,"bbox":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0}}],)"
              R"("place":{"page":2,"y":700.1,"line":41},"ocr":true,"confidence":0.8,"boilerplate":false}],)"
              R"("bbox":{"x0":10.5,"y0":20.0,"x1":30.25,"y1":40.0},"page":2}]}],)"
              R"("pageSizes":[[595.276,841.89],[841.89,595.276]]})");
}

TEST(DocumentJson, TextSourceWritesNullsAndEmptyLists) {
    // The initializer follows the field order text, key, refs, place, ocr, confidence,
    // boilerplate, so reordering the struct changes what this line means.
    CompareToken token{"слово", "слово", {}, {std::nullopt, 3, 3}, false, 1.0f, false};
    CompareDocument document{CompareSourceKind::Text,
                             "a.txt",
                             {{CompareBlockKind::ListItem, std::nullopt, {{{token}, std::nullopt, std::nullopt}}}},
                             {}};
    const Json json = document_json(document);
    // An empty list stays an array, while an absent page or box becomes null.
    EXPECT_EQ(json["pageSizes"], Json::array());
    const Json& block = json["blocks"][0];
    EXPECT_EQ(block["kind"], "listItem");
    EXPECT_TRUE(block["page"].is_null());
    EXPECT_TRUE(block["lines"][0]["bbox"].is_null());
    EXPECT_TRUE(block["lines"][0]["page"].is_null());
    const Json& written = block["lines"][0]["tokens"][0];
    EXPECT_EQ(written["refs"], Json::array());
    EXPECT_EQ(written["place"].dump(), R"({"page":null,"y":3.0,"line":3})");
    EXPECT_EQ(written["confidence"].dump(), "1.0");
}

TEST(DocumentJson, ValuesThatAreNotFiniteBecomeNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no spelling for NaN or infinity; only the bad coordinates turn null, and the finite
    // 1 is kept.
    EXPECT_EQ(box_json({nan, -inf, inf, 1}).dump(), R"({"x0":null,"y0":null,"x1":null,"y1":1.0})");
    EXPECT_TRUE(number_json(std::numeric_limits<float>::quiet_NaN()).is_null());
    EXPECT_TRUE(number_json(-std::numeric_limits<float>::infinity()).is_null());
    EXPECT_EQ(token_place_json({1, nan, 0}).dump(), R"({"page":1,"y":null,"line":0})");
}

TEST(DocumentJson, FloatsKeepTheirOwnShortestDigits) {
    EXPECT_EQ(number_json(0.8f).dump(), "0.8");
    EXPECT_EQ(number_json(0.1f).dump(), "0.1");
    EXPECT_EQ(number_json(1.0f / 3.0f).dump(), "0.33333334");
    EXPECT_EQ(number_json(0.1).dump(), "0.1");
    // Widening before the call exposes the float's rounding error, so a float has to reach
    // number_json as a float to keep its short form.
    EXPECT_EQ(number_json(static_cast<double>(0.8f)).dump(), "0.800000011920929");
}

}  // namespace
}  // namespace velkora::compare
