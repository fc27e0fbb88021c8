#pragma once
// The scanned acts of tests/fixtures/make_scan_line_fixtures.py as the correction tests use them:
// their recognised words handed to an open document as recognition leaves them, the words a
// pointer picks on a page, and tesseract's reading of one line of a page rendered by pdftoppm at
// 300 dpi and turned back upright.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-documents/session.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"

namespace velkora::test_support {

inline const fs::path kScanLineFixtures = VELKORA_SCAN_LINE_FIXTURES;

// A word of a scan's line corrected to another.
struct WordCorrection {
    std::size_t line;
    std::string old_word;
    std::string new_word;
    std::string next;  // the word after it on its line
};

struct ScanLineWord {
    RecognizedWord word;
    std::size_t line = 0;
};

// The words of scan `name` as recognition would store them.
inline std::vector<ScanLineWord> scan_line_words(const std::string& name) {
    std::vector<ScanLineWord> read;
    const Json listed = parse_json(read_text(kScanLineFixtures / (name + ".json"))).value();
    for (const Json& w : listed)
        read.push_back({{w["text"], w["box"][0], w["box"][1], w["box"][2], w["box"][3], w["angle"]}, w["line"]});
    return read;
}

// The index of `text` on line `line` of `words`.
inline std::uint64_t scan_line_index(const std::vector<ScanLineWord>& words, std::size_t line, std::string_view text) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].line == line && words[i].word.text == text) return i;
    ADD_FAILURE() << "no word " << text << " on line " << line;
    return 0;
}

// The active document's page 1 recognised as `words` say.
inline void give_recognised_words(Harness& h, const std::vector<ScanLineWord>& words) {
    OpenDocument& d = **lock_active_document(h.state().documents);
    auto recognition = d.recognition->lock();
    recognition->generation = d.recognition_generation;
    std::vector<RecognizedLine> lines;
    for (std::uint64_t i = 0; i < words.size(); ++i) {
        recognition->finished_pages[0].push_back(words[i].word);
        if (lines.size() <= words[i].line) lines.resize(words[i].line + 1, RecognizedLine{{}, 0.95f, LineRole::Body});
        lines[words[i].line].word_indexes.push_back(i);
    }
    recognition->lines[0] = std::move(lines);
}

// The words of `page_text` answered with `text`.
inline std::size_t words_reading(const Json& page_text, std::string_view text) {
    std::size_t n = 0;
    for (const Json& word : page_text) n += word["text"] == text;
    return n;
}

// The word a pointer picks at the middle of the first word reading `text`: the first of the
// page's words whose box holds that point, as the window picks it.
inline std::optional<Json> picked_word(const Json& page_text, std::string_view text) {
    for (const Json& shown : page_text) {
        if (shown["text"] != text) continue;
        const double x = shown["x"].get<double>() + shown["w"].get<double>() / 2;
        const double y = shown["y"].get<double>() + shown["h"].get<double>() / 2;
        for (const Json& word : page_text) {
            const double x0 = word["x"], y0 = word["y"], w = word["w"], hh = word["h"];
            if (x >= x0 && x <= x0 + w && y >= y0 && y <= y0 + hh) return word;
        }
    }
    return std::nullopt;
}

// One word of tesseract's reading: its text and its height in pixels.
struct ReadWord {
    std::string text;
    double height = 0.0;
};

// Page 1 of `pdf` rendered by pdftoppm at 300 dpi into `ppm` (a name ending in .ppm), turned back
// by `rotate` degrees.
inline void render_upright(const fs::path& pdf, const fs::path& ppm, int rotate) {
    const ToolRun drawn = run_tool("pdftoppm -r 300 -f 1 -l 1 -singlefile " + quoted(pdf) + " " +
                                   quoted(ppm.parent_path() / ppm.stem()));
    ASSERT_EQ(drawn.exit_code, 0) << drawn.out;
    ASSERT_EQ(drawn.out, "");
    if (rotate % 360 == 0) return;
    const ToolRun turned = run_tool("convert " + quoted(ppm) + " -rotate " + std::to_string(-rotate) + " " +
                                    quoted(ppm));
    ASSERT_EQ(turned.exit_code, 0) << turned.out;
}

// tesseract's words (Russian, one line) of line `line` of an upright 300-dpi page `page` (PPM), the
// line's box taken from the recognised words of the scan.
inline std::vector<ReadWord> read_line(const fs::path& page, const std::vector<ScanLineWord>& words, std::size_t line) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const ScanLineWord& w : words) {
        if (w.line != line) continue;
        x0 = std::min(x0, w.word.x0), y0 = std::min(y0, w.word.y0);
        x1 = std::max(x1, w.word.x1), y1 = std::max(y1, w.word.y1);
    }
    const double scale = 300.0 / 72.0, height = 3508;
    const long left = std::lround(x0 * scale) - 20, top = std::lround(height - y1 * scale) - 20;
    const long wide = std::lround((x1 - x0) * scale) + 40, high = std::lround((y1 - y0) * scale) + 40;
    const fs::path crop = page.parent_path() / ("line-" + std::to_string(line) + ".png");
    const ToolRun cut = run_tool("convert " + quoted(page) + " -crop " + std::to_string(wide) + "x" +
                                 std::to_string(high) + "+" + std::to_string(left) + "+" + std::to_string(top) +
                                 " +repage " + quoted(crop));
    EXPECT_EQ(cut.exit_code, 0) << cut.out;
    const ToolRun read = run_tool("tesseract " + quoted(crop) + " stdout -l rus --psm 7 tsv 2>/dev/null", false);
    EXPECT_EQ(read.exit_code, 0) << read.out;
    std::vector<ReadWord> out;
    for (const std::string& row : lines_of(read.out)) {
        std::vector<std::string> cells;
        for (std::size_t at = 0;;) {
            const std::size_t tab = row.find('\t', at);
            cells.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (cells.size() == 12 && cells[0] == "5" && !cells[11].empty())
            out.push_back({cells[11], std::stod(cells[9])});
    }
    return out;
}

inline const ReadWord* read_word(const std::vector<ReadWord>& read, std::string_view text) {
    for (const ReadWord& word : read)
        if (word.text == text) return &word;
    return nullptr;
}

inline std::string read_text_of(const std::vector<ReadWord>& read) {
    std::string text;
    for (const ReadWord& word : read) text += (text.empty() ? "" : " ") + word.text;
    return text;
}

}  // namespace velkora::test_support
