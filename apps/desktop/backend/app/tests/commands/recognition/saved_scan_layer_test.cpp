// A crooked two-page act (a grey scan and a colour photo, drawn by PIL, wrapped by img2pdf)
// recognised by the default models, one word corrected, saved, then opened and saved three times
// over through velkora-cmd. The saved files are read by pdftotext (in its reading order, in the
// page's layout and in content order) and mutool, and searched and exported by the program.

#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/recognition/recognition_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

constexpr int kReopenings = 3;
const char* const kSearched = "Подрядчик";

// What one session of velkora-cmd gave: the search hits, the Markdown, the file it saved.
struct Round {
    Json hits;
    std::string markdown;
    fs::path saved;
    std::size_t recognised_pages = 0;  // "ocr-progress" events
    std::string log;
};

// The first session: the scan recognised, «ноября» on page 1 corrected to «декабря», searched,
// exported and saved; each later one opens the file the one before saved, searches, exports and
// saves it again.
struct Story {
    std::vector<Round> rounds;
    Json page_words;  // the words of page 1 after recognition and the correction
};

std::optional<std::uint64_t> id_of_word(const Json& words, const std::string& text) {
    for (const Json& word : words)
        if (word["text"] == text) return word["id"].get<std::uint64_t>();
    ADD_FAILURE() << "no word " << text << " in " << dump_json(words);
    return std::nullopt;
}

Round first_session(const fs::path& home, const fs::path& scan_file, Json& page_words) {
    Round round;
    round.saved = home / "saved-0.pdf";
    const fs::path markdown = home / "live.md";
    CmdProcess cmd(home);
    bool ok = ok_answer(cmd, open_command(scan_file)).has_value() && ok_answer(cmd, wait_for_jobs()).has_value();
    const auto words = ok ? ok_answer(cmd, command("page_text", {{"page", 0}})) : std::nullopt;
    const auto id = words ? id_of_word(*words, "ноября") : std::nullopt;
    ok = id && ok_answer(cmd, command("replace_word",
                                      {{"wordId", *id}, {"text", "декабря"}, {"face", nullptr}, {"style", nullptr}}));
    const auto corrected = ok ? ok_answer(cmd, command("page_text", {{"page", 0}})) : std::nullopt;
    const auto hits = corrected ? ok_answer(cmd, command("search", {{"query", kSearched}})) : std::nullopt;
    ok = hits && ok_answer(cmd, command("export_markdown", {{"path", markdown.string()}})) &&
         ok_answer(cmd, save_as_command(round.saved));
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    round.log = read_text(home / "err.txt");
    if (!ok) return round;
    page_words = *corrected;
    round.hits = (*hits)["hits"];
    round.markdown = read_text(markdown);
    return round;
}

Round reopened(const TempDir& dir, const fs::path& file, int n) {
    Round round;
    round.saved = dir / fmt::format("saved-{}.pdf", n);
    const fs::path markdown = dir / fmt::format("reopened-{}.md", n);
    const CmdRun run = run_recognition(
        dir,
        {open_command(file), wait_for_jobs(), command("search", {{"query", kSearched}}),
         command("export_markdown", {{"path", markdown.string()}}), save_as_command(round.saved)},
        default_models());
    round.log = run.log;
    round.recognised_pages = events_named(run, "ocr-progress").size();
    EXPECT_EQ(run.answers.size(), 5U) << run.log;
    for (const Json& answer : run.answers) EXPECT_TRUE(answer.contains("ok")) << dump_json(answer);
    if (run.answers.size() == 5 && run.answers[2].contains("ok")) round.hits = run.answers[2]["ok"]["hits"];
    round.markdown = read_text(markdown);
    return round;
}

