// The Markdown report against its goldens, and the texts every report form shares.

#include "velkora-compare/report.hpp"

#include <fstream>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "velkora-compare/text.hpp"

using namespace velkora::compare;

namespace {

// Opened in binary mode so that line ends are compared byte for byte with the rendered report. A
// file that cannot be opened gives an empty string, so the comparison that follows fails against a
// report that has text.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(VELKORA_SOURCE_ROOT_DIR) + "/components/velkora-compare/tests/golden/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ChangeSpan span(std::string text, std::optional<std::uint64_t> page, std::uint64_t line) {
    ChangeSpan s;
    s.text = std::move(text);
    s.first = s.last = {page, 700.0, line};
    return s;
}

// Changes of every label, on a paged B side and off pages, with and without contexts.
CompareResult changed_result() {
    CompareResult result;
    // kind, spans, minor, doubt, pair, before, after.
    auto add = [&](ChangeKind kind, std::optional<ChangeSpan> a, std::optional<ChangeSpan> b,
                   std::optional<MinorKind> minor, bool doubt, std::optional<std::size_t> pair, std::string before,
                   std::string after) {
        CompareChange change;
        // The id is taken before the push, so it equals the index of the change in the list. The
        // pair numbers given below rely on this, and inserting or reordering calls means
        // renumbering them.
        change.id = result.changes.size();
        change.kind = kind;
        change.a = std::move(a);
        change.b = std::move(b);
        change.minor = minor;
        change.ocr_doubt = doubt;
        change.pair = pair;
        change.before = std::move(before);
        change.after = std::move(after);
        result.changes.push_back(std::move(change));
    };
    const auto none = std::nullopt;
    add(ChangeKind::Insert, none, span("Новый *абзац*", 0, 3), none, false, none, "", "Далее идёт текст");
    add(ChangeKind::Delete, span("старая строка", none, 9), none, none, false, none, "перед ней", "после неё");
    // The two words look the same, but the first begins with a Latin letter, so they differ as
    // strings. The doubt flag gives this replacement a label of its own.
    add(ChangeKind::Replace, span("cтроке", 1, 12), span("строке", 1, 12), none, true, none, "в", "сказано");
    add(ChangeKind::Replace, span("слово,", 2, 20), span("слово;", 2, 20), MinorKind::Punct, false, none, "это", "");
    add(ChangeKind::Replace, span("Слово", none, 0), span("слово", none, 0), MinorKind::Case, false, none, "", "");
    // The two halves of one move point at each other: this change has id 5 and names 6, the next
    // has id 6 and names 5. The half that leaves has only side A, the half that arrives only side
    // B.
    add(ChangeKind::Move, span("раз два", 0, 1), none, none, false, 6, "начало", "");
    add(ChangeKind::Move, none, span("раз два", 3, 40), none, false, 5, "", "конец");
    add(ChangeKind::Replace, span("десяти", 1, 5), span("пятнадцати", 1, 5), none, false, none, "в течение",
        "банковских дней");
    // The summary is written by hand, not counted from the list, so it must be kept in step when
    // changes are added. Eight changes give counts that add up to seven because both halves of a
    // move count as one. The doubtful and the minor replacements are left out of the replaced
    // count, which leaves only the last one there.
    CompareStats& s = result.summary;
    s.tokens_a = 200;
    s.tokens_b = 210;
    s.matched = 179;
    s.similarity = 0.875;
    s.inserted = 1;
    s.deleted = 1;
    s.replaced = 1;
    s.moved = 1;
    s.minor = 2;
    s.doubtful = 1;
    s.identical = false;
    return result;
}

}  // namespace

