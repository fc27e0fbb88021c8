// The comparable text of open documents: digital pages from their words, scan pages from the
// recognised lines the test puts into the recognition state, and the pages without results.

#include <gtest/gtest.h>

#include "compare_sides.hpp"
#include "layer_fixtures.hpp"
#include "work_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A digital page, a scan page with one word of its own, and two scan pages without content.
OpenDocument mixed_document() {
    OpenDocument document = make_document(
        9, "/скан.pdf",
        text_pages_pdf({"BT /F1 10 Tf 100 700 Td (alpha beta) Tj ET", "BT /F1 10 Tf 100 100 Td (own) Tj ET", "", ""}));
    document.ocr_pages = document.scan_pages = {1, 2, 3};
    return document;
}

void recognise_lines(OpenDocument& document, std::uint64_t generation) {
    auto recognition = document.recognition->lock();
    recognition->generation = generation;
    recognition->finished_pages[1] = {
        scan_word("печать", 100, 300, 150, 310),  scan_word("подпись", 100, 400, 150, 410),
        scan_word("рисунок", 100, 600, 150, 612), scan_word("Текст", 100, 500, 150, 512),
        scan_word("", 152, 500, 154, 512),        scan_word("строки", 155, 500, 200, 512)};
    recognition->lines[1] = {{{0}, 0.99f, LineRole::Seal},
                             {{1}, 0.85f, LineRole::Figure},
                             {{2}, 0.95f, LineRole::Figure},
                             {{3, 4, 5}, 0.7f, LineRole::Body},
                             {{9}, 0.9f, LineRole::Body}};
    recognition->finished_pages[3] = {};
    recognition->lines[3] = {};
}

struct Token {
    std::string text;
    std::uint64_t page;
    std::uint64_t word_id;
    bool ocr;
    float confidence;
    friend bool operator==(const Token&, const Token&) = default;
};

std::vector<Token> flat(const compare::CompareDocument& document) {
    std::vector<Token> out;
    for (const compare::CompareToken* token : tokens_of(document))
        out.push_back({token->text, token->refs.at(0).page, token->refs.at(0).word_id, token->ocr, token->confidence});
    return out;
}

DocumentBlocks blocks_of(WorkHarness& h, OpenDocument document) {
    const std::uint64_t id = document.id;
    h.documents.open_documents.lock()->documents.push_back(session_of(std::move(document)));
    return document_blocks(h, id);
}

}  // namespace

TEST(DocumentBlocks, ScanPagesAreLaidOutFromTheirRecognisedLines) {
    WorkHarness h;
    OpenDocument document = mixed_document();
    recognise_lines(document, document.recognition_generation);
    const DocumentBlocks blocks = blocks_of(h, std::move(document));
    // Recognised word k of a page stands after the page's own words in the word layer. Lines of
    // seals, figures below 0.9 and out-of-range words are left out; so is a word without text.
    EXPECT_EQ(flat(blocks.document), (std::vector<Token>{{"alpha", 0, 0, false, 1.0f},
                                                         {"beta", 0, 1, false, 1.0f},
                                                         {"рисунок", 1, 3, true, 0.95f},
                                                         {"Текст", 1, 4, true, 0.7f},
                                                         {"строки", 1, 6, true, 0.7f}}));
    // Page 2 has no result; page 3 was recognised without lines and is not counted.
    EXPECT_EQ(blocks.pages_without_recognition, 1U);
    EXPECT_EQ(blocks.document.kind, compare::CompareSourceKind::PdfNative);
    EXPECT_EQ(blocks.document.page_sizes.size(), 4U);
    EXPECT_EQ(blocks.document.name, "side");
}

TEST(DocumentBlocks, ResultsOfAnOlderGenerationCountAsNone) {
    WorkHarness h;
    OpenDocument document = mixed_document();
    recognise_lines(document, document.recognition_generation + 1);
    const DocumentBlocks blocks = blocks_of(h, std::move(document));
    // The scan page with a word of its own is laid out from that word; the others give nothing.
    EXPECT_EQ(
        flat(blocks.document),
        (std::vector<Token>{{"alpha", 0, 0, false, 1.0f}, {"beta", 0, 1, false, 1.0f}, {"own", 1, 0, false, 1.0f}}));
    EXPECT_EQ(blocks.pages_without_recognition, 2U);
}

TEST(DocumentBlocks, EveryPageAScanMakesAScanDocument) {
    WorkHarness h;
    OpenDocument document = make_document(4, "/скан.pdf", text_pages_pdf({"", ""}));
    document.ocr_pages = document.scan_pages = {0, 1};
    {
        auto recognition = document.recognition->lock();
        recognition->generation = document.recognition_generation;
        recognition->finished_pages[0] = {scan_word("слово", 100, 500, 150, 512)};
        recognition->lines[0] = {{{0}, 0.5f, LineRole::Heading}};
    }
    const DocumentBlocks blocks = blocks_of(h, std::move(document));
    EXPECT_EQ(blocks.document.kind, compare::CompareSourceKind::PdfScan);
    EXPECT_EQ(blocks.pages_without_recognition, 1U);
    ASSERT_EQ(blocks.document.blocks.size(), 1U);
    EXPECT_EQ(blocks.document.blocks[0].kind, compare::CompareBlockKind::Heading);
}

TEST(DocumentBlocks, PageSizesFollowRotationAndTheVisibleBox) {
    WorkHarness h;
    const std::vector<std::pair<std::string, compare::ComparePageSize>> cases = {
        {"/MediaBox [0 0 600 800] /Rotate 90", {800, 600}},
        {"/MediaBox [0 0 600 800] /CropBox [100 100 400 500]", {300, 400}},
        {"/MediaBox [0 0 600 800] /CropBox [700 900 800 1000]", {600, 800}},
    };
    std::uint64_t id = 20;
    for (const auto& [entries, size] : cases) {
        const DocumentBlocks blocks = blocks_of(h, make_document(id++, "/a.pdf", text_pages_pdf({""}, entries)));
        EXPECT_EQ(blocks.document.page_sizes, std::vector<compare::ComparePageSize>{size}) << entries;
        EXPECT_TRUE(blocks.document.blocks.empty());
    }
}
