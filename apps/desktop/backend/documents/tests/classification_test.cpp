/*
 * Checks how a document's pages are judged to be text, scans, scans under a text layer or a
 * mixture, and which pages are listed for recognition. The first tests hand made-up page facts
 * straight to the classifier. The later ones build small PDFs in memory, state the expected answer
 * and also compare the reading from marks with the full reading of words. The last runs that
 * comparison alone over folders of sample files.
 */
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-documents/page_classification.hpp"

#include "document_fixtures.hpp"
#include "documents/page_readings.hpp"
#include "test_documents.hpp"

using namespace velkora;
using pdf::PdfRect;

namespace {

constexpr PdfRect kA4{0, 0, 595, 842};

pdf::PageEntry page_of(PdfRect media = kA4) {
    pdf::PageEntry entry;
    entry.media_box = media;
    return entry;
}

// The flag after the box says whether the word is invisible, as recognised text laid over a scan
// is.
ClassifiedWord visible(PdfRect box) { return {box, false}; }
ClassifiedWord invisible(PdfRect box) { return {box, true}; }

// The two sample words have the same box and differ in visibility alone. Each covers 240 by 12
// points, about 0.6 % of an A4 page.
const ClassifiedWord kLine = visible({60, 700, 300, 712});
const ClassifiedWord kLayerWord = invisible({60, 700, 300, 712});

// A page picture covering `share` of an A4 page's height, full width.
PdfRect picture_share(double share) { return {0, 0, 595, 842 * share}; }

// Page numbers count from zero. The two lists can differ: a captioned full-page picture beside
// text pages is listed for recognition but is not a scan.
struct Case {
    const char* name;
    std::vector<std::optional<PageTextFacts>> pages;  // none: the page cannot be read
    std::string kind;
    std::vector<std::uint64_t> ocr_pages;
    std::vector<std::uint64_t> scan_pages;
};

// All pages of a case get the same size. The facts come from a callback, so a page marked as none
// can fail just as an unreadable page would.
PageClassification classify(const Case& c, PdfRect media = kA4) {
    std::vector<pdf::PageEntry> entries(c.pages.size(), page_of(media));
    return classify_pages(entries, [&](std::uint64_t page) -> std::expected<PageTextFacts, pdf::PdfError> {
        if (!c.pages[page]) return std::unexpected(pdf::PdfError::corrupt("страница не читается"));
        return *c.pages[page];
    });
}

}  // namespace

TEST(PageClassification, Table) {
    // The facts are the words, then the picture boxes, then a flag for our own text layer, which
    // is false when left out.
    const PageTextFacts text{{kLine, kLine}, {}};
    const PageTextFacts scan{{}, {kA4}};
    const PageTextFacts layer{{kLayerWord}, {kA4}};
    const PageTextFacts captioned_picture{{visible({100, 100, 200, 110})}, {kA4}};
    const PageTextFacts blank{{}, {}};
    // The same words and picture as in the layer page above. The flag alone makes it our own
    // layer.
    const PageTextFacts own{{kLayerWord}, {kA4}, true};
    const PageTextFacts own_corrected{{kLayerWord, visible({100, 100, 150, 110})}, {kA4}, true};
    // Neighbouring cases hold a limit from both sides. A picture 0.35 of the page high makes the
    // page mixed and one of 0.34 leaves it text. Words over 6 % of a full-page picture make it
    // text, while 4 % do not. Where words must lie on the picture, the picture ends at 421 and the
    // word starts at 500, so none of it counts.
    const Case cases[] = {
        {"digital text", {text, text}, "text", {}, {}},
        {"page-size pictures", {scan, scan, scan}, "scanned", {0, 1, 2}, {0, 1, 2}},
        {"scans under a text layer", {layer, layer}, "scan-layer", {}, {}},
        {"text with a captioned full-page picture", {text, captioned_picture, text}, "mixed", {1}, {}},
        {"text and scans", {text, scan}, "mixed", {1}, {1}},
        {"text and a scan under a layer", {text, layer}, "mixed", {1}, {}},
        {"a picture over 35 % beside text", {PageTextFacts{{kLine}, {picture_share(0.35)}}}, "mixed", {0}, {}},
        {"a picture under 35 % beside text", {PageTextFacts{{kLine}, {picture_share(0.34)}}}, "text", {}, {}},
        {"text covering 6 % of the picture",
         {PageTextFacts{{visible({0, 0, 595, 842 * 0.06})}, {kA4}}},
         "text",
         {},
         {}},
        {"text covering 4 % of the picture",
         {PageTextFacts{{visible({0, 0, 595, 842 * 0.04})}, {kA4}}},
         "mixed",
         {0},
         {}},
        {"words outside the picture do not count",
         {PageTextFacts{{visible({0, 500, 595, 842})}, {picture_share(0.5)}}},
         "mixed",
         {0},
         {}},
        {"nothing on the pages", {blank, blank}, "image", {}, {}},
        // An unreadable page leaves the decision to the own tests alone.
        {"fallback: a page without words is a scan", {text, text, blank, std::nullopt}, "mixed", {2}, {2}},
        {"fallback: visible words everywhere", {text, text, std::nullopt}, "mixed", {}, {}},
        {"fallback: no visible words anywhere", {layer, blank, std::nullopt}, "mixed", {0, 1}, {0, 1}},
        // A page under our own text layer is recognised already, a correction printed on it or
        // not: it is no scan of either kind, and a scan under a text layer for the kind.
        {"our own layers, one corrected", {own, own_corrected}, "scan-layer", {}, {}},
        {"text and our own corrected layer", {text, own_corrected}, "mixed", {}, {}},
        {"fallback: our own layer is no scan", {own, blank, std::nullopt}, "mixed", {1}, {1}},
    };
    // The case name goes with each check, since all the cases fail on the same source lines.
    for (const Case& c : cases) {
        const PageClassification result = classify(c);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.ocr_pages, c.ocr_pages) << c.name;
        EXPECT_EQ(result.scan_pages, c.scan_pages) << c.name;
    }
}

