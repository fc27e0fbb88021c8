// Corrected words drawn over a real scan: a reportlab page of Russian prose rendered by pdftoppm
// and wrapped by img2pdf, its word boxes taken from pdftotext -bbox-layout of the reportlab page.
// Each cover (white box, a patch of paper cut from the scan, nothing) at 0, 90 and 30 degrees
// is checked by pdftotext (the new word, its position), pdftoppm (the cover's rim: white for the
// box, the cream of the paper for the patch) and tesseract (the new word read from a 300 dpi
// rendering).

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velkora-pdf/text_replacement.hpp"

#include "scan_text_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr double kPageHeight = 300;  // the reportlab page: 420 × 300 points
constexpr const char* kImageMagick = "/usr/bin/convert-im6.q16";

std::string scan_fixture(std::string_view name) { return fixture_path("scan-text/" + std::string(name)); }

struct ScanWord {
    const char* old_word;
    const char* new_word;
    double angle;
};
// Each new word has only the kinds of letters its old word has, so it stays within its height.
constexpr ScanWord kWords[] = {
    {"договора", "порядка", 0},
    {"товара", "оплаты", 90},
    {"счёта", "налога", 30},
};

// The old word's bounds in page space: pdftotext's box for upright and quarter-turned words, the
// fixture's own for the 30 degree line, which pdftotext splits into pieces.
PdfRect old_word_box(const ScanWord& word) {
    if (std::fmod(word.angle, 90) != 0) {
        std::ifstream in(scan_fixture("turned-words.json"));
        const auto boxes = nlohmann::json::parse(in);
        const auto& b = boxes.at(word.old_word);
        return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
    }
    for (const BoxedWord& found : pdftotext_words(scan_fixture("text.pdf")))
        if (found.text == word.old_word) return {found.x0, kPageHeight - found.y1, found.x1, kPageHeight - found.y0};
    ADD_FAILURE() << "pdftotext does not find " << word.old_word;
    return {};
}

PdfRect grown(const PdfRect& box, double by) { return {box.x0 - by, box.y0 - by, box.x1 + by, box.y1 + by}; }
PdfRect united(const PdfRect& a, const PdfRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool inside(const PdfRect& box, double x, double y) { return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1; }

// The scan's paper, a light cream (reportlab's fill 0.96 0.94 0.88), and white.
constexpr std::array<int, 3> kPaper{245, 240, 224};
constexpr std::array<int, 3> kWhite{255, 255, 255};

// Expects every pixel of the rendering whose centre lies between `inner` and `outer` (page
// space) to be `colour` within `tolerance` in every channel.
void expect_ring_colour(const Picture& picture, double dpi, const PdfRect& inner, const PdfRect& outer,
                        std::array<int, 3> colour, int tolerance) {
    const double scale = dpi / 72;
    std::size_t checked = 0, other = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const double px = (x + 0.5) / scale, py = kPageHeight - (y + 0.5) / scale;
            if (!inside(outer, px, py) || inside(inner, px, py)) continue;
            ++checked;
            const auto rgb = pixel(picture, x, y);
            for (int i = 0; i < 3; ++i)
                if (std::abs(rgb[i] - colour[i]) > tolerance) {
                    ++other;
                    break;
                }
        }
    EXPECT_GT(checked, 100u);
    EXPECT_EQ(other, 0u) << "of " << checked << " rim pixels";
}

// What tesseract reads, as one line of Russian, from a 300 dpi rendering of `area` turned
// upright by ImageMagick.
std::string tesseract_reads(const std::string& pdf, const PdfRect& area, double angle) {
    TempFolder folder;
    const double scale = 300.0 / 72;
    const auto px = [&](double v) { return std::to_string(static_cast<long>(std::lround(v * scale))); };
    const std::string crop = (folder.path() / "crop").string();
    const ToolResult render = run_tool({"pdftoppm", "-r", "300", "-png", "-singlefile", "-x", px(area.x0), "-y",
                                        px(kPageHeight - area.y1), "-W", px(area.x1 - area.x0), "-H",
                                        px(area.y1 - area.y0), pdf, crop});
    EXPECT_EQ(render.exit_code, 0) << render.output;
    std::string picture = crop + ".png";
    if (angle != 0) {
        const std::string upright = (folder.path() / "upright.png").string();
        const ToolResult turn = run_tool(
            {kImageMagick, picture, "-background", "white", "-rotate", std::to_string(angle), upright});
        EXPECT_EQ(turn.exit_code, 0) << turn.output;
        picture = upright;
    }
    // One thread: tesseract's OpenMP threads crawl on a machine busy with builds.
    const ToolResult read = run_tool(
        {"env", "OMP_THREAD_LIMIT=1", "tesseract", picture, "stdout", "-l", "rus", "--psm", "7"});
    EXPECT_EQ(read.exit_code, 0) << read.output;
    return read.output;
}

