// Word edits on the pages of eight producers, each result read back by the outside readers
// (producer_sweep.hpp). `make test` runs a sample of six words a page; with
// VELKORA_SWEEP_EVERY_WORD=1 (`make sweep`) every word of every page is tried with every edit.

#include "commands/words/edit/producer_sweep.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmd_session.hpp"
#include "commands/words/edit/word_edit_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const char* const kProducers[] = {"writer", "writer-docx", "calc",  "reportlab",
                                  "ps2pdf", "redistilled", "cairo", "pdftex"};

class ProducerSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ProducerSweep, EditedWordsReadBackAsEveryReaderSeesThem) {
    const std::string name = kProducers[GetParam()];
    std::optional<SweepPage> page;
    for (SweepPage& candidate : sweep_pages(VELKORA_PRODUCER_FIXTURES))
        if (candidate.name == name) page = std::move(candidate);
    ASSERT_TRUE(page) << name << " is not in producers.json";

    Harness h{{"velkora"}, {}, engines_with_fonts()};
    TempDir dir;
    const char* every = std::getenv("VELKORA_SWEEP_EVERY_WORD");
    const bool every_word = every != nullptr && std::string_view(every) == "1";
    const std::vector<SweepWord> words = sweep_words(h, *page);
    ASSERT_FALSE(words.empty()) << name;
    const std::vector<SweepTrial> trials = sweep_trials(*page, words, pdftotext_boxes(page->file), GetParam(),
                                                        every_word);
    const SweepResult result = run_sweep(h, *page, trials, dir.path());
    std::cout << "sweep " << name << ": words tried " << result.tried << ", results that hold " << result.held << "\n";
    EXPECT_EQ(result.held, result.tried);
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

std::string producer_name(const ::testing::TestParamInfo<std::size_t>& param) {
    std::string name = kProducers[param.param];
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerSweep, ::testing::Range<std::size_t>(0, std::size(kProducers)),
                         producer_name);

// The page of the report that LibreOffice Writer exported, as a user meets it: the first word of
// the second line of a justified paragraph and the footer's first word, after each of which Writer
// writes "Tf[" with no space, replaced by words that have to be condensed to fit before the next.
TEST(ProducerSweepCases, CondensedWordsAfterWriterOperatorsKeepTheirLines) {
    std::optional<SweepPage> page;
    for (SweepPage& candidate : sweep_pages(VELKORA_PRODUCER_FIXTURES))
        if (candidate.name == "writer") page = std::move(candidate);
    ASSERT_TRUE(page);
    Harness h{{"velkora"}, {}, engines_with_fonts()};
    TempDir dir;
    const std::vector<SweepWord> words = sweep_words(h, *page);
    std::vector<SweepTrial> trials;
    for (const auto& [old_text, new_text] : {std::pair{"(Общество)", "(Предприятие)"}, {"Страница", "Заменено"}}) {
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](const SweepWord& w) { return w.text == old_text; });
        ASSERT_NE(word, words.end()) << old_text;
        trials.push_back(SweepTrial{*word, SweepEdit::Longer, "the case of the report", new_text});
    }
    const SweepResult result = run_sweep(h, *page, trials, dir.path());
    EXPECT_EQ(result.held, trials.size());
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

// The id of the first word of a view's word layer that reads `text`; none when no word does.
std::optional<std::uint64_t> word_id(const Json& view, const std::string& text) {
    for (const Json& word : view["ok"]["words"])
        if (word["text"] == text) return word["id"].get<std::uint64_t>();
    return std::nullopt;
}

Json replace_command(std::uint64_t id, const std::string& text) {
    return command("replace_word", {{"wordId", id}, {"text", text}, {"face", nullptr}, {"style", nullptr}});
}

// The boxes pdftotext gives the words of `texts`, in reading order.
std::vector<std::array<double, 4>> boxes_of(const fs::path& file, const std::vector<std::string>& texts) {
    std::vector<std::array<double, 4>> out;
    for (const SweepWord& word : pdftotext_boxes(file))
        if (std::find(texts.begin(), texts.end(), word.text) != texts.end())
            out.push_back({word.x0, word.y0, word.x1, word.y1});
    return out;
}

