/*
 * Builds open documents in memory, turns each into the JSON view handed to the interface, and
 * compares keys, values and error texts. A test changes the document's fields directly and asks
 * for a fresh view afterwards, since a view already returned is a plain value that does not follow
 * the document. The harness leaves every engine missing, so the texts for missing models and fonts
 * are part of the expected output. Recognition and enhancement states sit behind locks of their
 * own and count only while their generation equals the document's.
 */
#include "velkora-documents/document_view.hpp"

#include <gtest/gtest.h>

#include "documents_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A view that fails is recorded as a test failure with its error text, and the caller gets a null
// Json. The helper returns a value, so it uses EXPECT: gtest's ASSERT macros work only in
// functions returning void.
Json view_of(DocumentsHarness& h, const OpenDocument& document) {
    auto view = document_view(h.documents, document);
    EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
    return view ? *view : Json();
}

// Keys come out in the object's own iteration order, so comparing the result with a key list
// checks the order as well as the names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(DocumentView, KeysInOrderWithTheirTypes) {
    DocumentsHarness h;
    const Json view = view_of(h, make_document(7, "/home/u/отчёт.pdf", 3));
    // The key lists that --describe hands to the interface are the keys written here.
    EXPECT_EQ(keys_of(view), (std::vector<std::string>(kDocumentViewKeys.begin(), kDocumentViewKeys.end())));
    // The nested objects need checks of their own, because keys_of looks at one level only.
    EXPECT_EQ(keys_of(view["ocr"]),
              (std::vector<std::string>(kRecognitionStatusKeys.begin(), kRecognitionStatusKeys.end())));
    EXPECT_EQ(keys_of(view["enhance"]),
              (std::vector<std::string>(kEnhancementStatusKeys.begin(), kEnhancementStatusKeys.end())));
    // Comparing the whole text also pins how each value is written: points as 595.0 and not 595,
    // an absent image or error as null and not an empty string, an empty word list as []. The
    // millimetres follow from the points: 595 * 25.4 / 72 = 209.9027….
    EXPECT_EQ(dump_json(view),
              R"({"id":7,"layout":0,"revision":0,"path":"/home/u/отчёт.pdf","fileName":"отчёт.pdf",)"
              R"("pageCount":3,"page":0,"widthMm":209.90277777777777,"heightMm":297.03888888888883,)"
              R"("widthPt":595.0,"heightPt":842.0,"pdfVersion":"1.7","image":null,"imageWidth":0,)"
              R"("imageHeight":0,"renderSource":"pdfium","renderError":null,"words":[],)"
              R"("wordsError":null,"modified":false,"needsSaveAs":false,)"
              R"("edits":0,"canUndo":false,"protected":false,"restricted":false,)"
              R"("ocr":{"pagesToRecognize":[],"pagesDone":[],"running":false,"unavailable":"нет моделей",)"
              R"("error":null,"kind":"text"},)"
              R"("enhance":{"available":false,"running":false,"done":0,"total":0,"applied":false,)"
              R"("ready":false,"error":null},"note":null,"scanEdits":0,"fontsUnavailable":"нет шрифтов"})");
}

TEST(DocumentView, DisplayedPageSize) {
    struct Case {
        const char* page_entries;
        double width, height;
    };
    // A quarter turn in either direction swaps width and height, while a half turn keeps them. The
    // crop box counts only where it overlaps the media box: [-50 -50 100 100] is cut to [0 0 100
    // 100], giving 100 by 100, and [100 100 400 500] gives 300 by 400. The box at 1000 has no
    // overlap at all, so the full media box is used.
    const Case cases[] = {
        {"/MediaBox [0 0 595 842]", 595, 842},
        {"/MediaBox [0 0 595 842] /Rotate 90", 842, 595},
        {"/MediaBox [0 0 595 842] /Rotate -90", 842, 595},
        {"/MediaBox [0 0 595 842] /Rotate 180", 595, 842},
        {"/MediaBox [0 0 595 842] /CropBox [1000 1000 1200 1200]", 595, 842},
        {"/MediaBox [0 0 595 842] /CropBox [100 100 400 500]", 300, 400},
        {"/MediaBox [0 0 595 842] /CropBox [-50 -50 100 100]", 100, 100},
    };
    DocumentsHarness h;
    for (const Case& c : cases) {
        const Json view = view_of(h, make_document(1, "/a.pdf", pages_pdf(1, c.page_entries)));
        EXPECT_EQ(view["widthPt"], c.width) << c.page_entries;
        EXPECT_EQ(view["heightPt"], c.height) << c.page_entries;
        // Points are compared exactly above, but the millimetres pass through a multiplication and
        // a division, so the last bits may differ.
        EXPECT_DOUBLE_EQ(view["widthMm"].get<double>(), c.width * 25.4 / 72) << c.page_entries;
    }
}

