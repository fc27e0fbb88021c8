// The rebuild of a document's PDF from its edit log: replay order, failures that leave `pdf` as
// it was, and the written result checked with qpdf and pdfinfo.

#include <regex>

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/pending_pages.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-work/recognition/page_results.hpp"

#include "document_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// Three pages told apart by their widths: 100, 200 and 300 points.
OpenDocument three_widths() {
    // The references count the bodies from 1 in list order: 2 is the page tree and 3 to 5 are the
    // pages. Adding a body in front would shift them all.
    return make_document(
        1, "/tmp/three.pdf",
        build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 500] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 500] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 500] >>"}));
}

// The right edge equals the width because these boxes start at 0. A turn leaves the box alone, so
// the number follows its page through rotation and reordering.
std::vector<double> widths(const OpenDocument& document) {
    std::vector<double> out;
    for (const pdf::PageEntry& page : document.pdf->pages) out.push_back(page.media_box.x1);
    return out;
}

// A digital word edit of word 0 of page 0.
WordEdit word_edit_of(std::string text) {
    // With `scan` left unset the edit counts as digital; a scan edit is made by filling it, as the
    // failure cases do.
    WordEdit edit;
    edit.text = std::move(text);
    return edit;
}

// Records each edit as a step of its own, none of them applied: a rebuild replays them.
void record(OpenDocument& document, std::vector<Edit> edits) {
    // The log and `pdf` disagree from here until the test calls for a rebuild.
    for (Edit& edit : edits) document.edits.append(Step::of(std::move(edit)));
}

pdf::JpegImage tiny_jpeg() {
    // Only embedded, never decoded by the rebuild.
    return pdf::JpegImage{std::string("\xFF\xD8\xFF\xD9", 4), 1, 1, true};
}

TEST(Rebuild, EmptyRecordGivesAFreshParseAndRaisesTheRevision) {
    OpenDocument document = three_widths();
    const pdf::PdfDocument* before = document.pdf.get();
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    EXPECT_EQ(document.revision, 1U);
    EXPECT_NE(document.pdf.get(), before);
    // An empty log must leave the new parse untouched, with nothing for a save to append.
    EXPECT_FALSE(pdf::has_modified_objects(*document.pdf));
    EXPECT_EQ(widths(document), (std::vector<double>{100, 200, 300}));
}

TEST(Rebuild, ReplaysRotationAndReorderIntoTheWrittenFile) {
    OpenDocument document = three_widths();
    // Each position takes the old page named there, so {2, 0, 1} turns 100, 200, 300 into 300,
    // 100, 200. The turn is made first and belongs to the page, so it moves with the 100-point
    // page to second place.
    record(document, {PageOp{PageOp::Rotate{0, 90}}, PageOp{PageOp::Reorder{{2, 0, 1}}}});
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    EXPECT_EQ(widths(document), (std::vector<double>{300, 100, 200}));

    TempDir dir;
    auto bytes = document_bytes(document);
    ASSERT_TRUE(bytes);
    // The save appends to the source, whose bytes stay in front unchanged.
    EXPECT_TRUE(bytes->starts_with(*document.source_bytes));
    write_text(dir / "current.pdf", *bytes);
    const ToolRun check = run_tool("qpdf --check " + quoted(dir / "current.pdf"));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(reader_complaints(dir / "current.pdf"), "");
    // The page range makes pdfinfo print a size and a rotation line for each page instead of one
    // size for the document.
    const ToolRun info = run_tool("pdfinfo -f 1 -l 3 " + quoted(dir / "current.pdf"));
    // Captures the page number, the width and the rotation. The height can stand as a fixed 500
    // because the printed size is the one before the turn.
    const std::regex page(R"(Page +(\d) size: +(\d+) x 500 pts\s+Page +\d rot: +(\d+))");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), page); it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[2].str() + "/" + (*it)[3].str());
    EXPECT_EQ(seen, (std::vector<std::string>{"300/0", "100/90", "200/0"})) << info.out;
}

TEST(Rebuild, EachOperationSeesThePagesTheEarlierOnesLeft) {
    OpenDocument document = three_widths();
    // Removing page 0 leaves 200 and 300; the turn of page 0 then meets the 200-point page, and
    // the blank goes in at 1, giving 200, 50, 300. Read against the source's numbering, the turn
    // would have hit the removed page.
    record(document,
           {PageOp{PageOp::Remove{{0}}}, PageOp{PageOp::Rotate{0, 180}}, PageOp{PageOp::InsertBlank{1, 50, 60}}});
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    EXPECT_EQ(widths(document), (std::vector<double>{200, 50, 300}));
    EXPECT_EQ(document.pdf->pages[0].rotate, 180);  // the source's second page
}

