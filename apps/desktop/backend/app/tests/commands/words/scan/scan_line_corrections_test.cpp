// Words corrected on the scanned acts of tests/fixtures/make_scan_line_fixtures.py (two faces,
// two sizes, tilted 1.2 to 2.8 degrees, grey scans and colour photos), upright and turned by 90,
// 180 and 270 degrees, by the file's /Rotate or in the program before the correction: a date
// line of numbers, a line of short words and dashes and a plain line, with a longer, a shorter and
// an equally long word. Judged from outside: tesseract reads the saved page, rendered by pdftoppm
// at 300 dpi and turned back upright, with the new word as tall as the old one was and the old
// word gone; the page, its search, the saved file and the Markdown export hold each corrected
// word once, live and after the file is opened again by another velkora-cmd; a deleted
// correction leaves its word nowhere; each undo takes back one step.

#include <map>

#include <gtest/gtest.h>

#include "velkora-test-support/test_names.hpp"

#include "cmd_session.hpp"
#include "commands/words/scan/scan_line_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

using Correction = WordCorrection;

// Longer in the date line, shorter among short words and dashes, as long in a plain line.
const std::vector<Correction> kCorrections = {
    {1, "ноября", "декабря", "2023"},
    {2, "Пусконаладочные", "Наладочные", "работы"},
    {3, "установки", "установок", "закончен"},
};
// Too long for its place even squeezed to 60 %: refused, the line left as it was.
const Correction kTooLong{3, "Монтаж", "Строительство", "ветроэнергетической"};

const std::vector<std::string> kScans = {"serif-13-grey", "sans-10-grey", "serif-10-photo", "sans-13-photo"};

// One page to correct: a scan, turned by `rotate` degrees in the file or in the program.
struct Turned {
    std::string scan;
    int rotate = 0;
    bool in_program = false;

    fs::path source() const {
        if (rotate == 0 || in_program) return kScanLineFixtures / (scan + ".pdf");
        return kScanLineFixtures / (scan + "-rotate-" + std::to_string(rotate) + ".pdf");
    }
};

std::vector<Turned> turned_pages() {
    std::vector<Turned> pages;
    for (const std::string& scan : kScans) {
        pages.push_back({scan, 0, false});
        for (int rotate : {90, 180, 270}) {
            pages.push_back({scan, rotate, false});
            pages.push_back({scan, rotate, true});
        }
    }
    return pages;
}

std::string turned_name(const ::testing::TestParamInfo<Turned>& info) {
    const Turned& t = info.param;
    return velkora::testing::case_name(
        t.scan + (t.rotate == 0 ? std::string(" upright")
                                : " " + std::to_string(t.rotate) + (t.in_program ? " in program" : " in file")));
}

std::optional<std::uint64_t> recognised_id(const Json& page_text, std::string_view text) {
    for (const Json& word : page_text)
        if (word["text"] == text && word["ocr"] == true) return word["id"].get<std::uint64_t>();
    ADD_FAILURE() << "no recognised word " << text;
    return std::nullopt;
}

Json page_text(Harness& h) { return answer_json(h.call("page_text", Json{{"page", 0}})); }

std::size_t search_hits(Harness& h, std::string_view word) {
    return answer_json(h.call("search", Json{{"query", word}}))["hits"].size();
}

std::string live_markdown(Harness& h, const fs::path& path) {
    auto exported = h.call("export_markdown", {{"path", path.string()}});
    EXPECT_TRUE(exported) << exported.error();
    return read_text(path);
}

// The upright render of a scan as it came, read once per scan.
const fs::path& original_render(const std::string& scan) {
    static std::map<std::string, std::unique_ptr<TempDir>> dirs;
    static std::map<std::string, fs::path> renders;
    if (!renders.contains(scan)) {
        dirs[scan] = std::make_unique<TempDir>();
        renders[scan] = *dirs[scan] / "page.ppm";
        render_upright(kScanLineFixtures / (scan + ".pdf"), renders[scan], 0);
    }
    return renders[scan];
}

// What a separate velkora-cmd answers of a saved file: the hits of each word searched, the words
// of page 1 reading it, and the Markdown export.
struct Reopened {
    std::vector<std::size_t> hits;
    std::vector<std::size_t> shown;
    std::string markdown;
};

