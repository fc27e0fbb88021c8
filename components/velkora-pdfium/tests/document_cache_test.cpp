#include <gtest/gtest.h>

#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/render.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
using testing::Bytes;

class DocumentCache : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = testing::load_test_engine();
        ASSERT_TRUE(engine_.has_value()) << "PDFium is not loadable";
        a_ = source(testing::fixture("mixed.pdf"), 1);
        b_ = source(testing::fixture("ghostscript.pdf"), 2);
        c_ = source(testing::source_fixture("libreoffice.pdf"), 3);
        forms_ = source(testing::fixture("forms.pdf"), 4);
    }

    static RenderSource source(const std::filesystem::path& file, std::uint64_t document) {
        const Bytes bytes = testing::read_file(file);
        return {{document, 0}, std::make_shared<const std::string>(bytes.begin(), bytes.end())};
    }

    void render(const RenderSource& document, std::uint64_t page = 0) {
        const auto image = render_page_image(*engine_, document, page, 64, true);
        ASSERT_TRUE(image.has_value()) << image.error().message();
    }
    PdfiumDocumentCache& cache() { return engine_->document_cache(); }

    std::optional<PdfiumEngine> engine_;
    RenderSource a_, b_, c_, forms_;
};

TEST_F(DocumentCache, KeepsTheTwoMostRecentlyUsed) {
    static_assert(PDFIUM_DOCUMENT_CACHE_SIZE == 2);
    render(a_);
    render(b_);
    render(c_);
    EXPECT_EQ(cache().size(), 2u);
    EXPECT_EQ(cache().position_of(c_.key), 0u);
    EXPECT_EQ(cache().position_of(b_.key), 1u);
    EXPECT_FALSE(cache().position_of(a_.key).has_value());
    EXPECT_EQ(cache().documents_opened(), 3u);

    render(b_);  // a hit: moves to the front without reopening
    EXPECT_EQ(cache().position_of(b_.key), 0u);
    EXPECT_EQ(cache().position_of(c_.key), 1u);
    EXPECT_EQ(cache().documents_opened(), 3u);

    render(a_);  // pushed out before: opened again, C goes
    EXPECT_EQ(cache().position_of(a_.key), 0u);
    EXPECT_EQ(cache().position_of(b_.key), 1u);
    EXPECT_EQ(cache().documents_opened(), 4u);
}

// The key alone finds an entry: the same bytes under another key (another document, or a new
// revision of the same one) are opened on their own, and a key that was opened is served even
// by a source whose bytes are not looked at.
TEST_F(DocumentCache, FindsEntriesByKeyNeverByBytes) {
    render(a_);
    RenderSource next_revision{{a_.key.document, 1}, a_.bytes};
    RenderSource other_document{{9, 0}, a_.bytes};
    render(next_revision);
    render(other_document);
    EXPECT_EQ(cache().documents_opened(), 3u);
    EXPECT_EQ(cache().position_of(other_document.key), 0u);
    EXPECT_EQ(cache().position_of(next_revision.key), 1u);

    render(RenderSource{next_revision.key, b_.bytes}, 3);  // mixed.pdf has a page 4, b has one
    EXPECT_EQ(cache().documents_opened(), 3u);
}

TEST_F(DocumentCache, KeepsTheSourceBytesAliveWhileOpen) {
    std::weak_ptr<const std::string> watched;
    {
        RenderSource caller = source(testing::fixture("mixed.pdf"), 7);
        watched = caller.bytes;
        render(caller);
    }
    // The caller's share is gone; the cached document keeps the bytes and keeps working.
    EXPECT_FALSE(watched.expired());
    const auto image = render_page_image(*engine_, RenderSource{{7, 0}, std::make_shared<const std::string>()}, 2, 200,
                                         true);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    render(b_);
    render(c_);  // pushed out and closed: its bytes go with it
    EXPECT_TRUE(watched.expired());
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
    EXPECT_FALSE(cache().position_of(forms_.key).has_value());
}

}  // namespace
}  // namespace velkora::pdfium