// Both pages are filled by their picture and hold the same small visible word. The page of 1 by 1
// point is refused and the one of 2 by 2 is accepted, so the size alone decides.
TEST(PageClassification, TinyPagesAreNeverScanLayerPages) {
    const PageTextFacts picture_with_text{{visible({0, 0, 0.1, 0.1})}, {{0, 0, 1, 1}}};
    EXPECT_FALSE(is_scan_layer_page(page_of({0, 0, 1, 1}), picture_with_text));
    EXPECT_TRUE(is_scan_layer_page(page_of({0, 0, 2, 2}), PageTextFacts{{visible({0, 0, 0.1, 0.1})}, {{0, 0, 2, 2}}}));
}

TEST(PageClassification, PicturesAreClippedToTheVisibleArea) {
    // The media box stays A4 and the crop box halves it, so the visible area is 595 by 421 points.
    pdf::PageEntry page = page_of();
    page.crop_box = PdfRect{0, 0, 595, 421};  // the upper half is cut away
    // The picture fills the upper half of the media box: nothing of it is visible.
    EXPECT_FALSE(is_scan_layer_page(page, PageTextFacts{{kLine}, {{0, 421, 595, 842}}}));
    // Reaching far beyond the page, it still covers all of the visible area.
    EXPECT_TRUE(is_scan_layer_page(page, PageTextFacts{{}, {{-1000, -1000, 5000, 5000}}}));
}

// Pages that share content streams are read once, yet each page is judged with its own
// resources and its own geometry.
TEST(PageClassification, PagesSharingContentStreamsKeepTheirOwnResourcesAndSize) {
    // The matrix stretches the unit square of the image to 595 by 842 points, which fills an A4
    // page exactly.
    const std::string full_page_picture = "q 595 0 0 842 0 0 cm /Im1 Do Q";
    const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
    const std::string picture_resources = "<< /XObject << /Im1 3 0 R >> >>";
    // Content and resources are given separately, so pages can share a stream and still differ in
    // what the name Im1 means to them.
    const auto page = [](const std::string& media, int contents, const std::string& resources) {
        return fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] /Contents {} 0 R /Resources {} >>", media,
                           contents, resources);
    };
    // An object's number is its place in this list, counted from one. The five pages are therefore
    // objects 7 to 11, as the Kids array says, and a new object must go at the end or the
    // references must be changed.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] /Count 5 >>",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", full_page_picture.size(), full_page_picture),
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        page("0 0 595 842", 4, picture_resources),                  // a scan
        page("0 0 595 842", 4, "<< >>"),                            // the same content, no picture to paint
        page("0 0 595 842", 4, "<< /XObject << /Im1 3 0 R >> >>"),  // the first page again
        page("0 0 2000 2000", 4, picture_resources),                // the picture covers 12 % of it
        page("0 0 595 842", 5, "<< /Font << /F1 6 0 R >> >>"),
    };
    const auto document = pdf::load_pdf_document(test_support::build_pdf(objects));
    ASSERT_TRUE(document) << pdf::pdf_error_to_string(document.error());
    const PageClassification result = classify_pages(**document);
    EXPECT_EQ(result.kind, "mixed");
    // Four pages run the same content, yet two are scans. Page 1 has no Im1 to paint, and on page
    // 3 the picture covers 595 × 842 of 2000 × 2000 points. An answer remembered by content stream
    // alone would treat the four alike.
    EXPECT_EQ(result.scan_pages, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(result.ocr_pages, (std::vector<std::uint64_t>{0, 2}));
}

