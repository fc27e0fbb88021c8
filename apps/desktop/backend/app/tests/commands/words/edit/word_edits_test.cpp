// Correcting and deleting words of a digital page through the commands, on a LibreOffice Writer
// file whose fonts are subsets: the written files are checked with pdftotext -bbox-layout,
// pdffonts, qpdf and the outside readers, and replays are compared byte for byte with the files
// edits made directly.

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-documents/words/edit/text_edits.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"
#include "commands/words/edit/word_edit_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

// A null face leaves the choice of font to the command, which may then substitute one from its
// set. The word "same" as face forbids that, and a face key such as "ptserif-regular" asks for
// that face. Both face and style are sent as explicit nulls when not given.
Json replace_args(std::uint64_t id, std::string_view text, const Json& face = nullptr) {
    return Json{{"wordId", id}, {"text", text}, {"face", face}, {"style", nullptr}};
}

// The rows of the issue: each correction opens the Writer file afresh and saves it under its
// own name, all in one run of velkora-cmd.
TEST(VelkoraCmdWordEdits, CorrectionsKeepEveryOtherWordAndAddOnlyTheFaceNeeded) {
    struct Row {
        std::uint64_t id;
        std::string old_text, new_text;
        Json face;
        Json note;
        std::string added_font;  // "" when the subset shows the new word
    };
    // The first new word can be shown with the letters the page's subset already has, so no note
    // and no new font are expected. The second needs a capital "Э" the subset lacks, which brings
    // in Liberation Serif. The third names its face, so PT Serif is added on request.
    const Row rows[] = {
        {kMyagkikh, "мягких", "тёплых", nullptr, nullptr, ""},
        {kEtikh, "этих", "Этих", nullptr, "подставлен шрифт Liberation Serif", "LiberationSerif"},
        {kEshchyo, "ещё", "уже", "ptserif-regular", "подставлен шрифт PT Serif", "PTSerif-Regular"},
    };
    TempDir dir;
    std::vector<Json> lines;
    // Each row adds three commands, so the answers of row i start at 3 * i and its correction is
    // answered at 3 * i + 1: for the last row, i = 2, that is answer 7 of 0 to 8.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        lines.push_back(open_command(kWriterFile));
        lines.push_back(command("replace_word", replace_args(rows[i].id, rows[i].new_text, rows[i].face)));
        lines.push_back(save_as_command(dir / fmt::format("{}.pdf", i)));
    }
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), 3 * std::size(rows));

    const std::vector<LayoutWord> before = layout_words(kWriterFile);
    const std::string fonts_before = run_tool("pdffonts " + quoted(kWriterFile)).out;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.new_text);
        const Json& replaced = answers[3 * i + 1];
        ASSERT_TRUE(replaced.contains("ok")) << dump_json(replaced);
        // Both sides are JSON values, so the first row passes only if the answer holds a null
        // note, not an empty string.
        EXPECT_EQ(replaced["ok"]["note"], row.note);
        EXPECT_EQ(replaced["ok"]["edits"], 1);
        // The count starts again with every opening: if an earlier row's edit carried over, the
        // second row would answer 2.
        EXPECT_EQ(replaced["ok"]["revision"], 1);
        const fs::path saved = dir / fmt::format("{}.pdf", i);

        const std::vector<LayoutWord> after = layout_words(saved);
        expect_other_words_kept(before, after, {row.old_text}, 1);
        const auto old_word = layout_word(before, row.old_text);
        const auto new_word = layout_word(after, row.new_text);
        ASSERT_TRUE(old_word && new_word);
        // A correction starts where the old word started; its right edge is left unchecked, as the
        // new word may have another width.
        EXPECT_NEAR(new_word->x0, old_word->x0, 0.01);

        const ToolRun check = run_tool("qpdf --check " + quoted(saved));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_EQ(reader_complaints(saved, kWriterFile), "");
        const std::vector<std::string> fonts = lines_of(run_tool("pdffonts " + quoted(saved)).out);
        const std::vector<std::string> old_fonts = lines_of(fonts_before);
        ASSERT_EQ(fonts.size(), old_fonts.size() + (row.added_font.empty() ? 0 : 1)) << fonts.size();
        for (std::size_t f = 2; f < old_fonts.size(); ++f)  // object numbers change in a rewrite
            EXPECT_EQ(fonts[f].substr(0, 70), old_fonts[f].substr(0, 70));
        if (!row.added_font.empty()) {
            // The three yes/no columns of pdffonts mean embedded, subset and has a Unicode map.
            // The added face is thus expected embedded whole, and its text can be copied and
            // searched.
            const std::regex added(row.added_font + R"( +CID TrueType +Identity-H +yes +no +yes )");
            EXPECT_TRUE(std::regex_search(fonts.back(), added)) << fonts.back();
        }
    }
}