TEST(Rebuild, ImportsThePagesOfTheRecordedFile) {
    OpenDocument document = three_widths();
    // The edit holds the imported file's bytes themselves, so a replay needs no path to read them
    // from.
    const auto other = std::make_shared<const std::string>(pages_pdf(2, "/MediaBox [0 0 40 500]"));
    // Both pages go in at position 1, giving 100, 40, 40, 200, 300. Index 2 in the following turn
    // is therefore the second imported page and no longer the source's last.
    record(document, {PageOp{PageOp::Import{{1, 0}, other, 1}}, PageOp{PageOp::Rotate{2, 90}}});
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    EXPECT_EQ(widths(document), (std::vector<double>{100, 40, 40, 200, 300}));
    EXPECT_EQ(document.pdf->pages[2].rotate, 90);

    TempDir dir;
    auto bytes = document_bytes(document);
    ASSERT_TRUE(bytes);
    write_text(dir / "current.pdf", *bytes);
    const ToolRun check = run_tool("qpdf --check " + quoted(dir / "current.pdf"));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(reader_complaints(dir / "current.pdf"), "");
    // The run of spaces is pdfinfo's column padding and part of the text looked for.
    EXPECT_NE(run_tool("pdfinfo " + quoted(dir / "current.pdf")).out.find("Pages:           5"), std::string::npos);
}

TEST(Rebuild, FromTheNewestCheckpointAsFromTheSource) {
    OpenDocument document = three_widths();
    // Steps applied as they are made: blank pages and turns, enough for two checkpoints.
    for (std::uint64_t i = 0; i < 20; ++i) {
        // Steps 0, 3, up to 18 insert seven blanks, which with the three source pages make the 10
        // counted at the end. The others turn page i % 4: step 7 turns page 3 by 270, step 4 turns
        // page 0 by 0. Page 3 exists because step 0 has already inserted a page.
        PageOp op = i % 3 == 0 ? PageOp{PageOp::InsertBlank{1, 10.0 + i, 20}}
                               : PageOp{PageOp::Rotate{i % 4, static_cast<std::int64_t>(90 * (i % 4))}};
        ASSERT_TRUE(record_page_step(document, std::move(op))) << i;
    }
    ASSERT_TRUE(document.edits.newest_checkpoint());
    // The newest checkpoint covers 16 of the 20 steps, which leaves the last four to replay on top
    // of it.
    EXPECT_EQ(document.edits.newest_checkpoint()->steps, 16U);
    // Taken before any rebuild, this is the result of applying the steps one by one, and both
    // replays must reproduce it byte for byte.
    const std::string live = document_bytes(document).value();
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole PDF files.
    EXPECT_TRUE(document_bytes(document).value() == live);
    // The same log without the help of a checkpoint: all 20 steps run again from the source bytes.
    ASSERT_TRUE(replay_from_source(document, nullptr, ReplayReads::Plain));
    EXPECT_TRUE(document_bytes(document).value() == live);
    EXPECT_EQ(document.page_count(), 10U);
}