namespace {

// Pages over shared resources: F1 a standard font; F2 one whose ToUnicode map reads "A" as a
// space; Im an opaque picture; Pic a form painting Im over a whole A4 page; Cap a form showing a
// small caption; VelkoraOCR, on the pages that show it, the font of our own text layer.
std::string document_of_pages(const std::vector<std::string>& contents, const std::string& page_extra = "",
                              const std::string& damaged_content = "") {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 beginbfchar <41> <0020> endbfchar endcmap end end";
    const std::string picture_form = "/Im Do";
    const std::string caption_form = "BT /F1 8 Tf 60 60 Td (Caption) Tj ET";
    // Nine shared objects come first. The second, the page tree, is left empty here because its
    // list of pages is not known until they have been added.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream",
        fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [595 0 0 842 0 0] "
                    "/Length {} >>\nstream\n{}\nendstream",
                    picture_form.size(), picture_form),
        fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Length {} >>\nstream\n{}\nendstream",
                    caption_form.size(), caption_form),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", cmap.size(), cmap),
        "<< /Type /Font /Subtype /Type1 /BaseFont /VelkoraGlyphLess >>",
    };
    // The font of our own layer is listed just for content that names it, so the other pages do
    // not carry it in their resources.
    const auto resources = [](const std::string& content) {
        const bool own = content.find("/VelkoraOCR") != std::string::npos;
        return fmt::format("<< /Font << /F1 3 0 R /F2 7 0 R {}>> /XObject << /Im 4 0 R /Pic 5 0 R /Cap 6 0 R >> >>",
                           own ? "/VelkoraOCR 9 0 R " : "");
    };
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Each page takes two numbers, the page object and then its content stream. With nine
        // shared objects the first page is 10 and its content 11, the second page 12 and its
        // content 13.
        const std::size_t page = objects.size() + 1;
        kids += fmt::format("{} 0 R ", page);
        // The damaged page is found by comparing its content, so each page with that same text is
        // damaged. An empty text means that none is.
        const bool damaged = contents[i] == damaged_content && !damaged_content.empty();
        // The extra page entries go to the last page alone. A crop box passed this way leaves the
        // pages before it whole.
        objects.push_back(
            fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] {} /Contents {} 0 R "
                        "/Resources {} >>",
                        i + 1 == contents.size() ? page_extra : "", page + 1, resources(contents[i])));
        // A damaged stream keeps its bytes and its right length but names a filter that does not
        // exist, so it cannot be decoded.
        objects.push_back(fmt::format("<< {}/Length {} >>\nstream\n{}\nendstream",
                                      damaged ? "/Filter /NoSuchFilter " : "", contents[i].size(), contents[i]));
    }
    // Now the page numbers are known, the page tree fills the place kept for it as object 2.
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size());
    return test_support::build_pdf(objects);
}

// A file that does not load is passed over in silence, because there is nothing to compare. A
// caller that needs it to load must check that itself.
void expect_same_as_full_reading(const std::string& bytes, const std::string& label) {
    const auto document = pdf::load_pdf_document(bytes);
    if (!document) return;
    const PageClassification cheap = classify_pages(**document);
    const PageClassification full = classify_pages_by_words(**document);
    EXPECT_EQ(cheap.kind, full.kind) << label;
    EXPECT_EQ(cheap.ocr_pages, full.ocr_pages) << label;
    EXPECT_EQ(cheap.scan_pages, full.scan_pages) << label;
}

}  // namespace