// A state with the font set, the Writer file open in it.
class WordEdits : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // application state, and the document opened in SetUp is the first one of that state.
    Harness h{{"velkora"}, {}, engines_with_fonts()};
    TempDir dir;
    int saves = 0;

    void SetUp() override { open(); }

    // A failed ASSERT here leaves this helper but not the test that called it, which goes on with
    // whatever document was active before. Opening the Writer file again gives a fresh copy
    // without the earlier edits, and the tests use this to start over.
    void open(const fs::path& path = kWriterFile) {
        auto opened = h.call("open_document", {{"path", path.string()}});
        ASSERT_TRUE(opened) << opened.error();
    }
    CommandResult replace(std::uint64_t id, std::string_view text, const Json& face = nullptr) {
        return h.call("replace_word", replace_args(id, text, face));
    }
    CommandResult erase(std::vector<std::uint64_t> ids) { return h.call("delete_words", {{"wordIds", ids}}); }
    // Runs f on the active document and hands back its result by value. The object returned by
    // lock_active_document is a temporary that lives until f has finished, so pointers into the
    // document must not be carried out of f. The double dereference is unchecked: some document
    // has to be open.
    template <class F>
    auto with_active(F&& f) {
        return f(**lock_active_document(h.state().documents));
    }
    // Saves the active document under a new name and answers the file, which every outside
    // reader reads as cleanly as the Writer file.
    fs::path save() {
        const fs::path path = dir / fmt::format("saved-{}.pdf", saves++);
        auto saved = h.call("save_as", {{"path", path.string()}});
        // ASSERT cannot be used in a function that returns a value, so a failed save is recorded
        // here and the path is returned all the same.
        EXPECT_TRUE(saved) << saved.error();
        EXPECT_EQ(reader_complaints(path, kWriterFile), "");
        return path;
    }
    // The bytes of the Writer file opened afresh, edited by `steps` (their answers unchecked) and
    // saved.
    std::string bytes_after(const std::function<void()>& steps) {
        open();
        steps();
        return read_text(save());
    }
};

TEST_F(WordEdits, FailuresChangeNothing) {
    // The reference is a saved copy, not the source file itself, because a save rewrites the file
    // and changes its bytes even without edits.
    const std::string unedited = bytes_after([] {});
    struct Case {
        std::string text;
        Json face;
        std::string error;
    };
    // Four ways to be refused: the page's font is demanded but lacks a letter, the face key is
    // unknown, the text holds two words, and the text is nothing but blanks. The last is reported
    // as an empty word, not as a space within a word.
    const Case cases[] = {
        {"Этих", "same", "в шрифте «BAAAAA+LiberationSerif» нет буквы «Э», правка без подстановки шрифта невозможна"},
        {"эти", "нет-такого", "начертания «нет-такого» нет в наборе"},
        {"два слова", nullptr, "правка не выполнена: в слове не может быть пробела: правится одно слово"},
        {"  ", nullptr, "правка не выполнена: новое слово пустое"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stays empty if the command wrongly succeeds, and the comparison with the expected
        // message then fails.
        std::optional<std::string> error;
        const std::string bytes = bytes_after([&] {
            auto replaced = replace(kEtikh, c.text, c.face);
            if (!replaced) error = replaced.error().text();
            EXPECT_EQ(with_active([](OpenDocument& d) { return d.edits.word_edits().size(); }), 0U);
        });
        EXPECT_EQ(error, c.error);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole PDF files into the
        // test output.
        EXPECT_TRUE(bytes == unedited);
    }
}

TEST_F(WordEdits, AFailedReEditLeavesTheEarlierEditInItsPlace) {
    ASSERT_TRUE(replace(kEtikh, "эти"));
    ASSERT_TRUE(replace(kMyagkikh, "тёплых"));
    // Text and sequence number are taken together: an edit that was removed and pushed again under
    // a new number would show up even if the texts and their order were the same.
    const auto sequences = [&] {
        return with_active([](OpenDocument& d) {
            std::vector<std::pair<std::string, std::uint64_t>> out;
            for (const WordEdit* edit : d.edits.word_edits()) out.emplace_back(edit->text, edit->sequence);
            return out;
        });
    };
    const auto before = sequences();
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });

    auto refused = replace(kEtikh, "те", "нет-такого");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "начертания «нет-такого» нет в наборе");
    EXPECT_EQ(sequences(), before);
    // The edit list is as before, yet the revision has grown. An equal revision is therefore no
    // condition for "nothing was lost" once a word already has an edit.
    EXPECT_GT(with_active([](OpenDocument& d) { return d.revision; }), revision);
    const std::string text = run_tool("pdftotext " + quoted(save()) + " -").out;
    EXPECT_NE(text.find("эти тёплых"), std::string::npos) << text;
}

