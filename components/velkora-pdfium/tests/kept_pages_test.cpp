// Pages kept loaded between renders: a later render of a kept page, at another size, of a part of
// it or through the other drawing path, gives the pixels of the same page loaded afresh; pages
// beyond the bound, the pages of a document pushed out of the cache and those of anonymous
// sources are loaded again.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/page_region.hpp"
#include "velkora-pdfium/render.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
namespace fs = std::filesystem;
using testing::Bytes;

class KeptPages : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = testing::load_test_engine();
        fresh_ = testing::load_test_engine();
        ASSERT_TRUE(engine_.has_value() && fresh_.has_value()) << "PDFium is not loadable";
    }

    static RenderSource source(const fs::path& file, std::uint64_t document) {
        const Bytes bytes = testing::read_file(file);
        return {{document, 0}, std::make_shared<const std::string>(bytes.begin(), bytes.end())};
    }

    // One render: the whole picture, or the band of rows [top, top + rows) when rows > 0.
    struct Render {
        std::uint32_t width;
        bool draw_forms;
        std::uint32_t top = 0;
        std::uint32_t rows = 0;
    };

    static std::vector<std::uint8_t> pixels(PdfiumEngine& engine, const RenderSource& document, std::uint64_t page,
                                            const Render& r) {
        if (r.rows == 0) {
            auto whole = render_page_image(engine, document, page, r.width, r.draw_forms);
            EXPECT_TRUE(whole.has_value()) << whole.error().message();
            return whole ? std::move(whole->samples) : std::vector<std::uint8_t>{};
        }
        auto band = render_page_region(engine, document, page, r.width, r.draw_forms, [&](const PictureSize& size) {
            return PixelRegion{0, r.top, size.width, r.rows};
        });
        EXPECT_TRUE(band.has_value()) << band.error().message();
        return band ? std::move(band->pixels.samples) : std::vector<std::uint8_t>{};
    }

    // The same render of the same bytes in an engine of its own, the page loaded for it alone.
    std::vector<std::uint8_t> fresh_pixels(const RenderSource& document, std::uint64_t page, const Render& r) {
        return pixels(*fresh_, anonymous_render_source(document.bytes), page, r);
    }

    PdfiumDocumentCache& cache() { return engine_->document_cache(); }

    std::optional<PdfiumEngine> engine_;
    std::optional<PdfiumEngine> fresh_;
};

// Small then large and large then small (an image decoded for one size serves the other), a band
// of a page drawn whole before, and both drawing paths, on every kind of page.
TEST_F(KeptPages, DrawAsThePageLoadedAfresh) {
    struct Page {
        fs::path file;
        std::uint64_t index;
    };
    const Page pages[] = {
        {testing::fixture("mixed.pdf"), 0},  // text in embedded fonts
        {testing::fixture("mixed.pdf"), 1},  // vector drawing with transparency
        {testing::fixture("mixed.pdf"), 2},  // an inline picture and a JPEG
        {testing::fixture("mixed.pdf"), 3},  // turned by 90 degrees
        {testing::fixture("forms.pdf"), 0},  // filled form fields
    };
    const Render renders[] = {{200, true}, {1600, true},          {1600, true, 700, 40}, {800, false},
                              {200, true}, {800, true, 300, 600}, {1600, false}};
    std::uint64_t document = 0;
    for (const Page& page : pages) {
        const RenderSource kept = source(page.file, ++document);
        const std::uint64_t loaded_before = cache().pages_loaded();
        for (const Render& r : renders) {
            SCOPED_TRACE(fmt::format("{} page {} at {} forms {} rows {}+{}", page.file.filename().string(),
                                     page.index + 1, r.width, r.draw_forms, r.top, r.rows));
            const auto ours = pixels(*engine_, kept, page.index, r);
            ASSERT_FALSE(ours.empty());
            EXPECT_TRUE(ours == fresh_pixels(kept, page.index, r));
        }
        EXPECT_EQ(cache().pages_loaded(), loaded_before + 1) << "every render after the first is of the kept page";
    }
}

