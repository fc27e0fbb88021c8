// Page pictures through the velkora scheme's page route and the thumbnail and page commands,
// with the real PDFium; the pictures are read back by ImageMagick.

#include "velkora-documents/page_renders.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/limits.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/page_images.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// These tests ask for page pictures by address or by command and check the bytes with outside
// tools: ImageMagick for size and samples, pdftoppm for the drawing, pdftotext for the words. Most
// of them start from this fixture, which opens text.pdf in a harness with PDFium and keeps the
// tab's id for building addresses. The id stays 0 if opening failed. Edits are recorded on the
// session itself, and the next request for a picture has to show them. The temporary directory
// only holds files handed to the tools, and its names are reused, so each file is read before the
// next is written.
struct Pictures {
    Harness h{{"velkora"}, {}, engines_with_pdfium()};
    TempDir dir;
    std::uint64_t id = 0;

    Pictures() {
        auto view = h.call("open_document", Json{{"path", fixture("text.pdf").string()}, {"password", nullptr}});
        EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
        if (view) id = (*view)["id"].get<std::uint64_t>();
    }

    // "WIDTHxHEIGHT" of a PNG as ImageMagick reads it, or its complaint.
    std::string png_size(const std::string& png) {
        // Each call overwrites page.png. %m prints the format ImageMagick recognised in the bytes,
        // so the expected strings begin with PNG.
        write_text(dir / "page.png", png);
        return run_tool("identify -format '%m %wx%h' " + quoted(dir / "page.png")).out;
    }
};

}  // namespace

TEST(PagePictures, TheRouteAnswersRealPngPictures) {
    Pictures p;
    // The parts are document id, zero-based page and width in pixels. text.pdf's pages are
    // 595.2756 x 841.8898 pt, so 800 pixels of width give 800 * 841.8898 / 595.2756 = 1131.4, a
    // height of 1131.
    const std::string address = "/page/" + std::to_string(p.id) + "/0/800";
    auto picture = page_image_png(p.h.state().documents, address);
    ASSERT_TRUE(picture) << picture.error();
    const std::string& png = picture->png;
    EXPECT_EQ(p.png_size(png), "PNG 800x1131");
    // The thumb form, here without its leading slash, must give the very same bytes as the page
    // form at the same width.
    EXPECT_EQ(page_image_png(p.h.state().documents, "thumb/" + std::to_string(p.id) + "/0/800").value().png, png);

    // Widths are clamped to 64..4000.
    EXPECT_EQ(p.png_size(page_image_png(p.h.state().documents, "/page/1/1/10").value().png), "PNG 64x91");
    // Both sizes follow from the clamped width: 64 gives a height of 90.5, rounded to 91, and 4000
    // gives 5657.1, rounded to 5657.
    EXPECT_EQ(p.png_size(page_image_png(p.h.state().documents, "/page/1/1/100000").value().png), "PNG 4000x5657");

    // The answer of the scheme's route carries the picture and its three headers in order.
    const SchemeAnswer answer = serve_page_image(shared_documents(app_state(p.h.shell)), address, "v=0");
    EXPECT_EQ(answer.status, 200);
    // The count is asserted because the lines below index the headers, and a shorter list would be
    // read past its end.
    ASSERT_EQ(answer.headers.size(), 3u);
    EXPECT_EQ(answer.headers[0], (std::pair<std::string, std::string>{"Cache-Control", "private, max-age=600"}));
    EXPECT_EQ(answer.headers[1].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(answer.headers[2], (std::pair<std::string, std::string>{"Content-Type", "image/png"}));
    EXPECT_EQ(*answer.body, png);
}

// The bytes of a revision are made once for all its pictures, and PDFium opens them once; an
// edit makes a new revision whose pictures show it.
TEST(PagePictures, OneRevisionIsWrittenOnceAndDrawnAsPdftoppmDrawsIt) {
    Pictures p;
    DocumentServices& services = p.h.state().documents;
    // The lock on the open documents is a temporary and ends with this statement, so the requests
    // below do not run under it. The shared session stays usable without it.
    const SharedSession session = services.open_documents.lock()->find_tab(p.id);
    // Reads the engine's count of opened documents under the engine lock, which is let go on
    // return so that the next picture can be drawn.
    const auto opened = [&]() -> std::uint64_t {
        const auto pdfium = services.pdfium_engine->lock();
        // An ASSERT cannot be used in a lambda that returns a value, so the pointer is checked
        // again before it is followed.
        EXPECT_NE(pdfium.engine(), nullptr);
        return pdfium.engine() != nullptr ? pdfium.engine()->document_cache().documents_opened() : 0;
    };
    const std::string page_route = "/page/" + std::to_string(p.id) + "/";
    // Later counts are compared with this one, so documents PDFium opened before the first picture
    // do not matter.
    const std::uint64_t opened_before = opened();

    auto first = page_image_png(services, page_route + "0/800");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->revision, 0u);
    expect_matches_pdftoppm(first->png, fixture("text.pdf"), 0, false);
    ASSERT_TRUE(page_image_png(services, page_route + "1/800"));
    ASSERT_TRUE(p.h.call("page_thumbnail", Json{{"page", 1}}));
    // Two page pictures and one thumbnail were asked for by now, yet the bytes were made once and
    // PDFium opened them once.
    EXPECT_EQ(session->bytes_made(), 1u);
    EXPECT_EQ(opened(), opened_before + 1);

    // Page 1 turned by 90 degrees, as the page commands record it.
    with_document(session, [](OpenDocument& document) {
        // A failed ASSERT leaves only this lambda, not the test; the revision check below would
        // then fail too.
        ASSERT_TRUE(record_page_step(document, {PageOp::Rotate{0, 90}}));
    });
    auto turned = page_image_png(services, page_route + "0/800");
    ASSERT_TRUE(turned) << turned.error();
    EXPECT_EQ(turned->revision, 1u);
    auto second = page_image_png(services, page_route + "1/800");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(session->bytes_made(), 2u);  // the edited document is written once
    // One opening for each revision: the first for revision 0, the second for revision 1, shared
    // by both of its pages.
    EXPECT_EQ(opened(), opened_before + 2);
    EXPECT_EQ(second->png, page_image_png(services, page_route + "1/800")->png);

    const fs::path edited = p.dir / "edited.pdf";
    // pdftoppm needs a file, so the edited document is written out from the session; text.pdf on
    // disk still has the unturned page.
    write_text(edited, *with_document(session, [](OpenDocument& d) { return document_bytes(d); }));
    expect_matches_pdftoppm(turned->png, edited, 0, true);
    expect_matches_pdftoppm(second->png, edited, 1, false);
}