TEST(Rebuild, FailuresLeaveTheParsedDocumentAndRaiseTheRevision) {
    auto with_word_edit = [](OpenDocument& d) { push_word_edit(d, word_edit_of("x")); };
    // Filling `scan` makes this an edit of a scanned word, which needs fonts and so fails on their
    // absence before anything else.
    auto with_scan_edit = [](OpenDocument& d) {
        WordEdit edit;
        edit.scan.emplace();
        push_word_edit(d, std::move(edit));
    };
    struct Case {
        const char* name;
        std::function<void(OpenDocument&)> record;
        std::string text;
    };
    const Case cases[] = {
        {"bad order",
         [](OpenDocument& d) {
             // An order must name as many pages as the document has; two entries for three pages
             // are refused.
             record(d, {PageOp{PageOp::Reorder{{0, 1}}}});
         },
         "порядок из 2 страниц для документа из 3"},
        {"remove all",
         [](OpenDocument& d) {
             record(d, {PageOp{PageOp::Remove{{0, 1, 2}}}});
         },
         "нельзя удалить все страницы"},
        {"import source not a PDF",
         [](OpenDocument& d) {
             // The expected text is asked from the parser for the same bytes, so the case checks
             // that its error is passed on and does not fix the wording.
             record(d, {PageOp{PageOp::Import{{0}, std::make_shared<const std::string>("nothing"), 0}}});
         },
         pdf::pdf_error_to_string(pdf::load_pdf_document("nothing").error())},
        {"import of a missing page",
         [](OpenDocument& d) {
             // Page 0 exists in the imported file and page 7 does not; one missing page refuses
             // the whole import.
             record(d, {PageOp{PageOp::Import{{0, 7}, std::make_shared<const std::string>(pages_pdf(1)), 0}}});
         },
         "страницы с номером 7 нет: в документе 1 стр."},
        {"edit of a word the page lacks", with_word_edit, "правка не выполнена: слова с номером 0 нет"},
        {"scan edit without fonts", with_scan_edit, "набор шрифтов не загружен"},
        {"redaction of a page beyond the end",
         [](OpenDocument& d) {
             // Page 5 of a three-page document: the index is checked against the pages present at
             // replay, since recording the edit checks nothing.
             record(d, {PageEdits{{{1, 2, 3, 4}}, {}, 5}});
         },
         pdf::pdf_error_to_string(pdf::PdfError::no_such_page(5, 3))},
    };
    for (const Case& c : cases) {
        OpenDocument document = three_widths();
        // A start other than 0 shows that the revision is raised by one, to 8, and not set to a
        // fixed value.
        document.revision = 7;
        c.record(document);
        const pdf::PdfDocument* before = document.pdf.get();
        // The null argument stands for the absent font set; of these cases only the scan edit asks
        // for it.
        auto rebuilt = rebuild_document_pdf(document, nullptr);
        ASSERT_FALSE(rebuilt) << c.name;
        // Looks for the text inside the message, which may carry more around it.
        EXPECT_NE(rebuilt.error().text().find(c.text), std::string::npos) << c.name << ": " << rebuilt.error();
        // The same pointer means that the replay worked on another parse and put it in place only
        // on success.
        EXPECT_EQ(document.pdf.get(), before) << c.name;
        EXPECT_EQ(document.revision, 8U) << c.name;
    }
}

TEST(Rebuild, WordAndPageEditsReplayInTheOrderTheyWereMade) {
    // Both records refuse (the page has no words, the redacted page does not exist), so the
    // first record replayed names itself.
    const PageEdits missing_page{{{1, 2, 3, 4}}, {}, 5};
    const std::string no_page = pdf::pdf_error_to_string(pdf::PdfError::no_such_page(5, 3));
    OpenDocument later_redaction = three_widths();
    // Word edits and page edits enter by different calls but share one log, so their order
    // relative to each other is kept.
    push_word_edit(later_redaction, word_edit_of("x"));
    record(later_redaction, {missing_page});
    auto rebuilt = rebuild_document_pdf(later_redaction, nullptr);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(rebuilt.error(), "правка не выполнена: слова с номером 0 нет");

    // The same two edits the other way round: now the redaction is replayed first and its error is
    // the one reported.
    OpenDocument earlier_redaction = three_widths();
    record(earlier_redaction, {missing_page});
    push_word_edit(earlier_redaction, word_edit_of("x"));
    rebuilt = rebuild_document_pdf(earlier_redaction, nullptr);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(rebuilt.error(), no_page);
}