Reopened reopen(const fs::path& saved, const std::vector<std::string>& searched) {
    TempDir home;
    std::vector<Json> lines{open_command(saved), command("page_text", {{"page", 0}})};
    for (const std::string& word : searched) lines.push_back(command("search", {{"query", word}}));
    lines.push_back(command("export_markdown", {{"path", (home / "reopened.md").string()}}));
    const std::vector<Json> answers = run_session(home, lines);
    Reopened out;
    if (answers.size() != lines.size()) return out;
    for (const Json& answer : answers) EXPECT_TRUE(answer.contains("ok")) << dump_json(answer);
    for (std::size_t i = 0; i < searched.size(); ++i) {
        out.hits.push_back(answers[2 + i]["ok"]["hits"].size());
        out.shown.push_back(words_reading(answers[1]["ok"], searched[i]));
    }
    out.markdown = read_text(home / "reopened.md");
    return out;
}

std::size_t count_of(const std::string& text, std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

class ScanLineCorrection : public ::testing::TestWithParam<Turned> {};

// The corrected page read by tesseract: each new word read, 0.8 to 1.25 times as tall as the old
// word was on the scan, the old word gone and the next word read whole; the refused line as it was.
void expect_read_as_its_line(const fs::path& saved, const Turned& t, const std::vector<ScanLineWord>& words) {
    TempDir dir;
    const fs::path page = dir / "page.ppm";
    render_upright(saved, page, t.rotate);
    for (const Correction& c : kCorrections) {
        SCOPED_TRACE(c.old_word + " → " + c.new_word);
        const std::vector<ReadWord> before = read_line(original_render(t.scan), words, c.line);
        const std::vector<ReadWord> after = read_line(page, words, c.line);
        const ReadWord* old = read_word(before, c.old_word);
        const ReadWord* now = read_word(after, c.new_word);
        ASSERT_NE(old, nullptr) << read_text_of(before);
        ASSERT_NE(now, nullptr) << read_text_of(after);
        EXPECT_GE(now->height / old->height, 0.8) << read_text_of(after);
        EXPECT_LE(now->height / old->height, 1.25) << read_text_of(after);
        EXPECT_EQ(read_word(after, c.old_word), nullptr) << read_text_of(after);
        EXPECT_NE(read_word(after, c.next), nullptr) << read_text_of(after);
    }
    const std::vector<ReadWord> refused = read_line(page, words, kTooLong.line);
    EXPECT_NE(read_word(refused, kTooLong.old_word), nullptr) << read_text_of(refused);
    EXPECT_NE(read_word(refused, kTooLong.next), nullptr) << read_text_of(refused);
}

TEST_P(ScanLineCorrection, ReadsAsItsLineAndLeavesOneCopy) {
    const Turned& t = GetParam();
    const std::vector<ScanLineWord> words = scan_line_words(t.scan);
    Harness h{{"velkora"}, {}, engines_with_pdfium_and_fonts()};
    TempDir dir;
    ASSERT_TRUE(h.call("open_document", {{"path", t.source().string()}}));
    give_recognised_words(h, words);
    if (t.in_program) {
        ASSERT_TRUE(h.call("rotate_page", {{"page", 0}, {"delta", t.rotate}}));
    }

    std::vector<std::string> corrected;
    for (const Correction& c : kCorrections) {
        const auto id = recognised_id(page_text(h), c.old_word);
        ASSERT_TRUE(id);
        auto answer = h.call("replace_word", Json{{"wordId", *id}, {"text", c.new_word}});
        ASSERT_TRUE(answer) << c.old_word << " → " << c.new_word << ": " << answer.error().text();
        corrected.push_back(c.new_word);
    }
    const auto too_long = recognised_id(page_text(h), kTooLong.old_word);
    ASSERT_TRUE(too_long);
    auto refused = h.call("replace_word", Json{{"wordId", *too_long}, {"text", kTooLong.new_word}});
    EXPECT_FALSE(refused);
    if (!refused) {
        EXPECT_EQ(refused.error().text(),
                  "слово «Строительство» не помещается до следующего слова строки даже сжатым до 60 %");
    }

    const Json shown = page_text(h);
    for (const std::string& word : corrected) {
        EXPECT_EQ(words_reading(shown, word), 1U) << word;
        EXPECT_EQ(search_hits(h, word), 1U) << word;
    }
    const std::string live = live_markdown(h, dir / "live.md");
    const fs::path saved = dir / "corrected.pdf";
    ASSERT_TRUE(h.call("save_as", {{"path", saved.string()}}));
    EXPECT_EQ(reader_complaints(saved, t.source()), "");

    // Deleted as the window deletes: the word the pointer picks on the corrected word.
    for (const std::string& word : corrected) {
        const auto picked = picked_word(page_text(h), word);
        ASSERT_TRUE(picked) << word;
        ASSERT_TRUE(h.call("delete_words", {{"wordIds", Json::array({(*picked)["id"]})}})) << word;
    }
    for (const std::string& word : corrected) {
        EXPECT_EQ(search_hits(h, word), 0U) << word;
        EXPECT_EQ(words_reading(page_text(h), word), 0U) << word;
    }
    const std::string live_deleted = live_markdown(h, dir / "live-deleted.md");
    const fs::path deleted = dir / "deleted.pdf";
    ASSERT_TRUE(h.call("save_as", {{"path", deleted.string()}}));
    EXPECT_EQ(reader_complaints(deleted, t.source()), "");

    expect_read_as_its_line(saved, t, words);
    const std::string saved_text = run_tool("pdftotext " + quoted(saved) + " -").out;
    const std::string deleted_text = run_tool("pdftotext " + quoted(deleted) + " -").out;
    const Reopened again = reopen(saved, corrected), again_deleted = reopen(deleted, corrected);
    for (std::size_t i = 0; i < corrected.size(); ++i) {
        const std::string& word = corrected[i];
        SCOPED_TRACE(word);
        EXPECT_EQ(count_of(saved_text, word), 1U) << saved_text;
        EXPECT_EQ(count_of(live, word), 1U) << live;
        EXPECT_EQ(count_of(deleted_text, word), 0U) << deleted_text;
        EXPECT_EQ(count_of(live_deleted, word), 0U) << live_deleted;
        ASSERT_EQ(again.hits.size(), corrected.size());
        EXPECT_EQ(again.hits[i], 1U);
        EXPECT_EQ(again.shown[i], 1U);
        ASSERT_EQ(again_deleted.hits.size(), corrected.size());
        EXPECT_EQ(again_deleted.hits[i], 0U);
        EXPECT_EQ(again_deleted.shown[i], 0U);
    }
    EXPECT_EQ(again.markdown, live);
    EXPECT_EQ(again_deleted.markdown, live_deleted);
    // Every line is drawn in one size: none is a heading, however short.
    for (const std::string& line : lines_of(live + again.markdown)) EXPECT_FALSE(line.starts_with("#")) << line;
}

INSTANTIATE_TEST_SUITE_P(Scans, ScanLineCorrection, ::testing::ValuesIn(turned_pages()), turned_name);

// A deleted correction comes back with one undo, the old word with the next; a rotation between
// them is one more step, taken back in its turn.
TEST(ScanCorrectionUndo, EachUndoTakesBackOneStep) {
    for (const bool rotation_between : {false, true}) {
        SCOPED_TRACE(rotation_between ? "with a rotation between" : "one after the other");
        Harness h{{"velkora"}, {}, engines_with_pdfium_and_fonts()};
        ASSERT_TRUE(h.call("open_document", {{"path", (kScanLineFixtures / "serif-13-grey.pdf").string()}}));
        give_recognised_words(h, scan_line_words("serif-13-grey"));
        const auto id = recognised_id(page_text(h), "ноября");
        ASSERT_TRUE(id);
        ASSERT_TRUE(h.call("replace_word", Json{{"wordId", *id}, {"text", "декабря"}}));
        if (rotation_between) {
            ASSERT_TRUE(h.call("rotate_page", {{"page", 0}, {"delta", 90}}));
        }
        const auto picked = picked_word(page_text(h), "декабря");
        ASSERT_TRUE(picked);
        ASSERT_TRUE(h.call("delete_words", {{"wordIds", Json::array({(*picked)["id"]})}}));
        EXPECT_EQ(words_reading(page_text(h), "декабря"), 0U);

        ASSERT_TRUE(h.call("undo"));
        EXPECT_EQ(words_reading(page_text(h), "декабря"), 1U);
        EXPECT_EQ(search_hits(h, "декабря"), 1U);
        if (rotation_between) {
            ASSERT_TRUE(h.call("undo"));
            EXPECT_EQ(words_reading(page_text(h), "декабря"), 1U) << "the rotation goes before the correction";
        }
        ASSERT_TRUE(h.call("undo"));
        EXPECT_EQ(words_reading(page_text(h), "декабря"), 0U);
        EXPECT_EQ(words_reading(page_text(h), "ноября"), 1U);
        auto nothing = h.call("undo");
        ASSERT_FALSE(nothing);
        EXPECT_EQ(nothing.error().text(), "Отменять нечего");
    }
}

std::optional<std::uint64_t> id_reading(const Json& words, std::string_view text) {
    for (const Json& word : words)
        if (word["text"] == text) return word["id"].get<std::uint64_t>();
    ADD_FAILURE() << "no word " << text << " in " << dump_json(words);
    return std::nullopt;
}

// A word of a text layer corrected twice in one velkora-cmd, the second time on its print.
// Answers the words «декабря» and «января» show on the page and the hits of their searches
// after each correction.
void correct_layer_word(const TempDir& home, const fs::path& file, const fs::path& saved) {
    CmdProcess cmd(home.path());
    ASSERT_TRUE(ok_answer(cmd, open_command(file)));
    for (const auto& [old_word, new_word] : {std::pair{"ноября", "декабря"}, std::pair{"декабря", "января"}}) {
        SCOPED_TRACE(std::string(old_word) + " → " + new_word);
        const auto words = ok_answer(cmd, command("page_text", {{"page", 0}}));
        ASSERT_TRUE(words);
        const auto id = id_reading(*words, old_word);
        ASSERT_TRUE(id);
        ASSERT_TRUE(ok_answer(cmd, command("replace_word", {{"wordId", *id}, {"text", new_word}})));
        const auto now = ok_answer(cmd, command("page_text", {{"page", 0}}));
        ASSERT_TRUE(now);
        EXPECT_EQ(words_reading(*now, new_word), 1U);
        EXPECT_EQ(words_reading(*now, old_word), 0U);
        const auto hits = ok_answer(cmd, command("search", {{"query", new_word}}));
        ASSERT_TRUE(hits);
        EXPECT_EQ((*hits)["hits"].size(), 1U);
    }
    ASSERT_TRUE(ok_answer(cmd, save_as_command(saved)));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0) << read_text(home / "err.txt");
}