// A band is those rows of the whole picture, sample for sample, as ImageMagick reads both; after
// an edit too, and cut where the picture ends.
TEST(PagePictures, ABandIsThoseRowsOfTheWholePicture) {
    Pictures p;
    DocumentServices& services = p.h.state().documents;
    const std::string id = std::to_string(p.id);
    // Gives a picture as raw RGB bytes with no header, so comparing two strings compares samples:
    // an 800x40 band is 800 * 40 * 3 = 96000 bytes. +repage drops the offset a crop leaves behind.
    // Both calls in a comparison share in.png, but each has read its result before it returns, so
    // their order does not matter.
    const auto samples = [&](const std::string& png, const std::string& crop) {
        write_text(p.dir / "in.png", png);
        const auto read = run_tool("convert " + quoted(p.dir / "in.png") + crop +
                                   " +repage -depth 8 rgb:- 2>/dev/null");
        EXPECT_EQ(read.exit_code, 0) << read.out;
        return read.out;
    };
    const auto expect_band = [&](std::uint32_t row, std::uint32_t rows, const std::string& size) {
        const std::string band = "/band/" + id + "/1/800/" + std::to_string(row) + "/" + std::to_string(rows);
        auto picture = page_image_png(services, band);
        ASSERT_TRUE(picture) << band << ": " << picture.error();
        EXPECT_EQ(p.png_size(picture->png), "PNG " + size) << band;
        // The whole picture is asked for anew on each call, so after the edit the band is compared
        // with the turned page and not with the earlier drawing.
        const std::string whole = page_image_png(services, "/page/" + id + "/1/800").value().png;
        // The crop takes the same rows out of the whole picture: for row 100 and 40 rows it is
        // 800x40+0+100.
        EXPECT_EQ(samples(picture->png, ""), samples(whole, " -crop " + size + "+0+" + std::to_string(row))) << band;
    };
    expect_band(0, 1, "800x1");
    expect_band(100, 40, "800x40");
    expect_band(1100, 100, "800x31");  // the picture is 1131 rows high

    const SharedSession session = services.open_documents.lock()->find_tab(p.id);
    with_document(session, [](OpenDocument& document) {
        ASSERT_TRUE(record_page_step(document, {PageOp::Rotate{1, 90}}));
    });
    // Turned, the page is 800 * 595.2756 / 841.8898 = 565.7 pixels high at this width, so rows 300
    // to 356 still lie inside it.
    expect_band(300, 57, "800x57");

    // Row 1131 is past the end of the picture, and a band of no rows is refused even where its
    // first row exists. Only a band that starts inside the picture is cut short.
    const std::string band = "/band/" + id + "/1/800/1131/10";
    EXPECT_EQ(page_image_png(services, band).error(), "Страница не отрисована: полоса вне картинки");
    EXPECT_EQ(page_image_png(services, "/band/" + id + "/1/800/10/0").error(),
              "Страница не отрисована: полоса вне картинки");
    // This asks for page 0, which was not turned and is 1131 rows high, so all 20 rows are there.
    const SchemeAnswer answer = serve_page_image(shared_documents(app_state(p.h.shell)), "/band/" + id + "/0/800/5/20",
                                                 "v=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Cache-Control"), "private, max-age=600");
    EXPECT_EQ(answer.header("Content-Type"), "image/png");
    EXPECT_EQ(p.png_size(*answer.body), "PNG 800x20");
}