TEST_F(WordEdits, ReplayEqualsTheEditsMadeDirectly) {
    const std::string direct_y = bytes_after([&] { ASSERT_TRUE(replace(kEtikh, "те")); });
    // A second correction of a word takes the place of the first instead of being applied on top
    // of it, so the file must equal the one made by the last text alone, and the count of edits
    // stays 1.
    const std::string twice = bytes_after([&] {
        ASSERT_TRUE(replace(kEtikh, "эти"));
        auto view = replace(kEtikh, "те");
        ASSERT_TRUE(view);
        EXPECT_EQ((*view)["edits"], 1);
    });
    EXPECT_TRUE(twice == direct_y);

    // The expected order is the other word first: a successful second correction moves its word to
    // the end of the list. Here "эти", "тёплых", "Этих" leaves "тёплых", "Этих", so the replay
    // matches these two edits made in this order and not in the reverse one.
    const std::string b_then_a = bytes_after([&] {
        ASSERT_TRUE(replace(kMyagkikh, "тёплых"));
        ASSERT_TRUE(replace(kEtikh, "Этих"));
    });
    const std::string a_b_a = bytes_after([&] {
        ASSERT_TRUE(replace(kEtikh, "эти"));
        ASSERT_TRUE(replace(kMyagkikh, "тёплых"));
        ASSERT_TRUE(replace(kEtikh, "Этих"));
        with_active([](OpenDocument& d) {
            ASSERT_EQ(d.edits.word_edits().size(), 2U);
            EXPECT_EQ(d.edits.word_edits()[0]->text, "тёплых");
            EXPECT_EQ(d.edits.word_edits()[1]->text, "Этих");
        });
    });
    EXPECT_TRUE(a_b_a == b_then_a);
}

TEST_F(WordEdits, StyleChangesNothingOnADigitalPage) {
    const std::string plain = bytes_after([&] { ASSERT_TRUE(replace(kEtikh, "эти")); });
    // Size, colour and underline are all set to values that would show at once if any were
    // applied; equal bytes prove that the command takes the style without an error and leaves it
    // unused for words of the page's own content.
    const std::string styled = bytes_after([&] {
        auto view = h.call("replace_word", {{"wordId", kEtikh},
                                            {"text", "эти"},
                                            {"face", nullptr},
                                            {"style", {{"size", 30}, {"color", "#ff0000"}, {"underline", true}}}});
        ASSERT_TRUE(view) << view.error();
    });
    EXPECT_TRUE(styled == plain);
}

TEST_F(WordEdits, PageArgumentBecomesTheCurrentPage) {
    // The argument counts pages from 0 and the message from 1: page 1 of this one-page file is
    // refused as "Страницы 2 нет". Word 0 exists on the first page, so the refusal comes from the
    // page number.
    auto past_end = h.call("replace_word", {{"wordId", 0}, {"text", "x"}, {"face", nullptr}, {"page", 1}});
    ASSERT_FALSE(past_end);
    EXPECT_EQ(past_end.error(), "Страницы 2 нет");
    auto deleted = h.call("delete_words", {{"wordIds", {0}}, {"page", 3}});
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), "Страницы 4 нет");
    auto view = h.call("replace_word", {{"wordId", kEtikh}, {"text", "эти"}, {"face", nullptr}, {"page", 0}});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["page"], 0);
}