TEST_F(KeptPages, KeepsTheLastDrawnPagesOfADocument) {
    static_assert(PDFIUM_PAGES_KEPT_PER_DOCUMENT == 2);
    const RenderSource mixed = source(testing::fixture("mixed.pdf"), 1);  // 4 pages
    const Render small{64, true};
    const auto first_pass = [&] {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (std::uint64_t page = 0; page < 4; ++page) pictures.push_back(pixels(*engine_, mixed, page, small));
        return pictures;
    }();
    EXPECT_EQ(cache().pages_loaded(), 4u);

    // Pages 3 and 4 are kept, the latest first; 1 and 2 were closed and load again.
    struct Step {
        std::uint64_t page;
        std::uint64_t loaded;  // pages loaded so far after the render
    };
    const Step steps[] = {{3, 4}, {2, 4}, {0, 5}, {3, 6}, {0, 6}, {3, 6}, {1, 7}, {2, 8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(fmt::format("page {}", step.page + 1));
        EXPECT_TRUE(pixels(*engine_, mixed, step.page, small) == first_pass[step.page]);
        EXPECT_EQ(cache().pages_loaded(), step.loaded);
    }
}

// A document pushed out of the cache closes its kept pages (forms first: the page of a form
// document has a view in the form environment); opened again, its pages load again and draw
// as before.
TEST_F(KeptPages, GoWithTheirDocument) {
    const RenderSource forms = source(testing::fixture("forms.pdf"), 1);
    const RenderSource mixed = source(testing::fixture("mixed.pdf"), 2);
    const RenderSource other = source(testing::fixture("ghostscript.pdf"), 3);
    const Render picture{800, true};
    const auto before = pixels(*engine_, forms, 0, picture);
    pixels(*engine_, mixed, 2, picture);
    pixels(*engine_, other, 0, picture);
    ASSERT_FALSE(cache().position_of(forms.key).has_value());
    EXPECT_EQ(cache().pages_loaded(), 3u);

    EXPECT_TRUE(pixels(*engine_, forms, 0, picture) == before);
    EXPECT_EQ(cache().documents_opened(), 4u);
    EXPECT_EQ(cache().pages_loaded(), 4u);
    // `mixed` went with it, its kept page too.
    EXPECT_TRUE(pixels(*engine_, mixed, 2, picture) == fresh_pixels(mixed, 2, picture));
    EXPECT_EQ(cache().pages_loaded(), 5u);
}

// A print job or a recognition run draws each page once: nothing of it is kept, the drawing is
// the same.
TEST_F(KeptPages, AreNotKeptForAnonymousSources) {
    const RenderSource job = anonymous_render_source(source(testing::fixture("mixed.pdf"), 1).bytes);
    const Render picture{400, true};
    const auto first = pixels(*engine_, job, 2, picture);
    EXPECT_TRUE(pixels(*engine_, job, 2, picture) == first);
    EXPECT_EQ(cache().documents_opened(), 1u);
    EXPECT_EQ(cache().pages_loaded(), 2u);
}

// A page that is not there loads nothing and leaves the kept pages as they were.
TEST_F(KeptPages, AMissingPageKeepsThemAsTheyWere) {
    const RenderSource mixed = source(testing::fixture("mixed.pdf"), 1);
    const Render small{64, true};
    pixels(*engine_, mixed, 0, small);
    pixels(*engine_, mixed, 1, small);
    const auto missing = render_page_image(*engine_, mixed, 4, 64, true);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "PDFium: страницы 5 нет, в документе 4");
    pixels(*engine_, mixed, 0, small);
    pixels(*engine_, mixed, 1, small);
    EXPECT_EQ(cache().pages_loaded(), 2u);
}

}  // namespace
}  // namespace velkora::pdfium
