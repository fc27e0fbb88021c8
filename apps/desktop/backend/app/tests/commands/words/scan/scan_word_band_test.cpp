// The band of the page picture that a correction draws for one word, on the scanned A4 page of
// the scan-correction tests: its pixels are those of the whole picture there, drawn over the
// scan's JPEG rows before the page was drawn as well as from PDFium's decoded picture after; and
// every plan, refusal and erase patch made on it is the one made on the whole picture; so is the
// one made on the whole picture with everything outside the band painted black, so no step reads
// beyond the band.

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-documents/words/scan/page_picture.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const fs::path kFixtures = VELKORA_SCAN_EDIT_FIXTURES;

struct FixtureWord {
    std::string text;
    pdf::PdfRect box;
};

std::vector<FixtureWord> fixture_words() {
    std::vector<FixtureWord> words;
    const Json listed = parse_json(read_text(kFixtures / "words.json")).value();
    for (const Json& w : listed) words.push_back({w["text"], {w["box"][0], w["box"][1], w["box"][2], w["box"][3]}});
    return words;
}

// The whole picture with every row outside top .. top + rows − 1 black.
PageRaster blackened_outside(PageRaster picture, std::int64_t top, std::uint32_t rows) {
    const std::size_t row_bytes = std::size_t{picture.width} * 3;
    for (std::int64_t y = 0; y < picture.height; ++y)
        if (y < top || y >= top + rows)
            std::memset(&picture.samples[static_cast<std::size_t>(y) * row_bytes], 0, row_bytes);
    return picture;
}

// The notes a step writes, one string.
struct Notes {
    std::string text;
    scanedit::NoteSink sink() {
        return [this](std::string_view line) { (text += line) += '\n'; };
    }
};

void expect_same(const scanedit::ScanWordPlan& a, const scanedit::ScanWordPlan& b) {
    EXPECT_EQ(a.similarity, b.similarity);
    EXPECT_EQ(a.font_size, b.font_size);
    EXPECT_EQ(a.descent, b.descent);
    EXPECT_EQ(a.face, b.face);
    EXPECT_EQ(a.text, b.text);
    ASSERT_EQ(a.patch.has_value(), b.patch.has_value());
    if (a.patch) {
        EXPECT_TRUE(a.patch->bytes == b.patch->bytes) << "patch pictures differ";
    }
    EXPECT_EQ(a.patch_box, b.patch_box);
    EXPECT_EQ(a.text_box, b.text_box);
    EXPECT_EQ(a.paper, b.paper);
    EXPECT_EQ(a.ink, b.ink);
    EXPECT_EQ(a.look_bounds, b.look_bounds);
}

void expect_same(const scanedit::ErasePatch& a, const scanedit::ErasePatch& b) {
    EXPECT_TRUE(a.patch.bytes == b.patch.bytes) << "patch pictures differ";
    EXPECT_EQ(a.patch_box, b.patch_box);
    EXPECT_EQ(a.text_box, b.text_box);
    EXPECT_EQ(a.paper, b.paper);
}

// How many documents and pages PDFium has opened and loaded for the run.
std::pair<std::uint64_t, std::uint64_t> pdfium_loads(AppState& state) {
    const auto pdfium = state.documents.pdfium_engine->lock();
    if (pdfium.engine() == nullptr) {
        ADD_FAILURE() << "PDFium is not loaded";
        return {0, 0};
    }
    const pdfium::PdfiumDocumentCache& cache = pdfium.engine()->document_cache();
    return {cache.documents_opened(), cache.pages_loaded()};
}