// A wider word in the page's own font never prints over the next word: it is condensed to end
// before it (down to 60 %), and where even that is too wide the rest of its line moves right.
TEST_F(WordEdits, AWiderWordEndsBeforeTheNextWord) {
    const std::vector<LayoutWord> before = layout_words(kWriterFile);
    const auto next_before = layout_word(before, "французских");
    ASSERT_TRUE(next_before);
    struct Case {
        std::string text;
        bool line_moves;
    };
    // The first word still fits before its neighbour once condensed, so the line stays. The second
    // is twice as long, does not fit even at the narrowest setting, and pushes the rest of the
    // line.
    const Case cases[] = {{"мягчайших", false}, {"мягчайшихмягчайших", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        open();
        auto view = replace(kMyagkikh, c.text);
        ASSERT_TRUE(view) << view.error();
        const fs::path saved = save();
        const std::vector<LayoutWord> after = layout_words(saved);
        const auto word = layout_word(after, c.text);
        const auto next = layout_word(after, "французских");
        // If the two words touched, pdftotext would report them as one, and neither would be found
        // by its own text.
        ASSERT_TRUE(word && next) << "the new word ran into the next";
        EXPECT_LT(word->x1, next->x0 - 2.0);
        // A shift of more than 1 pt counts as a move, so the same line checks both cases: the
        // neighbour must move in the second and must stay in the first.
        EXPECT_EQ(next->x0 > next_before->x0 + 1.0, c.line_moves);
        // Places of the other words can be compared only while the line stands still.
        if (!c.line_moves) expect_other_words_kept(before, after, {"мягких"}, 1);
        EXPECT_EQ(run_tool("qpdf --check " + quoted(saved)).exit_code, 0);
    }
}

TEST_F(WordEdits, DeletedWordsLeaveTheRestOfTheLineInPlace) {
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });
    // One id is given twice on purpose. It is deleted once, so three ids give two edits and the
    // note counts 2, and the whole batch raises the revision by one.
    auto view = erase({kFrantsuzskikh, kEshchyo, kFrantsuzskikh});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], "удалено слов: 2");
    EXPECT_EQ((*view)["edits"], 2);
    EXPECT_EQ((*view)["revision"], revision + 1);
    with_active([](OpenDocument& d) {
        ASSERT_EQ(d.edits.word_edits().size(), 2U);
        EXPECT_EQ(d.edits.word_edits()[0]->word, kFrantsuzskikh);  // the highest id first
        EXPECT_TRUE(d.edits.word_edits()[0]->deletion && d.edits.word_edits()[1]->deletion);
        // One step, which one undo takes back.
        ASSERT_EQ(d.edits.steps().size(), 1U);
        EXPECT_EQ(d.edits.steps()[0].edits.size(), 2U);
    });
    const fs::path saved = save();
    expect_other_words_kept(layout_words(kWriterFile), layout_words(saved), {"ещё", "французских"});
    EXPECT_EQ(run_tool("qpdf --check " + quoted(saved)).exit_code, 0);

    // One word: its own note, no group.
    open();
    // A single deletion answers with a note of its own instead of a count, and still makes a step
    // of its own for undo. The log counts the page from 1.
    view = erase({kEtikh});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], "слово удалено");
    EXPECT_EQ(with_active([](OpenDocument& d) { return d.edits.steps().back().edits.size(); }), 1U);
    EXPECT_EQ(h.log_lines().back(), "00:00:00 удаление: стр. 1 слов 1");
}

TEST_F(WordEdits, DeletingNoWordsStillRaisesTheRevision) {
    // An empty list is accepted: the count in the note is 0 and no edit is recorded, but the
    // revision goes from 0 to 1 as after any other batch.
    auto view = erase({});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ((*view)["note"], "удалено слов: 0");
    EXPECT_EQ((*view)["revision"], 1);
    EXPECT_EQ((*view)["edits"], 0);
}