std::string without_blanks(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

// The text pdftotext reads in content order (a turned line is otherwise read in pieces).
std::string pdftotext_raw(const std::string& pdf) {
    const ToolResult result = run_tool({"pdftotext", "-q", "-raw", pdf, "-"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
}

enum class Cover { WhiteBox, PaperPatch, Nothing };

void replace_words_on_the_scan(Cover cover) {
    const JpegImage paper{read_file(scan_fixture("paper.jpg")), 60, 30, false};
    for (const ScanWord& word : kWords) {
        SCOPED_TRACE(word.new_word);
        auto doc = open_pdf(read_file(scan_fixture("scan.pdf")));
        ASSERT_TRUE(doc);
        ASSERT_NEAR(doc->pages[0].media_box.height(), kPageHeight, 0.01);
        const PdfRect box = old_word_box(word);
        const double height = rotated_placement(box, word.angle).height;
        const double rim = 0.08 * height;

        TextReplacement r;
        r.old_text = word.old_word;
        r.new_text = word.new_word;
        r.face = "dejavusans";
        r.cover.box = box;
        r.cover.angle = word.angle;
        r.cover.color = {1, 1, 1};
        if (cover == Cover::WhiteBox) r.cover.shape = OverlayFillBox{};
        if (cover == Cover::PaperPatch) r.cover.shape = OverlayPicture{paper, grown(box, 1.5 * rim)};
        if (cover == Cover::Nothing) r.cover.shape = OverlayNothing{};
        auto boxes = replace_text_on_page(*doc, 0, {r}, vendor_fonts());
        ASSERT_OK(boxes);
        const PdfRect drawn = (*boxes)[0];

        TempFolder folder;
        const std::string path = write_whole(*doc, folder, "replaced.pdf");
        const ToolResult check = qpdf_check(path);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

        // The scan has no text of its own: pdftotext reads the new word and nothing else.
        EXPECT_EQ(without_blanks(pdftotext_raw(path)), word.new_word);
        if (word.angle == 0) {
            const auto words = pdftotext_words(path);
            ASSERT_EQ(words.size(), 1u);
            EXPECT_NEAR(words[0].x0, drawn.x0, 0.02);
            EXPECT_NEAR(words[0].x1, drawn.x1, 0.02);
        }
        if (cover == Cover::Nothing) continue;  // the old word shows through

        if (std::fmod(word.angle, 90) == 0) {
            const auto picture = render_page(path, 0, 150);
            ASSERT_TRUE(picture);
            const PdfRect word_area = united(box, drawn);
            expect_ring_colour(*picture, 150, grown(word_area, 0.15 * rim), grown(word_area, 0.85 * rim),
                               cover == Cover::WhiteBox ? kWhite : kPaper, cover == Cover::WhiteBox ? 0 : 6);
        }
        const std::string read = tesseract_reads(path, grown(drawn, 0.2 * height), word.angle);
        EXPECT_NE(read.find(word.new_word), std::string::npos) << "tesseract read: " << read;
    }
}

}  // namespace

TEST(ScanReplacement, NewWordsOverAWhiteBox) { replace_words_on_the_scan(Cover::WhiteBox); }
TEST(ScanReplacement, NewWordsOverAPatchOfPaper) { replace_words_on_the_scan(Cover::PaperPatch); }
TEST(ScanReplacement, NewWordsWithoutACover) { replace_words_on_the_scan(Cover::Nothing); }