TEST(DocumentView, Failures) {
    DocumentsHarness h;
    OpenDocument empty = make_document(1, "/home/u/пусто.pdf", pages_pdf(0));
    // The message names the file without its folder.
    EXPECT_EQ(document_view(h.documents, empty).error(), "В файле «пусто.pdf» нет страниц");
    OpenDocument two = make_document(2, "/a.pdf", 2);
    // Pages count from 0, so 2 is the first index past the end of a two-page document. The message
    // repeats that index as it is, without adding one.
    two.current_page = 2;
    EXPECT_EQ(document_view(h.documents, two).error(), "страницы с номером 2 нет: в документе 2 стр.");
}

TEST(DocumentView, FlagsAndCounters) {
    DocumentsHarness h;
    // Nothing has been edited here: the .jpg path is what sets this document apart, and it is
    // expected to need a new file name and to count as modified from the start.
    OpenDocument photo = make_document(1, "/home/u/photo.jpg");
    Json view = view_of(h, photo);
    EXPECT_EQ(view["needsSaveAs"], true);
    EXPECT_EQ(view["modified"], true);

    // The extension in capitals still counts as a PDF: unlike the picture above, this document is
    // expected to be unmodified.
    OpenDocument doc = make_document(2, "/a.PDF", 4);
    doc.current_page = 3;
    // A page step in the log, its change not in the parsed PDF.
    doc.edits.append(Step::of(PageOp{PageOp::Rotate{0, 0}}, std::make_shared<const PageOpSnapshot>()));
    doc.open_password = "";
    doc.note = "готово";
    view = view_of(h, doc);
    EXPECT_EQ(view["page"], 3);
    // A page step can be undone but is not one of the counted edits, so canUndo is true while
    // edits stays at 0.
    EXPECT_EQ(view["canUndo"], true);
    EXPECT_EQ(view["edits"], 0);
    EXPECT_EQ(view["protected"], false);
    EXPECT_EQ(view["note"], "готово");
    EXPECT_EQ(view["modified"], false);

    // One step with three word edits, the last two carrying scan data. The counters go by edits
    // and not by steps, hence edits 3 and scanEdits 2 below, and the page step already in the log
    // adds to neither.
    Step word_step;
    word_step.edits.resize(3, WordEdit{});
    std::get<WordEdit>(word_step.edits[1]).scan.emplace();
    std::get<WordEdit>(word_step.edits[2]).scan.emplace();
    record_step(doc, std::move(word_step));
    doc.open_password = "секрет";
    // Writes straight into the parsed PDF. The page step above left that PDF untouched and the
    // view unmodified; a replaced object makes modified true.
    pdf::set_object(*doc.pdf, 1, 0, pdf::PdfObject::make_integer(0));
    view = view_of(h, doc);
    EXPECT_EQ(view["edits"], 3);
    EXPECT_EQ(view["scanEdits"], 2);
    EXPECT_EQ(view["protected"], true);
    EXPECT_EQ(view["modified"], true);
}

TEST(DocumentView, BackgroundStatesCountOnlyForTheirGeneration) {
    DocumentsHarness h;
    OpenDocument doc = make_document(5, "/a.pdf", 6);
    doc.ocr_pages = {1, 4, 5};
    doc.scan_pages = {4, 5};
    {
        // Both guards live only in this block, so the locks are released before the view reads the
        // same states. The generation written here has to equal the document's
        // recognition_generation, or the view would ignore everything set below.
        auto recognition = doc.recognition->lock();
        recognition->generation = 5;
        recognition->running = true;
        recognition->error = "сбой";
        // A page with an empty word list still counts as finished. The pages go in as 5 and then
        // 1, yet pagesDone lists them in ascending order.
        recognition->finished_pages[5] = {};
        recognition->finished_pages[1] = {};
        auto enhancement = doc.enhancement->lock();
        enhancement->generation = 5;
        enhancement->running = true;
        enhancement->done = 1;
        enhancement->total = 2;
    }
    Json view = view_of(h, doc);
    // The pages to recognise stay listed after they are finished: 1 and 5 appear in both lists,
    // and only page 4 is still open.
    EXPECT_EQ(view["ocr"]["pagesToRecognize"], Json::array({1, 4, 5}));
    EXPECT_EQ(view["ocr"]["pagesDone"], Json::array({1, 5}));
    EXPECT_EQ(view["ocr"]["running"], true);
    EXPECT_EQ(view["ocr"]["error"], "сбой");
    EXPECT_EQ(view["enhance"]["available"], true);
    EXPECT_EQ(view["enhance"]["done"], 1);
    EXPECT_EQ(view["enhance"]["total"], 2);

    // A newer generation of the document (a save that reloaded it): the old results vanish.
    doc.recognition_generation = 9;
    // The locked states still hold their old values, with total at 2; only the document's number
    // has moved on. That one number governs both recognition and enhancement, so both parts of the
    // view fall back to their idle values.
    view = view_of(h, doc);
    EXPECT_EQ(view["ocr"]["pagesDone"], Json::array());
    EXPECT_EQ(view["ocr"]["running"], false);
    EXPECT_EQ(view["ocr"]["error"], nullptr);
    EXPECT_EQ(view["enhance"]["running"], false);
    EXPECT_EQ(view["enhance"]["total"], 0);
}