TEST(CompareReport, MarkdownGoldens) {
    CompareResult identical;
    // Only the token counts are set. The list of changes stays empty and the other summary fields
    // keep their defaults.
    identical.summary.tokens_a = identical.summary.tokens_b = identical.summary.matched = 120;
    EXPECT_EQ(render_compare_markdown(identical, "v1.pdf", "v1.pdf"), golden("report-identical.md"));
    // The brackets in the second name and the asterisks in the first change have a meaning in
    // Markdown, so the golden also pins how such characters are written out.
    EXPECT_EQ(render_compare_markdown(changed_result(), "v1.docx", "v2 [черновик].docx"), golden("report-changed.md"));
}

TEST(CompareReport, SimilarityPercentRoundsHalvesToEven) {
    // The values 0.875, 0.125 and 0.625 are exact in binary, so times 100 they are true halves:
    // 87.5 goes up to 88, but 12.5 and 62.5 go down to 12 and 62. The value 0.996 shows that 100
    // percent does not mean identical texts.
    const std::vector<std::pair<double, std::int64_t>> cases = {{0.875, 88}, {0.125, 12}, {1.0, 100},  {0.0, 0},
                                                                {0.625, 62}, {0.994, 99}, {0.996, 100}};
    for (const auto& [similarity, percent] : cases) EXPECT_EQ(similarity_percent(similarity), percent) << similarity;
}

TEST(CompareReport, LabelsAndPlaces) {
    const CompareResult result = changed_result();
    std::vector<std::string> labels, places;
    for (const CompareChange& change : result.changes) {
        labels.push_back(change_label(change));
        places.push_back(change_place_text(change));
    }
    // The third to fifth changes are all replacements, yet doubt or a minor kind decides their
    // label. Only the last, with neither, is named by its kind.
    EXPECT_EQ(labels, (std::vector<std::string>{"вставка", "удаление", "возможно ошибка распознавания", "пунктуация",
                                                "регистр", "перемещение", "перемещение", "замена"}));
    EXPECT_EQ(places, (std::vector<std::string>{"стр. 1", "строка 10", "стр. 2", "стр. 3", "строка 1", "стр. 1",
                                                "стр. 4", "стр. 2"}));
    // With no span on either side there is no place to name, and the text is empty.
    EXPECT_EQ(change_place_text(CompareChange{}), "");
}

namespace velkora::compare {
namespace {

// A document of one line of words, on page 0 of a PDF or as a line of a text.
CompareDocument one_line(const std::string& text, bool paged) {
    CompareDocument document;
    CompareLine line;
    for (const std::string_view word : split_at_white_space(text)) {
        CompareToken token;
        token.text = std::string(word);
        token.key = token_key(word, false, false);
        token.place = {paged ? std::optional<std::uint64_t>(0) : std::nullopt, 700.0, 25};
        line.tokens.push_back(std::move(token));
    }
    document.blocks.push_back({CompareBlockKind::Paragraph, std::nullopt, {std::move(line)}});
    return document;
}

TEST(CompareReport, EveryChangeNamesItsPlaceOnSideB) {
    // A deletion names the place on side B where the words went, as every other change does.
    for (const auto& [a_paged, b_paged, place] :
         {std::tuple{false, true, "стр. 1"}, std::tuple{true, false, "строка 26"}, std::tuple{true, true, "стр. 1"}}) {
        // The texts differ in two spots: "офисной" is inserted after the first word and "в полном"
        // is deleted near the end. When only one side is paged, a deletion placed by side A would
        // print the wrong form, for example "стр. 1" where "строка 26" is expected.
        const CompareResult result = diff_documents(one_line("поставка мебели в срок и в полном объёме", a_paged),
                                                    one_line("поставка офисной мебели в срок и объёме", b_paged), {});
        std::vector<std::string> places;
        for (const CompareChange& change : result.changes)
            places.push_back(change_label(change) + " " + change_place_text(change));
        EXPECT_EQ(places, (std::vector<std::string>{std::string("вставка ") + place, std::string("удаление ") + place}))
            << a_paged << b_paged;
    }
}

}  // namespace
}  // namespace velkora::compare
