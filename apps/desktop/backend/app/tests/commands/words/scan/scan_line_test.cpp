// Words corrected on a grey scan of an act turned by 1.0 degrees, two lines in PT Serif 12 pt and
// two in Liberation Sans 10 pt (tests/fixtures/make_scan_act_fixtures.py), recognised words
// stored as recognition stores them: a shorter and an equally long word printed over old words of
// each face, and a longer one that would reach the next word refused. Each printed word matches
// its line: its size lies within 10 % of the
// size the line was drawn in, pdftoppm's render of the saved file shows nothing of the old ink
// round it, and after the file is opened again search finds it and the word after it, which
// pdftotext reads as two words.

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-test-support/outside_readers.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"
#include "commands/words/scan/scan_line_fixtures.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const fs::path kFixtures = VELKORA_SCAN_ACT_FIXTURES;
const fs::path kAct = kFixtures / "act.pdf";

struct ActWord {
    RecognizedWord word;
    std::size_t line = 0;
    double size = 0.0;  // points, as drawn
};

const std::vector<ActWord>& act_words() {
    static const std::vector<ActWord> words = [] {
        std::vector<ActWord> read;
        const Json listed = parse_json(read_text(kFixtures / "words.json")).value();
        for (const Json& w : listed)
            read.push_back(
                {{w["text"], w["box"][0], w["box"][1], w["box"][2], w["box"][3], w["angle"]}, w["line"], w["size"]});
        return read;
    }();
    return words;
}

std::vector<RecognizedLine> act_lines() {
    std::vector<RecognizedLine> lines;
    for (std::uint64_t i = 0; i < act_words().size(); ++i) {
        const std::size_t line = act_words()[i].line;
        if (lines.size() <= line) lines.resize(line + 1, RecognizedLine{{}, 0.95f, LineRole::Body});
        lines[line].word_indexes.push_back(i);
    }
    return lines;
}

// The index of `text` on line `line`.
std::uint64_t act_index(std::size_t line, std::string_view text) {
    for (std::size_t i = 0; i < act_words().size(); ++i)
        if (act_words()[i].line == line && act_words()[i].word.text == text) return i;
    ADD_FAILURE() << "no word " << text << " on line " << line;
    return 0;
}

using Correction = WordCorrection;

// Lines 0 and 2 read "Пусконаладочные работы выполнены Подрядчиком в срок", lines 1 and 3
// "Монтаж ветроэнергетической установки закончен"; 0 and 1 in PT Serif, 2 and 3 in Liberation Sans.
const std::vector<Correction> kCorrections = {
    {0, "Пусконаладочные", "Наладочные", "работы"},
    {1, "установки", "установок", "закончен"},
    {2, "Пусконаладочные", "Наладочные", "работы"},
    {3, "установки", "установок", "закончен"},
};
// Too long to stand before the next word even squeezed to 60 %: refused, nothing printed.
const std::vector<Correction> kRefused = {
    {1, "Монтаж", "Строительство", "ветроэнергетической"},
    {3, "Монтаж", "Строительство", "ветроэнергетической"},
};

// A box in points (y upwards) as the pixels of a 300-dpi render of the A4 page, edges included.
struct PixelBox {
    std::int64_t x0, y0, x1, y1;
};
PixelBox pixels_of(const pdf::PdfRect& box) {
    const double scale = 300.0 / 72.0, height = 3508;
    return {static_cast<std::int64_t>(std::floor(box.x0 * scale)),
            static_cast<std::int64_t>(std::floor(height - box.y1 * scale)),
            static_cast<std::int64_t>(std::ceil(box.x1 * scale)),
            static_cast<std::int64_t>(std::ceil(height - box.y0 * scale))};
}

// Page 1 of `pdf` drawn at 300 dpi: by pdftoppm as it is, or by Ghostscript without its pictures
// (the printed words alone, the patches and the scan left out).
velkora::testing::Picture render(const fs::path& pdf, bool pictures) {
    TempDir at;
    const std::string command =
        pictures
            ? "pdftoppm -r 300 -f 1 -l 1 -singlefile " + quoted(pdf) + " " + quoted(at / "page")
            : "gs -q -dNOPAUSE -dBATCH -dSAFER -dFILTERIMAGE -sDEVICE=ppmraw -r300 -dFirstPage=1 -dLastPage=1 -o " +
                  quoted(at / "page.ppm") + " " + quoted(pdf);
    const ToolRun drawn = run_tool(command);
    EXPECT_EQ(drawn.exit_code, 0) << drawn.out;
    EXPECT_EQ(drawn.out, "") << command;
    auto picture = velkora::testing::read_ppm(at / "page.ppm");
    EXPECT_TRUE(picture);
    return picture.value_or(velkora::testing::Picture{});
}