TEST(PagePictures, RequestsThatFail) {
    Pictures p;
    // Only document 1 is open and it has two pages. Addresses count pages from zero while messages
    // count from one, so page 2 in an address is reported as page 3. A missing part, a trailing
    // slash, a negative id or an unknown first word makes the whole address invalid.
    const std::pair<std::string, std::string> cases[] = {
        {"/page/1/0", "неверный адрес картинки: /page/1/0"},
        {"/page/1/0/800/", "неверный адрес картинки: /page/1/0/800/"},
        {"/page/-1/0/800", "неверный адрес картинки: /page/-1/0/800"},
        {"/picture/1/0/800", "неверный адрес картинки: /picture/1/0/800"},
        {"/page/9/0/800", "Документ закрыт"},
        {"/page/1/2/800", "Страницы 3 нет"},
        {"/band/1/0/800/10", "неверный адрес картинки: /band/1/0/800/10"},
        {"/band/9/0/800/10/20", "Документ закрыт"},
        {"/band/1/2/800/10/20", "Страницы 3 нет"},
    };
    for (const auto& [address, text] : cases)
        EXPECT_EQ(page_image_png(p.h.state().documents, address).error(), text) << address;
    // Through the scheme's route the same failure becomes a 404 whose body is the error text. It
    // is Russian, so the content type has to name the charset.
    const SchemeAnswer answer = serve_page_image(shared_documents(app_state(p.h.shell)), "/page/9/0/800");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(*answer.body, "Документ закрыт");
}

// A page whose content is refused past a reading limit is never handed to PDFium: each picture
// and band of it is white paper of the size PDFium gives the same page with content it draws (a
// page turned 90°, one so tall that its picture is too large at 800 pixels), and fails where that
// picture fails.
TEST(PagePictures, ARefusedPageIsWhitePaperOfTheSizePdfiumDrawsItAt) {
    Harness h{{"velkora"}, {}, engines_with_pdfium()};
    TempDir dir;
    // Writes and opens a two-page PDF whose pages share one content stream, so the same content is
    // tried on a turned page and on a very tall one.
    const auto open = [&](const std::string& name, const std::string& content) -> std::string {
        write_text(dir / name,
                   build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 /Contents 5 0 R >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 2000] /Contents 5 0 R >>",
                              fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content)}));
        const CommandResult view = h.call("open_document",
                                          Json{{"path", (dir / name).string()}, {"password", nullptr}});
        EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
        return view ? std::to_string((*view)["id"].get<std::uint64_t>()) : "0";
    };
    const std::string square = "0 0 1 rg 0 0 10 10 re f\n";
    std::string runs = square;
    // The <= makes one run more than the limit. The square stays in front of the runs, so a
    // refused page that was drawn after all would show ink.
    for (std::size_t i = 0; i <= pdf::kMaxPageTextRuns; ++i) runs += "() Tj\n";
    const std::string drawn = open("drawn.pdf", square), refused = open("refused.pdf", runs);
    // "PNG 800x565 white" or the failure's text.
    const auto answer = [&](const std::string& address) {
        auto picture = page_image_png(h.state().documents, address);
        if (!picture) return picture.error().text();
        write_text(dir / "in.png", picture->png);
        // The last field is 1 when the darkest sample is full white. It is cut off at the last
        // space and replaced by a word.
        const ToolRun read = run_tool("convert " + quoted(dir / "in.png") +
                                      " -format '%m %wx%h %[fx:minima==1?1:0]' info:");
        return read.out.substr(0, read.out.rfind(' ')) + (read.out.ends_with(" 1") ? " white" : " inked");
    };
    // Page 0 is 842 x 595 pt once turned, so 565 rows at 800 pixels: a band from 560 keeps 5 rows
    // and one from 565 fails. Page 1 is 12800 rows high at 64 pixels, so the band from 12790 keeps
    // 10, and 160000 rows at 800, which is too large.
    for (const std::string_view address :
         {"/page/{}/0/800", "/page/{}/1/64", "/page/{}/1/800", "/band/{}/1/64/12790/20", "/band/{}/0/800/560/10",
          "/band/{}/0/800/565/10", "/band/{}/0/800/10/0"}) {
        // The addresses are picked at run time, so fmt::runtime is needed to pass them as format
        // strings.
        const std::string of_drawn = answer(fmt::format(fmt::runtime(address), drawn));
        const std::string of_refused = answer(fmt::format(fmt::runtime(address), refused));
        if (of_drawn.starts_with("PNG ")) {
            // Only format and size are taken from the drawn page; its last word may be either,
            // while the refused page must be white.
            EXPECT_EQ(of_refused, of_drawn.substr(0, of_drawn.rfind(' ')) + " white") << address;
        } else {
            EXPECT_EQ(of_refused, of_drawn) << address;
        }
    }
    // The comparisons above would also hold if both documents failed alike, so these two lines pin
    // down one real picture and one real failure.
    EXPECT_EQ(answer("/page/" + drawn + "/0/800"), "PNG 800x565 inked");
    EXPECT_EQ(answer("/page/" + drawn + "/1/800"), "Страница не отрисована: PDFium: слишком большая картинка");
}

