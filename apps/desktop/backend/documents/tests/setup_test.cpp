// The document layer set up on its own: the engines a test asks for load from the build here and
// now, and the missing ones are missing with their reasons, as the layer's commands tell them.

#include "velkora-documents/setup.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "documents_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(DocumentsSetup, TheBuildsPdfiumAndFontSetLoadForThisLayerAlone) {
    const DocumentsHarness h(DocumentsHarness::pdfium_and_fonts());
    EXPECT_EQ(h.documents.pdfium_error.get(), std::nullopt);
    ASSERT_TRUE(h.documents.font_set);
    EXPECT_FALSE(h.documents.font_set->faces.empty());
    EXPECT_EQ(h.documents.fonts_error.get(), std::nullopt);
    EXPECT_EQ(h.documents.ocr_error.get(), std::optional<std::string>("нет моделей"));
    EXPECT_NE(h.documents.pdfium_engine->lock().engine(), nullptr);
}

TEST(DocumentsSetup, MissingEnginesAreMissingWithTheirReasons) {
    const DocumentsHarness h;
    EXPECT_EQ(h.documents.pdfium_error.get(), std::optional<std::string>("нет pdfium"));
    EXPECT_EQ(h.documents.fonts_error.get(), std::optional<std::string>("нет шрифтов"));
    EXPECT_FALSE(h.documents.font_set);
    EXPECT_EQ(h.documents.pdfium_engine->lock().engine(), nullptr);
}
