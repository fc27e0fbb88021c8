#include <gtest/gtest.h>

#include "test_support.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"

namespace velkora::pdfium {
namespace {
using testing::Bytes;

class DocumentCache : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = testing::load_test_engine();
        ASSERT_TRUE(engine_.has_value()) << "PDFium is not loadable";
        a_ = testing::read_file(testing::fixture("mixed.pdf"));
        b_ = testing::read_file(testing::fixture("ghostscript.pdf"));
        c_ = testing::read_file(testing::source_fixture("libreoffice.pdf"));
        forms_ = testing::read_file(testing::fixture("forms.pdf"));
    }

    void render(const Bytes& document) {
        const auto image = render_page_image(*engine_, document, 0, 64, true);
        ASSERT_TRUE(image.has_value()) << image.error().message();
    }
    PdfiumDocumentCache& cache() { return engine_->document_cache(); }

    std::optional<PdfiumEngine> engine_;
    Bytes a_, b_, c_, forms_;
};

TEST_F(DocumentCache, KeepsTheTwoMostRecentlyUsed) {
    static_assert(PDFIUM_DOCUMENT_CACHE_SIZE == 2);
    render(a_);
    render(b_);
    render(c_);
    EXPECT_EQ(cache().size(), 2u);
    EXPECT_EQ(cache().position_of(c_), 0u);
    EXPECT_EQ(cache().position_of(b_), 1u);
    EXPECT_FALSE(cache().position_of(a_).has_value());
    EXPECT_EQ(cache().documents_opened(), 3u);

    render(b_);  // a hit: moves to the front without reopening
    EXPECT_EQ(cache().position_of(b_), 0u);
    EXPECT_EQ(cache().position_of(c_), 1u);
    EXPECT_EQ(cache().documents_opened(), 3u);

    render(a_);  // pushed out before: opened again, C goes
    EXPECT_EQ(cache().position_of(a_), 0u);
    EXPECT_EQ(cache().position_of(b_), 1u);
    EXPECT_EQ(cache().documents_opened(), 4u);
}

TEST_F(DocumentCache, ByteIdenticalDocumentsShareAnEntry) {
    const Bytes copy = a_;
    render(a_);
    render(copy);
    EXPECT_EQ(cache().size(), 1u);
    EXPECT_EQ(cache().documents_opened(), 1u);

    // Same length, last byte (after "%%EOF") different: a document of its own.
    Bytes changed = a_;
    changed.back() = changed.back() == '\n' ? ' ' : '\n';
    render(changed);
    EXPECT_EQ(cache().size(), 2u);
    EXPECT_EQ(cache().documents_opened(), 2u);
}

TEST_F(DocumentCache, KeepsItsOwnCopyOfTheBytes) {
    Bytes caller = a_;
    render(caller);
    // The caller's buffer changes and goes away; the cached document keeps working.
    std::fill(caller.begin(), caller.end(), 0);
    caller = Bytes();
    const auto image = render_page_image(*engine_, a_, 2, 200, true);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(cache().documents_opened(), 1u);
}

TEST_F(DocumentCache, FormDocumentSurvivesMovesInTheCache) {
    render(forms_);
    render(a_);      // the form document moves back
    render(forms_);  // and to the front again, drawing its widgets
    const auto image = render_page_image(*engine_, forms_, 0, 800, true);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(cache().documents_opened(), 2u);
    render(b_);
    render(c_);  // pushed out and closed
    EXPECT_FALSE(cache().position_of(forms_).has_value());
}

}  // namespace
}  // namespace velkora::pdfium
