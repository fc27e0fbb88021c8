/*
 * Checks rendered pages against an independent renderer, then the edges of rendering: rounded
 * heights, pixel limits, page indexes and documents that do not open. The comparison with pdftoppm
 * works with tolerances, while the edge cases expect exact sizes and messages. Many checks run
 * with and without form drawing, because the two settings take different render paths. The cache
 * checks read counters on the engine's document cache and expect them to start from zero.
 */
#include "velkora-pdfium/render.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdfium/limits.hpp"

#include "test_support.hpp"

namespace velkora::pdfium {
namespace {
namespace fs = std::filesystem;
using testing::Bytes;
using testing::Picture;

using Render = testing::EngineTest;

// One page of a real document, compared with pdftoppm's picture at the same width.
struct ReferencePage {
    // Becomes part of the test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    fs::path file;
    int page;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of
// ReferencePage. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ReferencePage& page, std::ostream* out) { *out << page.name; }

class MatchesPdftoppm : public Render, public ::testing::WithParamInterface<ReferencePage> {};

// Renders the page at width 800 and compares it with pdftoppm's picture of the same size.
void expect_matches_pdftoppm(PdfiumEngine& engine, const fs::path& file, int page_index, bool draw_forms) {
    SCOPED_TRACE(draw_forms ? "with forms" : "without forms");
    const Bytes document = testing::read_file(file);
    ASSERT_FALSE(document.empty());
    // The outside tools read the plain file.
    testing::TempFolder temp;
    // read_file has already unpacked a .gz source, so this copy is a PDF that the tools can open
    // directly.
    const fs::path plain = temp.path() / "document.pdf";
    testing::write_file(plain, document);

    const auto info = testing::pdfinfo_page(plain, page_index);
    ASSERT_TRUE(info.has_value()) << "pdfinfo failed";
    // pdfinfo gives the size before rotation, so a turn of 90 or 270 degrees swaps the sides: 842
    // × 595 points turned by 90 degrees is shown 595 wide and 842 high.
    const bool turned = info->rotation % 180 != 0;
    const double shown_width = turned ? info->height : info->width;
    const double shown_height = turned ? info->width : info->height;
    // For a page of 595.28 × 841.89 points this is 800 × 841.89 / 595.28 = 1131.4, so 1131.
    const auto expected_height = static_cast<int>(std::lround(800 * shown_height / shown_width));

    const auto image = render_page_image(engine, testing::source_of(document), std::uint64_t(page_index), 800,
                                         draw_forms);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->width, 800u);
    // pdfinfo prints rounded sizes, so the heights may differ by one pixel. The cast to int
    // matters, as an unsigned difference would wrap when our picture is the lower one.
    EXPECT_LE(std::abs(int(image->height) - expected_height), 1);
    // Rows are packed without padding: 800 × 1131 pixels take 2714400 bytes.
    ASSERT_EQ(image->samples.size(), std::size_t{image->width} * image->height * 3);