TEST_F(WordEdits, AFailedDeletionKeepsTheWordsDeletedBeforeIt) {
    // The highest id goes first: the id past the page's 30 words names a recognised word, and
    // the document has none.
    auto refused = erase({30, kEtikh});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "распознанного слова нет");
    // Id 30 was tried first and stopped the batch, so the valid word was never reached and nothing
    // is recorded.
    EXPECT_EQ(with_active([](OpenDocument& d) { return d.edits.word_edits().size(); }), 0U);

    // "Split" is shown by two operators, so it cannot be rewritten; "whole" is deleted first.
    const std::string content = "BT /F1 20 Tf 72 700 Td (Sp) Tj (lit) Tj ( whole) Tj ET";
    std::string widths;
    // One width for each code from 32 to 126, 95 in all, as the FirstChar and LastChar of the font
    // below demand.
    for (int code = 32; code <= 126; ++code) widths += "500 ";
    write_text(dir / "split.pdf",
               build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                          fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
                          "/Widths [" +
                              widths + "] >>"}));
    open(dir / "split.pdf");
    const std::uint64_t revision = with_active([](OpenDocument& d) { return d.revision; });
    // Word 1 is deleted first, then word 0 fails. The batch is not rolled back: the deletion of
    // "whole" stays recorded and is saved, while "Split" remains on the page.
    auto split = erase({0, 1});
    ASSERT_FALSE(split);
    EXPECT_EQ(split.error(), "слово разбито между операторами показа текста");
    with_active([&](OpenDocument& d) {
        ASSERT_EQ(d.edits.word_edits().size(), 1U);
        EXPECT_EQ(d.edits.word_edits()[0]->word, 1U);
        EXPECT_GT(d.revision, revision);  // rebuilt from the stack
        EXPECT_FALSE(d.note);
    });
    const std::string text = run_tool("pdftotext " + quoted(save()) + " -").out;
    EXPECT_NE(text.find("Split"), std::string::npos) << text;
    EXPECT_EQ(text.find("whole"), std::string::npos) << text;
}

TEST_F(WordEdits, WordsOfAScanGoToTheScanCorrections) {
    // The file has no recognised words.
    const std::string no_word = "распознанного слова нет";
    // An id past the content words names a recognised word.
    auto recognised = replace(30, "слово");
    ASSERT_FALSE(recognised);
    EXPECT_EQ(recognised.error(), no_word);

    // A word that an earlier scan edit printed over a recognised word: it shows the edit's text
    // within the box the edit printed in.
    const pdf::PdfWord word = with_active([](OpenDocument& d) { return pdf::page_words(*d.pdf, 0).value()[kEtikh]; });
    WordEdit printed;
    printed.text = word.text;
    printed.scan.emplace();
    // The recognised box is moved 30 pt right and 30 pt down, away from the word. The link between
    // the page word and this edit can then come only from the equal text and the printed box,
    // which is 1 pt larger on each side.
    printed.scan->old_word = {"эти", word.bbox.x0 + 30, word.bbox.y0 - 30, word.bbox.x1 + 30, word.bbox.y1 - 30, 0, {}};
    printed.scan->printed_box = pdf::PdfRect{word.bbox.x0 - 1, word.bbox.y0 - 1, word.bbox.x1 + 1, word.bbox.y1 + 1};
    with_active([&](OpenDocument& d) { push_word_edit(d, printed); });
    // The same call succeeds in other tests. Here the pushed edit makes the word count as a print
    // over the scan, so it is looked up among the recognised words and refused, and the pushed
    // edit is left as it was.
    auto over_scan = replace(kEtikh, "те");
    ASSERT_FALSE(over_scan);
    EXPECT_EQ(over_scan.error(), no_word);
    EXPECT_EQ(with_active([](OpenDocument& d) { return d.edits.word_edits().size(); }), 1U);
}

TEST_F(WordEdits, NoDocumentNoCommand) {
    // The document opened in SetUp has id 1. With it closed, both commands must give the same
    // error, whatever word they name.
    ASSERT_TRUE(h.call("close_document", {{"id", 1}}));
    for (auto [name, args] :
         {std::pair<const char*, Json>{"replace_word", replace_args(0, "x")}, {"delete_words", {{"wordIds", {0}}}}}) {
        auto answer = h.call(name, args);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error(), "Файл не открыт") << name;
    }
}

}  // namespace