TEST(Rebuild, RedactionAreasAreBurntIntoTheBytesOfASave) {
    // One line of Helvetica; the area covers the middle word.
    const std::string content = "BT /F1 20 Tf 72 700 Td (Open ZANZIBAR words) Tj ET";
    OpenDocument document = make_document(
        1, "/tmp/secret.pdf",
        build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>",
                   fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    // At 20 points "Open " is 54.48 wide, so "ZANZIBAR" runs from 126.48 to 225.38.
    record(document, {PageEdits{{{130, 690, 225, 720}}, {}, 0}});
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));

    auto bytes = document_bytes_for_output(document);
    ASSERT_TRUE(bytes) << bytes.error();
    // An appended save would begin with the source bytes, in which the covered word can still be
    // read.
    EXPECT_FALSE(bytes->starts_with(*document.source_bytes));  // written whole, not appended
    TempDir dir;
    write_text(dir / "out.pdf", *bytes);
    const ToolRun text = run_tool("pdftotext " + quoted(dir / "out.pdf") + " -", false);
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_NE(text.out.find("Open"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("words"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("ZANZIBAR"), std::string::npos) << text.out;
    EXPECT_EQ(run_tool("qpdf --check " + quoted(dir / "out.pdf")).exit_code, 0);
    EXPECT_EQ(reader_complaints(dir / "out.pdf"), "");
}

TEST(Rebuild, EnhancedPicturesGoInAscendingPagesOnlyWhileApplied) {
    OpenDocument document = three_widths();
    EnhancedScans scans;
    // Page 2 is put in before page 0, so an ascending order in the result cannot come from the
    // order of insertion.
    scans.pages[2] = std::make_shared<const pdf::JpegImage>(tiny_jpeg());
    scans.pages[0] = std::make_shared<const pdf::JpegImage>(tiny_jpeg());
    document.edits.set_enhanced(std::move(scans));
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    // Pictures that are held but not applied must not change the document.
    EXPECT_FALSE(pdf::has_modified_objects(*document.pdf));

    // The switch is separate from the pictures: turning it on changes only the log, and the next
    // rebuild draws them.
    document.edits.set_enhancement_applied(true);
    ASSERT_TRUE(rebuild_document_pdf(document, nullptr));
    // Page 0's picture object took the lower number: it was written first.
    std::vector<std::uint32_t> pictures;
    // The rebuild also changes other objects, so only streams whose Subtype is Image are counted.
    for (const pdf::ModifiedObject& object : pdf::modified_objects(*document.pdf)) {
        const pdf::PdfStream* stream = object.object.stream();
        if (stream && stream->dict.find("Subtype") && stream->dict.find("Subtype")->is_name("Image"))
            pictures.push_back(object.number);
    }
    ASSERT_EQ(pictures.size(), 2U);
    // The picture each page draws, if any.
    auto picture_of = [&](std::uint64_t page) -> std::optional<pdf::ObjectId> {
        // Follows the page's resources to the picture's reference. A missing link on the way means
        // that the page draws none, which is the expected answer for page 1.
        auto resources = pdf::page_resources(*document.pdf, page);
        const pdf::PdfObject* pictures_dict = resources ? resources->find("XObject") : nullptr;
        if (!pictures_dict || !pictures_dict->dictionary()) return std::nullopt;
        const pdf::PdfObject* picture = pictures_dict->dictionary()->find("VelkoraIm");
        if (!picture || !picture->reference()) return std::nullopt;
        return *picture->reference();
    };
    ASSERT_TRUE(picture_of(0) && picture_of(2));
    EXPECT_FALSE(picture_of(1));
    const pdf::ObjectId first = *picture_of(0);
    EXPECT_EQ(first.number, std::min(pictures[0], pictures[1]));
}

TEST(RecognizedWords, PendingPagesSkipFinishedIndexesAndKeys) {
    const std::vector<std::uint64_t> pages = {0, 1, 2};
    // Page 1 was recognized and no words were found. An empty list still counts as finished, so
    // the page is not taken up again.
    const std::map<std::uint64_t, std::vector<RecognizedWord>> finished = {{1, {}}};
    const std::vector<std::uint64_t> keys = {10, 11, 12};
    const std::set<std::uint64_t> finished_keys = {12};
    // Page 1 drops out by its index and page 2 by its key, 12, although its index is not among the
    // finished. Only page 0 is left.
    PendingPages pending(pages, finished, keys, finished_keys);
    EXPECT_EQ(pending.next(), 0U);
    EXPECT_EQ(pending.next(), std::nullopt);
}

TEST(RecognizedWords, BoxesOfATurnedPageMapBackToUserSpace) {
    pdf::PageEntry page;
    page.object_id = {3, 0};
    page.media_box = {10, 20, 210, 320};  // W 200, H 300, origin (10, 20)
    page.rotate = 90;
    // Displayed 300 wide and 200 high; one pixel per point.
    const std::vector<OcrLine> lines = {{.text = "слово", .words = {{"слово", 30, 40, 80, 60, 5}}}};
    // Pixels count downwards from the top, so the word's rows 40 to 60 become heights 140 to 160
    // on the displayed page, 200 high. The turn is then undone: x runs from 200 - 160 + 10 = 50 to
    // 200 - 140 + 10 = 70, y from 30 + 20 = 50 to 80 + 20 = 100.
    const auto words = ocr_words_to_text_layer(lines, 1.0, 1.0, 200.0, page);
    ASSERT_EQ(words.size(), 1U);
    // Displayed box (30, 140)-(80, 160) maps (x, y) to (W - y, x) + origin.
    EXPECT_DOUBLE_EQ(words[0].x0, 200 - 160 + 10);
    EXPECT_DOUBLE_EQ(words[0].y0, 30 + 20);
    EXPECT_DOUBLE_EQ(words[0].x1, 200 - 140 + 10);
    EXPECT_DOUBLE_EQ(words[0].y1, 80 + 20);
    // The tilt of 5 changes sign with the direction of y, and undoing the quarter turn adds 90: 90
    // - 5 = 85.
    EXPECT_DOUBLE_EQ(words[0].angle, 85);
    EXPECT_EQ(words[0].text, "слово");
    EXPECT_FALSE(words[0].face);
}

}  // namespace