TEST(WordBand, PlansAndPatchesOnTheBandAreThoseOfTheWholePicture) {
    const std::vector<FixtureWord> words = fixture_words();
    for (const char* file : {"scan.pdf", "scan-layer.pdf"}) {
        SCOPED_TRACE(file);
        Harness h({"velkora"}, {}, engines_with_pdfium_and_fonts());
        ASSERT_TRUE(h.call("open_document", Json{{"path", (kFixtures / file).string()}}));
        auto document = lock_active_document(h.state().documents);
        const pdf::PageEntry entry = pdf::page_entry(*(*document)->pdf, 0).value();
        // Before anything drew the page, each band is drawn over its rows of the scan's JPEG
        // alone, on a page loaded for that band only.
        std::vector<words::WordPicture> underlaid;
        for (const FixtureWord& word : words) {
            const std::uint64_t pages_loaded = pdfium_loads(h.state()).second;
            auto band = words::word_picture_for_edit(h.state().documents, **document, entry, word.box);
            ASSERT_TRUE(band) << band.error();
            EXPECT_EQ(pdfium_loads(h.state()).second, pages_loaded + 1) << word.text;
            underlaid.push_back(std::move(*band));
        }
        const auto whole = words::page_picture_for_edit(h.state().documents, **document);
        ASSERT_TRUE(whole) << whole.error();
        const pdf::FontSet& fonts = *h.state().documents.font_set;

        std::size_t printed = 0, refused = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const FixtureWord& word = words[i];
            SCOPED_TRACE(word.text);
            const auto band = words::word_picture_for_edit(h.state().documents, **document, entry, word.box);
            ASSERT_TRUE(band) << band.error();
            ASSERT_EQ(band->width, whole->width);
            ASSERT_EQ(band->height, whole->height);
            ASSERT_EQ(band->band.width, whole->width);
            ASSERT_LT(band->band.height, whole->height / 4);
            ASSERT_TRUE(std::equal(band->band.samples.begin(), band->band.samples.end(),
                                   whole->samples.begin() + band->top * whole->width * 3))
                << "band pixels differ from the whole picture's";
            ASSERT_EQ(underlaid[i].top, band->top);
            ASSERT_TRUE(underlaid[i].band.samples == band->band.samples)
                << "the band drawn over the scan's rows differs from the whole picture's";
            const PageRaster outside_black = blackened_outside(*whole, band->top, band->band.height);

            std::vector<pdf::PdfRect> others;
            std::vector<scanedit::BoxedWord> other_words;
            for (std::size_t j = 0; j < words.size(); ++j)
                if (j != i) others.push_back(words[j].box), other_words.push_back({words[j].box, words[j].text});
            const scanedit::LineNeighbours neighbours = scanedit::nearest_line_rects(entry, word.box, others);
            const std::vector<scanedit::BoxedWord> line = scanedit::words_on_line(entry, word.box, other_words);

            // The same word, and a new word three times as long: a wider patch, looked for farther.
            // Where the next word leaves it no room the word is refused, on the band as on the
            // whole picture; at the end of its line it is always printed.
            for (const std::string& new_text : {std::string("тёплых"), std::string("тёплыхтёплыхтёплых")}) {
                SCOPED_TRACE(new_text);
                const scanedit::ScanWordRequest request{neighbours, word.box, word.text, new_text, {}, {}, {}, line};
                Notes on_whole, on_black, on_band;
                const auto expected = scanedit::plan_scan_word(*whole, entry, fonts, request, on_whole.sink());
                const auto blind = scanedit::plan_scan_word(outside_black, entry, fonts, request, on_black.sink());
                const auto planned = scanedit::plan_scan_word(band->picture(), entry, fonts, request, on_band.sink());
                if (!neighbours.right) {
                    ASSERT_TRUE(expected) << expected.error().message();
                }
                if (expected) {
                    ASSERT_TRUE(blind && planned);
                    expect_same(*planned, *expected);
                    expect_same(*blind, *expected);
                    ++printed;
                } else {
                    EXPECT_EQ(expected.error().kind, scanedit::ScanEditErrorKind::NoRoomForWord);
                    ASSERT_FALSE(planned || blind);
                    EXPECT_EQ(planned.error(), expected.error());
                    EXPECT_EQ(blind.error(), expected.error());
                    ++refused;
                }
                EXPECT_EQ(on_band.text, on_whole.text);
                EXPECT_EQ(on_black.text, on_whole.text);
            }
            Notes on_whole, on_black, on_band;
            const auto expected = scanedit::erase_word_patch(*whole, entry, word.box, word.text, neighbours,
                                                             on_whole.sink());
            const auto blind = scanedit::erase_word_patch(outside_black, entry, word.box, word.text, neighbours,
                                                          on_black.sink());
            const auto erased = scanedit::erase_word_patch(band->picture(), entry, word.box, word.text, neighbours,
                                                           on_band.sink());
            ASSERT_TRUE(expected && blind && erased);
            expect_same(*erased, *expected);
            expect_same(*blind, *expected);
            EXPECT_EQ(on_band.text, on_whole.text);
            EXPECT_EQ(on_black.text, on_whole.text);
        }
        // Both outcomes were compared.
        EXPECT_GT(printed, 0U);
        EXPECT_GT(refused, 0U);
    }
}

// After the window drew the page, a correction's band is drawn from the document PDFium keeps
// open (the band's rows of the picture under a page loaded for the band) with the pixels of a
// fresh load; once the document has changed without a new revision, as between two words of one
// deletion, the band is drawn from the new bytes.
TEST(WordBand, IsDrawnFromThePageTheWindowDrewWhileItsBytesAreCurrent) {
    const FixtureWord word = fixture_words().front();
    Harness h({"velkora"}, {}, engines_with_pdfium_and_fonts());
    const auto opened = h.call("open_document", Json{{"path", (kFixtures / "scan-layer.pdf").string()}});
    ASSERT_TRUE(opened) << opened.error();
    const std::string address = "/page/" + std::to_string((*opened)["id"].get<std::uint64_t>()) + "/0/1200";
    ASSERT_TRUE(page_image_png(h.state().documents, address));
    const auto after_window = pdfium_loads(h.state());

    auto document = lock_active_document(h.state().documents);
    const pdf::PageEntry entry = pdf::page_entry(*(*document)->pdf, 0).value();
    const auto band = words::word_picture_for_edit(h.state().documents, **document, entry, word.box);
    ASSERT_TRUE(band) << band.error();
    EXPECT_EQ(pdfium_loads(h.state()).first, after_window.first) << "the open document is used";
    EXPECT_EQ(pdfium_loads(h.state()).second, after_window.second + 1);

    const auto bytes = document_bytes(**document);
    ASSERT_TRUE(bytes);
    const auto fresh = [&](const std::string& pdf) {
        const auto pdfium = h.state().documents.pdfium_engine->lock();
        return pdfium::render_page_image(*pdfium.engine(),
                                         pdfium::anonymous_render_source(std::make_shared<const std::string>(pdf)), 0,
                                         band->width, true);
    }(*bytes);
    ASSERT_TRUE(fresh) << fresh.error().message();
    ASSERT_EQ(fresh->height, band->height);
    EXPECT_TRUE(std::equal(band->band.samples.begin(), band->band.samples.end(),
                           fresh->samples.begin() + band->top * fresh->width * 3));

    const auto number = pdf::next_object_number(*(*document)->pdf);
    ASSERT_TRUE(number);
    pdf::set_object(*(*document)->pdf, *number, 0, pdf::PdfObject::make_integer(1));
    const auto before_change = pdfium_loads(h.state());
    ASSERT_TRUE(words::word_picture_for_edit(h.state().documents, **document, entry, word.box));
    EXPECT_EQ(pdfium_loads(h.state()).first, before_change.first + 1) << "the changed bytes are opened";
}

}  // namespace