// Classification from the pages' marks answers what the full reading of their words answers.
TEST(PageClassification, MarksAnswerAsTheFullReadingOnEdgeCases) {
    const std::string text = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";
    const std::string scan = "q 595 0 0 842 0 0 cm /Im Do Q";
    const std::string layer = scan + " BT 3 Tr /F1 12 Tf 72 700 Td (Recognised) Tj ET";
    // The two shows reach blank text by different ways: real spaces in F1, and letters in F2 that
    // its map turns into spaces. The page must still count as a scan.
    const std::string spaces = scan + " BT /F1 12 Tf (   ) Tj /F2 12 Tf (AAA) Tj ET";
    const std::string form_picture = "/Pic Do";
    // The picture spans heights 242 to 842. The crop box used with it ends at 200, so no part of
    // it can be seen.
    const std::string upper_picture = "q 595 0 0 600 0 242 cm /Im Do Q";
    const std::string caption_in_form = scan + " /Cap Do";
    // A form takes over the graphics state of the content that calls it, so the invisible mode set
    // here reaches the caption inside the form.
    const std::string invisible_form = scan + " 3 Tr /Cap Do";
    // Four letters at 200 points cover far more of the picture than the few per cent that a page
    // needs to count as text.
    const std::string big_text = scan + " BT /F1 200 Tf 0 300 Td (WWWW) Tj ET";
    // This text differs from the others in the test, since the damaged page is picked out by its
    // content.
    const std::string damaged = "BT /F1 12 Tf 72 700 Td (Damaged) Tj ET";
    // Our own text layer, and a word printed over it as a correction is.
    const std::string own_layer = scan + " BT 3 Tr /VelkoraOCR 12 Tf 72 700 Td (Recognised) Tj ET";
    // The mode is set back to visible because it outlasts the text object that set it: after the
    // layer's mode 3 this word would be invisible too. The leading space parts it from the content
    // it is added to.
    const std::string corrected = " BT 0 Tr /F1 10 Tf 100 600 Td (Corrected) Tj ET";
    const struct {
        const char* name;
        std::string bytes;
        std::string kind;
        std::vector<std::uint64_t> ocr_pages;
        std::vector<std::uint64_t> scan_pages;
    } cases[] = {
        {"text and a scan", document_of_pages({text, scan}), "mixed", {1}, {1}},
        {"invisible text over scans", document_of_pages({layer, layer}), "scan-layer", {}, {}},
        {"shows of spaces only over a scan", document_of_pages({text, spaces}), "mixed", {1}, {1}},
        {"a picture in a form", document_of_pages({text, form_picture}), "mixed", {1}, {1}},
        {"a picture cut away by the crop box",
         document_of_pages({text, upper_picture}, "/CropBox [0 0 595 200]"),
         "text",
         {},
         {}},
        {"a caption in a form over a scan", document_of_pages({text, caption_in_form}), "mixed", {1}, {}},
        {"an invisible caption in a form over a scan", document_of_pages({text, invisible_form}), "mixed", {1}, {}},
        {"large text over a picture", document_of_pages({text, big_text}), "text", {}, {}},
        {"a content stream that does not decode",
         document_of_pages({text, damaged, scan}, "", damaged),
         "mixed",
         {2},
         {2}},
        // Pages that carry our own text layer are recognised already, corrected or not.
        {"our own layer over scans", document_of_pages({own_layer, own_layer}), "scan-layer", {}, {}},
        {"our own layer over scans, a correction printed on one",
         document_of_pages({own_layer, own_layer + corrected}),
         "scan-layer",
         {},
         {}},
        {"text beside our own corrected layer over a scan",
         document_of_pages({text, own_layer + corrected}),
         "mixed",
         {},
         {}},
        {"our own layer beside a page that does not decode",
         document_of_pages({own_layer, damaged, scan}, "", damaged),
         "mixed",
         {2},
         {2}},
        // Another program's layer with a word printed on it is recognised by us.
        {"a layer of another program, a correction printed on it",
         document_of_pages({layer, layer + corrected}),
         "mixed",
         {0, 1},
         {}},
    };
    // Each case is checked twice. Agreement of the two readings alone would also hold if both were
    // wrong in the same way, so the expected answer is stated as well.
    for (const auto& c : cases) {
        expect_same_as_full_reading(c.bytes, c.name);
        const auto document = pdf::load_pdf_document(c.bytes);
        // Stops the test before the document is used, and catches a file that did not load, which
        // the comparison above lets pass.
        ASSERT_TRUE(document) << c.name;
        const PageClassification result = classify_pages(**document);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.ocr_pages, c.ocr_pages) << c.name;
        EXPECT_EQ(result.scan_pages, c.scan_pages) << c.name;
    }
}

// No answers are stated for these files: the test asks just that both readings agree. The path
// serves as the label, so a failure names its file.
TEST(PageClassification, MarksAnswerAsTheFullReadingOnEveryFixtureFile) {
    std::size_t files = 0;
    for (const char* folder :
         {VELKORA_DOCUMENT_FIXTURES, VELKORA_PDF_FIXTURES, VELKORA_PDF_SOURCE_FIXTURES, VELKORA_PDF_LOAD_CORPUS}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".pdf") continue;
            expect_same_as_full_reading(test_support::read_text(entry.path()), entry.path().string());
            // Counts each PDF found, including one that does not load.
            ++files;
        }
    }
    // Without this check the test would pass when the folders are empty and nothing has been
    // compared.
    EXPECT_GT(files, 20u);
}