// However often a word is corrected, it carries one edit, which one undo takes back: also when a
// correction sets it in a substitute face whose box starts lower than the word's own font's (by
// 0.9 points on the ps2pdf page, 0.55 on the Calc one). In velkora-cmd: each chain is saved, and
// made again, undone and saved; the file saved with the chain's last word, opened again and
// corrected twice, holds one edit whose undo gives back that word where the original word stood.
TEST(ProducerSweepCases, ReEditsStayOneEditThatOneUndoTakesBack) {
    const std::vector<std::vector<std::string>> chains = {
        {"Юг", "Восток", "Юг"},  // a substitute face each time
        {"Юг", "готов"},         // a substitute face, then the word's own font
        {"готов", "Юг"},         // the other way round
    };
    for (const auto& [name, old_text] :
         {std::pair<std::string, std::string>{"ps2pdf", "подготовлен"}, {"calc", "Показатель"}}) {
        SCOPED_TRACE(name);
        const fs::path original = fs::path(VELKORA_PRODUCER_FIXTURES) / (name + ".pdf");
        TempDir dir;
        const std::vector<Json> opened = run_session(dir, {open_command(original)});
        ASSERT_EQ(opened.size(), 1U);
        const std::optional<std::uint64_t> id = word_id(opened[0], old_text);
        ASSERT_TRUE(id) << old_text;
        const std::vector<SweepWord> before = pdftotext_boxes(original);
        const auto old_word = std::find_if(before.begin(), before.end(),
                                           [&](const SweepWord& w) { return w.text == old_text; });
        ASSERT_NE(old_word, before.end());

        std::vector<Json> lines;
        for (std::size_t c = 0; c < chains.size(); ++c) {
            // Saving starts the edits afresh: the chain is saved, then made again and undone.
            const fs::path chained = dir / fmt::format("chain-{}.pdf", c);
            lines.push_back(open_command(original));
            for (const std::string& text : chains[c]) lines.push_back(replace_command(*id, text));
            lines.push_back(save_as_command(chained));
            lines.push_back(open_command(original));
            for (const std::string& text : chains[c]) lines.push_back(replace_command(*id, text));
            lines.push_back(command("undo"));
            lines.push_back(save_as_command(dir / fmt::format("undone-{}.pdf", c)));
            lines.push_back(open_command(chained));
            lines.push_back(replace_command(*id, "Север"));
            lines.push_back(replace_command(*id, "Запад"));
            lines.push_back(command("undo"));
            lines.push_back(save_as_command(dir / fmt::format("reopened-{}.pdf", c)));
        }
        const std::vector<Json> answers = run_session(dir, lines);
        ASSERT_EQ(answers.size(), lines.size());
        for (const Json& answer : answers) ASSERT_TRUE(answer.contains("ok")) << dump_json(answer);

        std::size_t at = 0;
        for (std::size_t c = 0; c < chains.size(); ++c) {
            SCOPED_TRACE(chains[c].front() + " … " + chains[c].back());
            for (int pass = 0; pass < 2; ++pass) {
                ++at;  // the open
                for (const std::string& text : chains[c]) {
                    const Json& view = answers[at++]["ok"];
                    EXPECT_EQ(view["edits"], 1) << text;
                    EXPECT_EQ(view["words"][*id]["text"], text);
                }
                if (pass == 1) {
                    const Json& undone = answers[at++]["ok"];
                    EXPECT_EQ(undone["canUndo"], false);
                    EXPECT_EQ(undone["words"][*id]["text"], old_text);
                }
                ++at;  // the save
            }
            ++at;  // the open of the saved chain
            EXPECT_EQ(answers[at++]["ok"]["edits"], 1);
            EXPECT_EQ(answers[at++]["ok"]["edits"], 1);
            const Json& reopened = answers[at++]["ok"];
            EXPECT_EQ(reopened["canUndo"], false);
            EXPECT_EQ(reopened["words"][*id]["text"], chains[c].back());
            ++at;  // the save

            EXPECT_EQ(raw_words(dir / fmt::format("undone-{}.pdf", c)), raw_words(original));
            for (const std::string file : {"chain", "reopened"}) {
                const fs::path saved = dir / fmt::format("{}-{}.pdf", file, c);
                EXPECT_EQ(reader_complaints(saved, original), "") << file;
                const auto boxes = boxes_of(saved, {chains[c].back()});
                ASSERT_EQ(boxes.size(), 1U) << file;
                EXPECT_NEAR(boxes[0][0], old_word->x0, 0.01) << file;
                EXPECT_TRUE(boxes_of(saved, {"Север", "Запад"}).empty()) << file;
            }
        }
    }
}