double luma_at(const velkora::testing::Picture& page, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return 255;
    const std::uint8_t* p = &page.samples[(static_cast<std::size_t>(y) * page.width + static_cast<std::size_t>(x)) * 3];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The pixels of `box` on `page` darker than half-way between paper and ink with no printed ink
// (`print`, the printed words alone) within two pixels: ink of the old word left in place.
std::uint64_t old_ink_left(const velkora::testing::Picture& page, const velkora::testing::Picture& print,
                           const PixelBox& box) {
    constexpr std::int64_t kNear = 2;
    std::uint64_t left = 0;
    for (std::int64_t y = box.y0; y <= box.y1; ++y)
        for (std::int64_t x = box.x0; x <= box.x1; ++x) {
            if (luma_at(page, x, y) >= 138) continue;
            bool printed = false;
            for (std::int64_t dy = -kNear; dy <= kNear && !printed; ++dy)
                for (std::int64_t dx = -kNear; dx <= kNear && !printed; ++dx)
                    printed = luma_at(print, x + dx, y + dy) < 200;
            left += !printed;
        }
    return left;
}

std::size_t search_hits(Harness& h, std::string_view word) {
    return answer_json(h.call("search", Json{{"query", word}}))["hits"].size();
}

template <class F>
auto with_active(Harness& h, F&& f) {
    return f(**lock_active_document(h.state().documents));
}

TEST(ScanLine, APrintedWordMatchesItsLine) {
    Harness h{{"velkora"}, {}, engines_with_pdfium_and_fonts()};
    TempDir dir;
    ASSERT_TRUE(h.call("open_document", {{"path", kAct.string()}}));
    with_active(h, [](OpenDocument& d) {
        auto recognition = d.recognition->lock();
        recognition->generation = d.recognition_generation;
        for (const ActWord& w : act_words()) recognition->finished_pages[0].push_back(w.word);
        recognition->lines[0] = act_lines();
    });
    const auto content_words = [&] {
        return with_active(h, [](OpenDocument& d) { return pdf::page_words(*d.pdf, 0).value().size(); });
    };
    for (const Correction& c : kCorrections) {
        SCOPED_TRACE(c.old_word + " → " + c.new_word);
        const std::uint64_t index = act_index(c.line, c.old_word);
        auto answer = h.call("replace_word", Json{{"wordId", content_words() + index}, {"text", c.new_word}});
        ASSERT_TRUE(answer) << answer.error();
        with_active(h, [&](OpenDocument& d) {
            const WordEdit& edit = *d.edits.word_edits().back();
            ASSERT_TRUE(edit.scan && edit.scan->size);
            EXPECT_NEAR(*edit.scan->size, act_words()[index].size, 0.1 * act_words()[index].size);
        });
    }

    for (const Correction& c : kRefused) {
        auto answer = h.call("replace_word",
                             Json{{"wordId", content_words() + act_index(c.line, c.old_word)}, {"text", c.new_word}});
        ASSERT_FALSE(answer) << c.old_word;
        EXPECT_EQ(answer.error().text(),
                  "слово «" + c.new_word + "» не помещается до следующего слова строки даже сжатым до 60 %");
    }

    const fs::path saved = dir / "act-corrected.pdf";
    ASSERT_TRUE(h.call("save_as", {{"path", saved.string()}}));
    EXPECT_EQ(reader_complaints(saved, kAct), "");
    const velkora::testing::Picture page = render(saved, true), print = render(saved, false);
    ASSERT_EQ(page.width, 2480U);
    ASSERT_EQ(print.width, 2480U);
    const std::string read = run_tool("pdftotext " + quoted(saved) + " -").out;
    for (std::size_t i = 0; i < kCorrections.size(); ++i) {
        const Correction& c = kCorrections[i];
        SCOPED_TRACE(c.old_word + " → " + c.new_word);
        const RecognizedWord& old = act_words()[act_index(c.line, c.old_word)].word;
        EXPECT_EQ(old_ink_left(page, print, pixels_of({old.x0, old.y0, old.x1, old.y1})), 0U);
        // A shorter word printed at its line's size leaves room before the next one, where
        // pdftotext may end its line: the two are read apart, never run together.
        EXPECT_NE(read.find(c.new_word), std::string::npos) << read;
        EXPECT_NE(read.find(c.next), std::string::npos) << read;
        EXPECT_EQ(read.find(c.new_word + c.next), std::string::npos) << read;
    }

    ASSERT_TRUE(h.call("open_document", {{"path", saved.string()}}));
    for (const Correction& c : kCorrections) {
        EXPECT_GE(search_hits(h, c.new_word), 1U) << c.new_word;
        EXPECT_GE(search_hits(h, c.new_word + " " + c.next), 1U) << c.new_word << " " << c.next;
    }
}

}  // namespace
