// Word edits on the pages of eight producers, each result read back by the outside readers
// (producer_sweep.hpp). `make test` runs a sample of six words a page; with
// VELKORA_SWEEP_EVERY_WORD=1 (`make sweep`) every word of every page is tried with every edit.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "words/edit/producer_sweep.hpp"
#include "words/edit/word_edit_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const char* const kProducers[] = {"writer", "writer-docx", "calc", "reportlab",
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
    const std::vector<SweepTrial> trials =
        sweep_trials(*page, words, pdftotext_boxes(page->file), GetParam(), every_word);
    const SweepResult result = run_sweep(h, *page, trials, dir.path());
    std::cout << "sweep " << name << ": words tried " << result.tried << ", results that hold " << result.held
              << "\n";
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
        const auto word = std::find_if(words.begin(), words.end(), [&](const SweepWord& w) { return w.text == old_text; });
        ASSERT_NE(word, words.end()) << old_text;
        trials.push_back(SweepTrial{*word, SweepEdit::Longer, "the case of the report", new_text});
    }
    const SweepResult result = run_sweep(h, *page, trials, dir.path());
    EXPECT_EQ(result.held, trials.size());
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

// However often a word is corrected, it carries one edit, which one undo takes back: also when a
// correction sets it in a substitute face whose box starts lower than the word's own font's (by
// 0.9 points on the ps2pdf page, 0.55 on the Calc one).
TEST(ProducerSweepCases, ReEditsStayOneEditThatOneUndoTakesBack) {
    const std::vector<std::vector<std::string>> chains = {
        {"Юг", "Восток", "Юг"},  // a substitute face each time
        {"Юг", "готов"},         // a substitute face, then the word's own font
        {"готов", "Юг"},         // the other way round
    };
    int saves = 0;
    for (const auto& [name, old_text] : {std::pair{"ps2pdf", "подготовлен"}, {"calc", "Показатель"}}) {
        std::optional<SweepPage> page;
        for (SweepPage& candidate : sweep_pages(VELKORA_PRODUCER_FIXTURES))
            if (candidate.name == name) page = std::move(candidate);
        ASSERT_TRUE(page) << name;
        Harness h{{"velkora"}, {}, engines_with_fonts()};
        TempDir dir;
        const std::vector<SweepWord> words = sweep_words(h, *page);
        const auto word = std::find_if(words.begin(), words.end(), [&](const SweepWord& w) { return w.text == old_text; });
        ASSERT_NE(word, words.end()) << old_text;
        for (const std::vector<std::string>& chain : chains) {
            SCOPED_TRACE(std::string(name) + ": " + chain.front() + " … " + chain.back());
            ASSERT_TRUE(h.call("open_document", {{"path", page->file.string()}}));
            for (const std::string& text : chain) {
                auto view = h.call("replace_word", {{"wordId", word->id}, {"text", text}, {"face", nullptr}, {"style", nullptr}});
                ASSERT_TRUE(view) << text << ": " << view.error();
                EXPECT_EQ((*view)["edits"], 1) << text;
                EXPECT_EQ((*view)["words"][word->id]["text"], text);
            }
            auto view = h.call("undo", Json::object());
            ASSERT_TRUE(view) << view.error();
            EXPECT_EQ((*view)["canUndo"], false);
            EXPECT_EQ((*view)["words"][word->id]["text"], old_text);
            const fs::path saved = dir / fmt::format("{}.pdf", saves++);
            ASSERT_TRUE(h.call("save_as", {{"path", saved.string()}}));
            EXPECT_EQ(raw_words(saved), raw_words(page->file));
        }
    }
}

// A word that a correction squeezed to end before the next word, saved and opened again, then
// corrected again: the new word's scale comes from its own width and the room of the word as the
// file shows it, never from the old squeeze. Two rounds of saving and opening leave the word and
// the rest of its line where a correction of the original word puts them.
TEST(ProducerSweepCases, AReEditedWordDropsTheOldSqueeze) {
    std::optional<SweepPage> page;
    for (SweepPage& candidate : sweep_pages(VELKORA_PRODUCER_FIXTURES))
        if (candidate.name == "writer") page = std::move(candidate);
    ASSERT_TRUE(page);
    Harness h{{"velkora"}, {}, engines_with_fonts()};
    TempDir dir;
    int saves = 0;
    // Opens `file`, replaces the word with `old_text` by `new_text` and saves: the saved file.
    const auto corrected = [&](const fs::path& file, const std::string& old_text, const std::string& new_text) {
        const fs::path saved = dir / fmt::format("{}.pdf", saves++);
        if (!h.call("open_document", {{"path", file.string()}})) return saved;
        const std::vector<SweepWord> words = sweep_words(h, SweepPage{"", file, "", "", ""});
        const auto word = std::find_if(words.begin(), words.end(), [&](const SweepWord& w) { return w.text == old_text; });
        EXPECT_NE(word, words.end()) << old_text;
        if (word == words.end()) return saved;
        auto view = h.call("replace_word", {{"wordId", word->id}, {"text", new_text}, {"face", nullptr}, {"style", nullptr}});
        if (!view) ADD_FAILURE() << new_text << ": " << view.error();
        EXPECT_TRUE(h.call("save_as", {{"path", saved.string()}}));
        EXPECT_EQ(reader_complaints(saved, page->file), "");
        return saved;
    };
    const auto boxes = [](const fs::path& file, const std::vector<std::string>& texts) {
        std::vector<std::array<double, 4>> out;
        for (const SweepWord& word : pdftotext_boxes(file))
            if (std::find(texts.begin(), texts.end(), word.text) != texts.end())
                out.push_back({word.x0, word.y0, word.x1, word.y1});
        return out;
    };
    const char* const squeezed = "(Предприятие)";
    for (const std::string new_text : {"(Фирма)", "(Предприятиям)"}) {
        SCOPED_TRACE(new_text);
        const fs::path direct = corrected(page->file, "(Общество)", new_text);
        fs::path again = corrected(page->file, "(Общество)", squeezed);
        for (int round = 0; round < 2; ++round) {
            again = corrected(again, squeezed, new_text);
            again = corrected(again, new_text, squeezed);
        }
        again = corrected(again, squeezed, new_text);
        const auto want = boxes(direct, {new_text, "за"});
        const auto got = boxes(again, {new_text, "за"});
        ASSERT_EQ(want.size(), 2U);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 0.01) << i << " " << k;
    }
}

}  // namespace