// A word that a correction squeezed to end before the next word, saved and opened again, then
// corrected again: the new word's scale comes from its own width and the room of the word as the
// file shows it, never from the old squeeze. Two rounds of saving and opening in velkora-cmd
// leave the word and the rest of its line where a correction of the original word puts them.
TEST(ProducerSweepCases, AReEditedWordDropsTheOldSqueeze) {
    const fs::path original = fs::path(VELKORA_PRODUCER_FIXTURES) / "writer.pdf";
    TempDir dir;
    const std::vector<Json> opened = run_session(dir, {open_command(original)});
    ASSERT_EQ(opened.size(), 1U);
    const std::optional<std::uint64_t> id = word_id(opened[0], "(Общество)");
    ASSERT_TRUE(id);
    const std::string squeezed = "(Предприятие)";
    for (const std::string new_text : {"(Фирма)", "(Предприятиям)"}) {
        SCOPED_TRACE(new_text);
        // The word is corrected to the squeezed one, then back and forth over saves and opens; the
        // word keeps its id, as the count of words on the page stays.
        std::vector<std::string> texts = {squeezed};
        for (int round = 0; round < 2; ++round) texts.insert(texts.end(), {new_text, squeezed});
        texts.push_back(new_text);
        std::vector<Json> lines = {open_command(original), replace_command(*id, new_text),
                                   save_as_command(dir / "direct.pdf")};
        fs::path file = original;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            lines.push_back(open_command(file));
            lines.push_back(replace_command(*id, texts[i]));
            file = dir / fmt::format("round-{}.pdf", i);
            lines.push_back(save_as_command(file));
        }
        const std::vector<Json> answers = run_session(dir, lines);
        ASSERT_EQ(answers.size(), lines.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Json& view = answers[3 * (i + 1) + 1];
            ASSERT_TRUE(view.contains("ok")) << dump_json(view);
            EXPECT_EQ(view["ok"]["words"][*id]["text"], texts[i]);
            EXPECT_EQ(reader_complaints(dir / fmt::format("round-{}.pdf", i), original), "") << i;
        }
        const auto want = boxes_of(dir / "direct.pdf", {new_text, "за"});
        const auto got = boxes_of(file, {new_text, "за"});
        ASSERT_EQ(want.size(), 2U);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 0.01) << i << " " << k;
    }
}