    // Asks for our own height, not the expected one, so that both pictures have the same size even
    // when the two heights differ by one.
    const auto expected = testing::pdftoppm_page(plain, page_index, 800, image->height);
    ASSERT_TRUE(expected.has_value()) << "pdftoppm failed";
    // Anti-aliasing differs between the two renderers; missing, extra or wrongly coloured ink
    // does not, and a blank page must be much farther off than ours.
    const auto difference = testing::compare_rgb(*image, *expected);
    const Picture blank{image->width, image->height, image::PictureLayout::Rgb,
                        std::vector<std::uint8_t>(image->samples.size(), 255)};
    const auto blank_difference = testing::compare_rgb(blank, *expected);
    EXPECT_LT(difference.mismatched, 0.01);
    // This limit is the stricter one on pages with little ink: if a blank page scores 0.02, ours
    // must stay below 0.006. A reference page without ink could never pass, as nothing is below
    // zero.
    EXPECT_LT(difference.mismatched, 0.3 * blank_difference.mismatched);
    EXPECT_GT(difference.block_correlation, 0.95);
}

TEST_P(MatchesPdftoppm, AtWidth800) {
    const ReferencePage& reference = GetParam();
    // The system documents depend on installed packages, so a missing one skips the test instead
    // of failing it.
    if (!fs::exists(reference.file)) GTEST_SKIP() << reference.file << " is not installed";
    expect_matches_pdftoppm(engine(), reference.file, reference.page, true);
    expect_matches_pdftoppm(engine(), reference.file, reference.page, false);
}

const fs::path kDebianDocs = "/usr/share/doc";

// Page numbers in the names count from 1 and the field counts from 0: debian_mime_spec_p4 is index
// 3. The lambda turns each name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    RealDocuments, MatchesPdftoppm,
    ::testing::Values(
        ReferencePage{"debian_mime_spec_p1", kDebianDocs / "shared-mime-info/shared-mime-info-spec.pdf", 0},
        ReferencePage{"debian_mime_spec_p4", kDebianDocs / "shared-mime-info/shared-mime-info-spec.pdf", 3},
        ReferencePage{"debian_zlib_crc_p1", kDebianDocs / "zlib1g-dev/crc-doc.1.0.pdf.gz", 0},
        ReferencePage{"debian_nettle_p2", kDebianDocs / "nettle-dev/nettle.pdf.gz", 1},
        ReferencePage{"libreoffice_p1", testing::source_fixture("libreoffice.pdf"), 0},
        ReferencePage{"ghostscript_text", testing::fixture("ghostscript.pdf"), 0},
        ReferencePage{"ghostscript_wheel", testing::fixture("ghostscript.pdf"), 1},
        ReferencePage{"reportlab_text", testing::fixture("mixed.pdf"), 0},
        ReferencePage{"reportlab_drawing", testing::fixture("mixed.pdf"), 1},
        ReferencePage{"reportlab_pictures", testing::fixture("mixed.pdf"), 2},
        ReferencePage{"reportlab_rotated", testing::fixture("mixed.pdf"), 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Without forms the page goes through the matrix render; it must fill the bitmap as the plain
// render does, not a point's worth smaller.
TEST_F(Render, BothRenderPathsAgreeOnPagesWithoutForms) {
    // Page 3 of mixed.pdf is stored turned, so the matrix has to get rotation right as well as
    // scale.
    for (const auto& [file, page] :
         {std::pair{testing::fixture("mixed.pdf"), 0}, std::pair{testing::fixture("mixed.pdf"), 3},
          std::pair{testing::source_fixture("libreoffice.pdf"), 0}}) {
        const Bytes document = testing::read_file(file);
        const auto plain = render_page_image(engine(), testing::source_of(document), std::uint64_t(page), 800, true);
        const auto matrix = render_page_image(engine(), testing::source_of(document), std::uint64_t(page), 800, false);
        ASSERT_TRUE(plain && matrix);
        ASSERT_EQ(plain->height, matrix->height);
        const auto difference = testing::compare_rgb(*plain, *matrix);
        EXPECT_LT(difference.mean_absolute, 2.0) << file << " page " << page;
        // Twenty times stricter than the limit against pdftoppm, since PDFium draws both pictures
        // here.
        EXPECT_LT(difference.mismatched, 0.0005) << file << " page " << page;
    }
}

// A PDF page paints no paper of its own, so the white has to come from the renderer, on both
// paths.
TEST_F(Render, TransparentPageIsWhite) {
    const Bytes document = testing::read_file(testing::fixture("blank.pdf"));
    for (const bool draw_forms : {true, false}) {
        const auto image = render_page_image(engine(), testing::source_of(document), 0, 300, draw_forms);
        ASSERT_TRUE(image.has_value()) << image.error().message();
        EXPECT_TRUE(std::ranges::all_of(image->samples, [](std::uint8_t v) { return v == 255; }))
            << "forms " << draw_forms;
    }
}

TEST_F(Render, FormFieldsAreDrawnWhenAsked) {
    const fs::path file = testing::fixture("forms.pdf");
    expect_matches_pdftoppm(engine(), file, 0, true);

    // Inside the first text field, right of its text: the field's light blue, or the white page.
    const Bytes document = testing::read_file(file);
    const auto with_forms = render_page_image(engine(), testing::source_of(document), 0, 800, true);
    const auto without_forms = render_page_image(engine(), testing::source_of(document), 0, 800, false);
    ASSERT_TRUE(with_forms && without_forms);
    // The page is 595.2756 points wide, so one point is about 1.344 pixels. The probe at (330,
    // 145) points, measured from the top left, lands on pixel (443, 195).
    const double scale = 800 / 595.2756;
    const auto at = [&](const image::Picture& image) {
        const auto x = std::size_t(std::lround(330 * scale));
        const auto y = std::size_t(std::lround(145 * scale));
        // Rows run from the top with three bytes a pixel, so the offset is (195 × 800 + 443) × 3.
        const std::uint8_t* p = &image.samples[(y * image.width + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto drawn = at(*with_forms);
    EXPECT_NEAR(drawn[0], 173, 12);
    EXPECT_NEAR(drawn[1], 216, 12);
    EXPECT_NEAR(drawn[2], 230, 12);
    // Exact white, with no tolerance: an undrawn field must leave no trace.
    EXPECT_EQ(at(*without_forms), (std::array<int, 3>{255, 255, 255}));
}

// The height is the width times the page's height over its shown width, rounded to the nearest
// pixel.
TEST_F(Render, HeightFollowsTheAspectRatio) {
    const Bytes a4 = testing::read_file(testing::fixture("mixed.pdf"));
    const Bytes sizes = testing::read_file(testing::fixture("sizes.pdf"));
    struct Case {
        const Bytes* document;
        std::uint64_t page;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Worked through: width 1 on the A4 page gives 1.41, so 1; width 1 on the 10 × 2000 page gives
    // 200; width 64 on the 200 × 50 page gives exactly 16.
    const Case cases[] = {
        {&a4, 0, 1, 1},                                // 595 × 842 points
        {&a4, 0, 800, 1131},     {&a4, 3, 800, 1131},  // 842 × 595 points turned by 90 degrees
        {&sizes, 0, 1, 200},                           // 10 × 2000 points
        {&sizes, 0, 200, 40000}, {&sizes, 1, 2, 1},    // 200 × 50 points: 0.5 rounds up
        {&sizes, 1, 64, 16},
    };
    for (const Case& c : cases) {
        const auto image = render_page_image(engine(), testing::source_of(*c.document), c.page, c.width, true);
        ASSERT_TRUE(image.has_value()) << image.error().message();
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height) << "page " << c.page << " at " << c.width;
    }
}

TEST_F(Render, PicturesWithoutPixelsOrTooManyFail) {
    const Bytes sizes = testing::read_file(testing::fixture("sizes.pdf"));
    struct Case {
        std::uint64_t page;
        std::uint32_t width;
        const char* message;
    };
    // In the first case 1 × 50 / 200 = 0.25 rounds down to no rows at all. In the last one the
    // height would be 4294967295 × 200, far beyond 32 bits, so it must be refused and not wrap to
    // a small size that looks valid.
    const Case cases[] = {
        {1, 1, "PDFium: картинка 1×0 не создаётся"},  // 200 × 50 points at 1 pixel wide
        {0, 0, "PDFium: картинка 0×0 не создаётся"},
        {0, 4000, "PDFium: слишком большая картинка"},  // 4000 × 800000 pixels
        {0, 4294967295u, "PDFium: слишком большая картинка"},
    };
    // The size limits must hold, with the same texts, on both render paths.
    for (const bool draw_forms : {true, false}) {
        for (const Case& c : cases) {
            const auto image = render_page_image(engine(), testing::source_of(sizes), c.page, c.width, draw_forms);
            ASSERT_FALSE(image.has_value()) << c.width;
            EXPECT_EQ(image.error().kind, RenderErrorKind::Pdfium);
            EXPECT_EQ(image.error().message(), c.message);
        }
    }
}

TEST_F(Render, PageIndexBeyondTheDocumentFailsAndKeepsItCached) {
    const Bytes document = testing::read_file(testing::fixture("mixed.pdf"));  // 4 pages
    // A reference to the engine's own cache, so the checks below see what the renders did to it.
    auto& cache = engine().document_cache();
    // 2^32 must not wrap around to page 1 on its way to PDFium's 32-bit index.
    for (const std::uint64_t index : {std::uint64_t{4}, std::uint64_t{1} << 32, ~std::uint64_t{0}}) {
        const auto image = render_page_image(engine(), testing::source_of(document), index, 100, true);
        ASSERT_FALSE(image.has_value()) << index;
        EXPECT_EQ(image.error().kind, RenderErrorKind::Pdfium);
        EXPECT_EQ(image.error().message(), fmt::format("PDFium: страницы {} нет, в документе 4", index + 1));
    }
    EXPECT_EQ(cache.position_of(testing::source_of(document).key), 0u);
    // Three refused requests opened the document once between them: a bad index must not evict it.
    EXPECT_EQ(cache.documents_opened(), 1u);
    EXPECT_TRUE(render_page_image(engine(), testing::source_of(document), 3, 100, true).has_value());
    // A valid page afterwards is served from the cached document, so the count stays at one.
    EXPECT_EQ(cache.documents_opened(), 1u);
}

TEST_F(Render, DocumentsThatDoNotOpenFailAndAreNotCached) {
    testing::TempFolder temp;
    const fs::path locked = temp.path() / "locked.pdf";
    // A user password that is not empty is what makes the file refuse to open; an owner password
    // alone would only restrict its use.
    ASSERT_EQ(testing::run_tool_to_file({"qpdf", "--encrypt", "secret", "owner", "256", "--",
                                         testing::fixture("blank.pdf").string(), locked.string()}),
              0);
    // One repeated byte, so there is no PDF header anywhere for PDFium to find.
    const Bytes garbage(4096, 0x5A);
    struct Case {
        Bytes document;
        const char* message;
    };
    // Empty input must give the same answer as garbage. Codes 3 and 4 are PDFium's own error
    // numbers for a bad format and a password.
    const Case cases[] = {
        {garbage, "PDFium: документ не открылся: не PDF или файл повреждён (код 3)"},
        {Bytes{}, "PDFium: документ не открылся: не PDF или файл повреждён (код 3)"},
        {testing::read_file(locked), "PDFium: документ не открылся: нужен пароль (код 4)"},
    };
    for (const Case& c : cases) {
        const auto image = render_page_image(engine(), testing::source_of(c.document), 0, 100, true);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().kind, RenderErrorKind::Pdfium);
        EXPECT_EQ(image.error().message(), c.message);
    }
    EXPECT_EQ(engine().document_cache().size(), 0u);
    // documents_opened counts successful opens only, so three failures leave it at zero.
    EXPECT_EQ(engine().document_cache().documents_opened(), 0u);
}

}  // namespace
}  // namespace velkora::pdfium