// A layer that tesseract wrote, and one that the program wrote when it saved a recognised scan.
TEST(LayerWordCorrection, LeavesTheCorrectedWordOnce) {
    TempDir dir;
    const fs::path ours = dir / "our-layer.pdf";
    {
        Harness h{{"velkora"}, {}, engines_with_pdfium_and_fonts()};
        ASSERT_TRUE(h.call("open_document", {{"path", (kScanLineFixtures / "serif-13-grey.pdf").string()}}));
        give_recognised_words(h, scan_line_words("serif-13-grey"));
        ASSERT_TRUE(h.call("save_as", {{"path", ours.string()}}));
    }
    for (const fs::path& layered : {kScanLineFixtures / "serif-13-grey-tesseract.pdf", ours}) {
        SCOPED_TRACE(layered.filename().string());
        TempDir home;
        const fs::path saved = dir / ("corrected-" + layered.filename().string());
        correct_layer_word(home, layered, saved);
        EXPECT_EQ(reader_complaints(saved, layered), "");
        const std::string text = run_tool("pdftotext " + quoted(saved) + " -").out;
        EXPECT_EQ(count_of(text, "января"), 1U) << text;
        EXPECT_EQ(count_of(text, "декабря"), 0U) << text;
        EXPECT_EQ(count_of(text, "ноября"), 0U) << text;
        const Reopened again = reopen(saved, {"января", "декабря"});
        ASSERT_EQ(again.hits.size(), 2U);
        EXPECT_EQ(again.hits[0], 1U);
        EXPECT_EQ(again.shown[0], 1U);
        EXPECT_EQ(again.hits[1], 0U);
        EXPECT_EQ(count_of(again.markdown, "января"), 1U) << again.markdown;
    }
}

}  // namespace