// The story of a scan, told once for all the tests of the file.
const Story& story_of(const std::string& scan_name) {
    static std::map<std::string, Story> told;
    static std::vector<std::unique_ptr<TempDir>> folders;
    if (const auto found = told.find(scan_name); found != told.end()) return found->second;
    const TempDir& dir = *folders.emplace_back(std::make_unique<TempDir>());
    ::setenv("VELKORA_OCR_DIR", default_models().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    Story story;
    story.rounds.push_back(first_session(dir.path(), scan(scan_name), story.page_words));
    for (int n = 1; n <= kReopenings && fs::exists(story.rounds.back().saved); ++n)
        story.rounds.push_back(reopened(dir, story.rounds.back().saved, n));
    return told.emplace(scan_name, std::move(story)).first->second;
}

std::multiset<std::string> words_of(const std::string& text) {
    std::multiset<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

std::size_t count_of(const std::multiset<std::string>& words, const std::string& word) { return words.count(word); }

// The text of page `page` (from 1) as a reader gives it; `reader` is the command before the file.
std::string page_text(const std::string& reader, const fs::path& file, int page) {
    const std::string pages = fmt::format(" -f {} -l {} ", page, page);
    return run_tool(reader + pages + quoted(file) + " - 2>&1", false).out;
}

// The pages and texts of search hits, in order.
std::vector<std::string> hit_list(const Json& hits) {
    std::vector<std::string> out;
    for (const Json& hit : hits)
        out.push_back(fmt::format("{}: {}", hit["page"].get<int>(), hit["text"].get<std::string>()));
    return out;
}

}  // namespace

// Each save writes one invisible text layer: the file's words, its search hits and its Markdown
// stay what the first save gave, and no reopening recognises the pages again.
TEST(SavedScanLayer, OneTextLayerWhateverTheSaves) {
    for (const std::string name : {"act.pdf", "act-photo.pdf"}) {
        SCOPED_TRACE(name);
        const Story& story = story_of(name);
        ASSERT_EQ(story.rounds.size(), 1U + kReopenings) << story.rounds.back().log;
        const Round& live = story.rounds.front();
        ASSERT_FALSE(live.hits.empty()) << live.log;
        EXPECT_EQ(reader_complaints(live.saved, scan(name)), "");

        // The layer holds the recognised words but the corrected one, which the page shows.
        const std::multiset<std::string> first_page = words_of(page_text("pdftotext -raw", live.saved, 1));
        const auto recognised = std::ranges::count_if(story.page_words, [](const Json& w) { return w["ocr"] == true; });
        EXPECT_EQ(first_page.size(), static_cast<std::size_t>(recognised)) << dump_json(story.page_words);
        EXPECT_EQ(count_of(first_page, "декабря"), 1U);
        const std::multiset<std::string> saved_words = words_of(
            run_tool("pdftotext -raw " + quoted(live.saved) + " -").out);
        for (std::size_t n = 1; n < story.rounds.size(); ++n) {
            SCOPED_TRACE(n);
            const Round& round = story.rounds[n];
            EXPECT_EQ(round.recognised_pages, 0U) << round.log;
            EXPECT_EQ(reader_complaints(round.saved, scan(name)), "");
            EXPECT_EQ(words_of(run_tool("pdftotext -raw " + quoted(round.saved) + " -").out), saved_words);
            EXPECT_EQ(hit_list(round.hits), hit_list(live.hits));
            EXPECT_EQ(round.markdown, story.rounds[1].markdown);
        }
    }
}

namespace {

// The words of a text in reading order: Markdown's page markers dropped, its heading marks and
// emphasis taken off. The halves of a line read in the wrong order show here, wherever readers
// or the export break their lines and paragraphs.
std::vector<std::string> reading_words(const std::string& text) {
    std::vector<std::string> words;
    for (const std::string& line : lines_of(text)) {
        if (line.starts_with("<!--")) continue;
        std::istringstream in(line);
        for (std::string word; in >> word;) {
            std::erase(word, '*');
            if (!word.empty() && word.find_first_not_of('#') != std::string::npos) words.push_back(word);
        }
    }
    return words;
}

}  // namespace

// The saved layer of the act, its first page tilted by -1.6° and its second by +2.3°, reads in
// the order the export of the recognised pages had before saving, in every outside reader and in
// the program's own export of the file opened again.
TEST(SavedScanLayer, ATiltedScanReadsInOrderAsBeforeSaving) {
    const Story& story = story_of("act.pdf");
    ASSERT_EQ(story.rounds.size(), 1U + kReopenings) << story.rounds.back().log;
    const std::vector<std::string> live = reading_words(story.rounds.front().markdown);
    ASSERT_GE(live.size(), 60U) << story.rounds.front().markdown;
    const fs::path& saved = story.rounds.front().saved;
    for (const std::string reader : {"pdftotext", "pdftotext -layout", "pdftotext -raw"}) {
        const std::string text = run_tool(reader + " " + quoted(saved) + " - 2>&1", false).out;
        EXPECT_EQ(reading_words(text), live) << reader << "\n" << text;
    }
    // mutool tells on its error output that it was built without colour management.
    const std::string drawn = run_tool("mutool draw -q -F txt " + quoted(saved) + " 2>/dev/null", false).out;
    EXPECT_EQ(reading_words(drawn), live) << drawn;
    // The export of the file opened again reads the layer; where it sets the printed correction,
    // drawn along the tilt in a face of its own, is the printer's matter, so that word is left
    // out on both sides.
    const auto without_correction = [](std::vector<std::string> words) {
        std::erase(words, std::string("декабря"));
        return words;
    };
    EXPECT_EQ(without_correction(reading_words(story.rounds[1].markdown)), without_correction(live))
        << story.rounds[1].markdown;
}