// An italic word followed by punctuation in the upright font, as Writer (a text object of its own
// for each run), Ghostscript (a Td between them), cairo (kerning before the comma) and reportlab
// (the same text object) write it. The word layer offers the word without the punctuation, and a
// correction moves the punctuation to the new word's end, over two rounds of saving and opening
// in velkora-cmd: pdftotext reads the new word with its punctuation, in the old word's place, and
// every other word where it was.
TEST(ProducerSweepCases, PunctuationInARunOfItsOwnFollowsTheCorrectedWord) {
    struct Case {
        std::string page, word, punctuation;
        std::vector<std::vector<std::string>> chains;  // the texts of each round
    };
    const std::vector<std::vector<std::string>> chains = {{"словами", "слов"}, {"слов", "Юг"}, {"Юг", "словами"}};
    const std::vector<Case> cases = {
        {"writer", "слова", ",", chains},
        {"writer-docx", "слова", ",", chains},
        {"redistilled", "слова", ",", chains},
        {"cairo", "слова", ",", chains},
        {"reportlab-italic", "оборудованием", ".", {{"техникой", "Юг"}, {"переоборудованием", "техникой"}}},
    };
    const fs::path folder = VELKORA_PRODUCER_FIXTURES;
    TempDir dir;
    std::vector<Json> opens;
    for (const Case& c : cases) opens.push_back(open_command(folder / (c.page + ".pdf")));
    const std::vector<Json> views = run_session(dir, opens);
    ASSERT_EQ(views.size(), cases.size());

    // The italic word of each page: its id, offered as the word alone, the punctuation after it
    // a word of its own.
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json& words = views[i]["ok"]["words"];
        std::optional<std::uint64_t> id;
        for (std::size_t w = 0; w + 1 < words.size(); ++w)
            if (words[w]["text"] == cases[i].word && words[w + 1]["text"] == cases[i].punctuation &&
                words[w]["font"].get<std::string>().find("Italic") != std::string::npos)
                id = words[w]["id"].get<std::uint64_t>();
        ASSERT_TRUE(id) << cases[i].page;
        ids.push_back(*id);
    }

    std::vector<Json> lines;
    std::vector<fs::path> saved;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (std::size_t chain = 0; chain < cases[i].chains.size(); ++chain) {
            fs::path file = folder / (cases[i].page + ".pdf");
            for (std::size_t round = 0; round < cases[i].chains[chain].size(); ++round) {
                lines.push_back(open_command(file));
                lines.push_back(command("replace_word", {{"wordId", ids[i]},
                                                         {"text", cases[i].chains[chain][round]},
                                                         {"face", nullptr},
                                                         {"style", nullptr}}));
                file = dir / fmt::format("{}-{}-{}.pdf", cases[i].page, chain, round);
                lines.push_back(save_as_command(file));
                saved.push_back(file);
            }
        }
    }
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());

    std::size_t at = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path original = folder / (c.page + ".pdf");
        const std::vector<SweepWord> before = pdftotext_boxes(original);
        const auto old_word = std::find_if(before.begin(), before.end(),
                                           [&](const SweepWord& w) { return w.text == c.word + c.punctuation; });
        ASSERT_NE(old_word, before.end()) << c.page;
        for (const std::vector<std::string>& chain : c.chains) {
            for (std::size_t round = 0; round < chain.size(); ++round) {
                const std::string& text = chain[round];
                SCOPED_TRACE(c.page + ": " + text);
                const Json& replaced = answers[3 * at + 1];
                const fs::path file = saved[at++];
                ASSERT_TRUE(replaced.contains("ok")) << dump_json(replaced);
                if (round == 0 && text == "Юг") {  // the page's subset has no such letters
                    EXPECT_FALSE(replaced["ok"]["note"].is_null());
                }
                EXPECT_EQ(replaced["ok"]["words"][ids[i]]["text"], text);
                EXPECT_EQ(replaced["ok"]["words"][ids[i] + 1]["text"], c.punctuation);
                EXPECT_EQ(reader_complaints(file, original), "");

                // The new word reads with its punctuation where the old one began; the other
                // words are where they were.
                std::vector<SweepWord> after = pdftotext_boxes(file);
                const auto new_word = std::find_if(after.begin(), after.end(),
                                                   [&](const SweepWord& w) { return w.text == text + c.punctuation; });
                ASSERT_NE(new_word, after.end()) << "the punctuation is not read with the word";
                EXPECT_NEAR(new_word->x0, old_word->x0, 0.01);
                const double line = (old_word->y0 + old_word->y1) / 2;  // a face of its own has its own box
                EXPECT_TRUE(new_word->y0 < line && line < new_word->y1) << new_word->y0 << " " << new_word->y1;
                after.erase(new_word);
                std::vector<SweepWord> others = before;
                others.erase(others.begin() + (old_word - before.begin()));
                ASSERT_EQ(after.size(), others.size());
                for (std::size_t w = 0; w < others.size(); ++w) {
                    EXPECT_EQ(after[w].text, others[w].text);
                    EXPECT_NEAR(after[w].x0, others[w].x0, 0.01) << others[w].text;
                    EXPECT_NEAR(after[w].x1, others[w].x1, 0.01) << others[w].text;
                }
            }
        }
    }
}

}  // namespace
