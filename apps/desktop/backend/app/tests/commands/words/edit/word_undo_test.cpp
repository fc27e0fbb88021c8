// Undo of word corrections and deletions through the commands, on the LibreOffice Writer file:
// replays compared byte for byte with the files the remaining edits make directly, groups of
// deleted words, and the order of word steps beside page operations.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "commands/words/edit/word_edit_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

class WordUndo : public ::testing::Test {
protected:
    Harness h{{"velkora"}, {}, engines_with_fonts()};
    TempDir dir;
    int saves = 0;

    void open() {
        auto opened = h.call("open_document", {{"path", kWriterFile.string()}});
        ASSERT_TRUE(opened) << opened.error();
    }
    Json ok(std::string_view name, Json args = Json::object()) {
        auto answer = h.call(name, std::move(args));
        EXPECT_TRUE(answer) << name << ": " << answer.error();
        return answer ? *answer : Json();
    }
    Json replace(std::uint64_t id, std::string_view text) {
        return ok("replace_word", {{"wordId", id}, {"text", text}, {"face", nullptr}, {"style", nullptr}});
    }
    Json undo() { return ok("undo"); }
    // Saves under a new name a file every outside reader reads as cleanly as the Writer file.
    fs::path save() {
        const fs::path path = dir / fmt::format("saved-{}.pdf", saves++);
        ok("save_as", {{"path", path.string()}});
        EXPECT_EQ(reader_complaints(path, kWriterFile), "");
        return path;
    }
    // The Writer file opened afresh, edited by `steps` and saved: its bytes.
    std::string bytes_after(const std::function<void()>& steps) {
        open();
        steps();
        return read_text(save());
    }
};

TEST_F(WordUndo, UndoneEditsLeaveTheFileTheRestMakes) {
    const std::string unedited = bytes_after([] {});
    const std::string only_a = bytes_after([&] { replace(kEtikh, "Этих"); });
    EXPECT_TRUE(bytes_after([&] {
                    replace(kEtikh, "Этих");
                    replace(kMyagkikh, "тёплых");
                    EXPECT_EQ(undo()["edits"], 1);
                }) == only_a);
    EXPECT_TRUE(bytes_after([&] {
                    replace(kEtikh, "Этих");
                    const Json view = undo();
                    EXPECT_EQ(view["edits"], 0);
                    EXPECT_EQ(view["canUndo"], false);
                    EXPECT_EQ(view["note"], nullptr);  // "подставлен шрифт …" went with the edit
                }) == unedited);
}

TEST_F(WordUndo, WordsDeletedTogetherComeBackTogether) {
    open();
    ok("delete_words", {{"wordIds", {kEshchyo, kEtikh, kMyagkikh}}});
    replace(1, "уж");               // "же", the word before the three
    EXPECT_EQ(undo()["edits"], 3);  // the correction after the batch goes alone
    EXPECT_EQ(undo()["edits"], 0);  // the three deletions in one step
    const fs::path saved = save();
    expect_other_words_kept(layout_words(kWriterFile), layout_words(saved), {});
}

TEST_F(WordUndo, TheNewerOfAPageStepAndAWordStepGoesFirst) {
    open();
    const double width = ok("refresh")["widthPt"].get<double>();
    auto turned = [&](const Json& view) { return view["widthPt"].get<double>() != width; };

    // Word, then page: the rotation goes first.
    replace(kEtikh, "эти");
    ok("rotate_page", {{"page", 0}, {"delta", 90}});
    Json view = undo();
    EXPECT_FALSE(turned(view));
    EXPECT_EQ(view["edits"], 1);
    view = undo();
    EXPECT_EQ(view["edits"], 0);
    EXPECT_EQ(view["canUndo"], false);

    // Page, then word: the word goes first.
    ok("rotate_page", {{"page", 0}, {"delta", 90}});
    replace(kEtikh, "эти");
    view = undo();
    EXPECT_TRUE(turned(view));
    EXPECT_EQ(view["edits"], 0);
    EXPECT_FALSE(turned(undo()));

    // A word edited before the rotation and edited again after it: once the re-edit is undone,
    // the rotation is the newest step.
    replace(kEtikh, "эти");
    ok("rotate_page", {{"page", 0}, {"delta", 90}});
    replace(kEtikh, "те");
    EXPECT_TRUE(turned(undo()));
    EXPECT_FALSE(turned(undo()));
}

}  // namespace