TEST(PagePictures, HiddenDocumentsAreStillServed) {
    Pictures p;
    {
        // The inner scope lets the lock go before the requests below look for the document.
        // clear() drops the entry that was moved from.
        auto docs = p.h.state().documents.open_documents.lock();
        docs->hidden.push_back(std::move(docs->documents.front()));
        docs->documents.clear();
    }
    EXPECT_TRUE(page_image_png(p.h.state().documents, "/page/1/0/200"));
    // The command works on the active tab and there is none now, while the route finds the
    // document by id among the hidden ones.
    EXPECT_EQ(p.h.call("page_thumbnail", Json{{"page", 0}}).error(), "Файл не открыт");
}

TEST(PagePictures, WithoutPdfiumEveryPictureSaysWhy) {
    // This harness is built without the PDFium engine. The document still opens; only its pictures
    // fail, with one text for the route and the command.
    Harness h;
    ASSERT_TRUE(h.call("open_document", Json{{"path", fixture("text.pdf").string()}, {"password", nullptr}}));
    EXPECT_EQ(page_image_png(h.state().documents, "/page/1/0/800").error(), "Растр недоступен: нет pdfium");
    EXPECT_EQ(h.call("page_thumbnail", Json{{"page", 0}}).error(), "Растр недоступен: нет pdfium");
}

TEST(PageThumbnail, ADataUrlOfAPng160PixelsWide) {
    Pictures p;
    auto url = p.h.call("page_thumbnail", Json{{"page", 1}});
    ASSERT_TRUE(url) << url.error();
    const std::string text = url->get<std::string>();
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(text.starts_with(prefix));
    write_text(p.dir / "thumb.b64", text.substr(prefix.size()));
    // The && keeps identify from running when the base64 text does not decode, so the expected
    // output needs both steps to succeed.
    const ToolRun decoded = run_tool("base64 -d " + quoted(p.dir / "thumb.b64") + " > " + quoted(p.dir / "thumb.png") +
                                     " && identify -format '%m %w' " + quoted(p.dir / "thumb.png"));
    EXPECT_EQ(decoded.out, "PNG 160");
    EXPECT_EQ(p.h.call("page_thumbnail", Json{{"page", 2}}).error(), "Страницы 3 нет");
}

TEST(PageRender, SizeAndWordsWithoutAPicture) {
    Pictures p;
    Json render = p.h.call("page_render", Json{{"page", 1}}).value();
    // The words of the page's content, as many as pdftotext finds there.
    const Json words = render["words"];
    // The words are checked on their own below. With an empty list in their place the rest can be
    // compared as one exact string, key order included.
    render["words"] = Json::array();
    EXPECT_EQ(dump_json(render), R"({"page":1,"widthPt":595.2756,"heightPt":841.8898,"image":null,"imageWidth":0,)"
                                 R"("imageHeight":0,"renderError":null,"words":[],"wordsError":null})");
    // pdftotext counts pages from one, so page 2 here is index 1 above. wc ends its count with a
    // newline, which is why one is added to the number below.
    const ToolRun counted = run_tool("pdftotext -f 2 -l 2 " + quoted(fixture("text.pdf")) + " - | wc -w");
    EXPECT_EQ(std::to_string(words.size()) + "\n", counted.out);
    EXPECT_EQ(words[1]["text"], "2");
    EXPECT_EQ(words[1]["ocr"], false);
    EXPECT_EQ(p.h.call("page_render", Json{{"page", 2}}).error(), "Страницы 3 нет");
    EXPECT_TRUE(p.h.call("page_render_of", Json{{"id", p.id}, {"page", 0}}));
    EXPECT_EQ(p.h.call("page_render_of", Json{{"id", 99}, {"page", 0}}).error(), "Документ закрыт");
    ASSERT_TRUE(p.h.call("close_document", Json{{"id", p.id}}));
    EXPECT_EQ(p.h.call("page_render", Json{{"page", 0}}).error(), "Файл не открыт");
}
