// The token diff of comparable documents: kinds, minor changes, recognition doubt, moves,
// merging, contexts, anchors, the summary and the JSON form.

#include <random>

#include <gtest/gtest.h>

#include "velkora-compare/diff.hpp"
#include "velkora-compare/text.hpp"

using namespace velkora::compare;

namespace {

// A text-source document: one block per line, tokens cut at spaces; the keys are those of
// token_key under the options.
CompareDocument text_document(const std::vector<std::string>& lines, bool ignore_case = false,
                              bool ignore_punct = false) {
    CompareDocument document;
    document.kind = CompareSourceKind::Text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        CompareLine line;
        for (const std::string_view word : split_at_white_space(lines[n])) {
            CompareToken token;
            token.text = std::string(word);
            token.key = token_key(word, ignore_case, ignore_punct);
            token.place = {std::nullopt, static_cast<double>(n), n};
            line.tokens.push_back(std::move(token));
        }
        document.blocks.push_back({CompareBlockKind::Paragraph, std::nullopt, {std::move(line)}});
    }
    return document;
}

CompareDocument words(const std::string& text) { return text_document({text}); }

// The same as page words: every token with one word reference, as the page layout makes them;
// `joined` tokens carry two, as after a hyphen at a line end was taken out.
CompareDocument page_words(const std::string& text, const std::vector<std::string>& joined = {}) {
    CompareDocument document = words(text);
    for (CompareToken& token : document.blocks[0].lines[0].tokens) {
        token.refs = {{0, 0, {0, 0, 1, 1}}};
        if (std::find(joined.begin(), joined.end(), token.text) != joined.end())
            token.refs.push_back({0, 1, {0, 0, 1, 1}});
    }
    return document;
}

// One table row of page words as the page layout gathers it: each word with the line of its cell
// on which it stands (0 the row's first line, 1 the next, ...), 12 points apart.
CompareDocument table_row(const std::vector<std::pair<std::string, int>>& cells) {
    CompareLine line;
    for (const auto& [text, cell_line] : cells) {
        CompareToken token;
        token.text = text;
        token.key = token_key(text, false, false);
        const double top = 700.0 - 12.0 * cell_line;
        token.refs = {{0, line.tokens.size(), {0, top - 10, 10, top}}};
        token.place = {0, 700.0, 0};
        line.tokens.push_back(std::move(token));
    }
    CompareDocument document;
    document.kind = CompareSourceKind::PdfNative;
    document.blocks.push_back({CompareBlockKind::TableRow, 0, {std::move(line)}});
    return document;
}

// Every token of the document marked as recognised with this confidence.
CompareDocument recognised(CompareDocument document, float confidence) {
    for (CompareBlock& block : document.blocks)
        for (CompareLine& line : block.lines)
            for (CompareToken& token : line.tokens) {
                token.ocr = true;
                token.confidence = confidence;
            }
    return document;
}

CompareResult diff(const CompareDocument& a, const CompareDocument& b, bool ignore_case = false,
                   bool ignore_punct = false) {
    DiffOptions options;
    options.ignore_case = ignore_case;
    options.ignore_punct = ignore_punct;
    return diff_documents(a, b, options);
}

// "kind[:minor][?]" for each change, "?" marking recognition doubt.
std::vector<std::string> kinds(const CompareResult& result) {
    std::vector<std::string> out;
    for (const CompareChange& change : result.changes) {
        std::string text = change_json(change)["kind"].get<std::string>();
        if (change.minor) text += change.minor == MinorKind::Punct ? ":punct" : ":case";
        if (change.ocr_doubt) text += "?";
        out.push_back(text);
    }
    return out;
}

using Kinds = std::vector<std::string>;

}  // namespace

TEST(DiffDocuments, EmptySides) {
    const CompareResult none = diff(CompareDocument{}, CompareDocument{});
    EXPECT_TRUE(none.changes.empty());
    EXPECT_TRUE(none.summary.identical);
    EXPECT_EQ(none.summary.similarity, 1.0);
    EXPECT_EQ(none.summary.tokens_a + none.summary.tokens_b, 0U);

    const CompareResult inserted = diff(CompareDocument{}, words("одно два три"));
    ASSERT_EQ(kinds(inserted), Kinds{"insert"});
    EXPECT_EQ(inserted.changes[0].b->text, "одно два три");
    EXPECT_EQ(inserted.summary.similarity, 0.0);
    EXPECT_EQ(inserted.summary.inserted, 1U);
    EXPECT_FALSE(inserted.summary.identical);
}

TEST(DiffDocuments, MinorChangesAndTheirCounts) {
    struct Case {
        const char* what;
        std::string a, b;
        bool ignore_case;
        Kinds expected;
    };
    const std::vector<Case> cases = {
        {"capital first letter", "это Слово здесь", "это слово здесь", false, {"replace:case"}},
        {"capital first letter, case ignored", "это Слово здесь", "это слово здесь", true, {}},
        {"comma against semicolon after a word", "это слово, здесь", "это слово; здесь", false, {"replace:punct"}},
        {"a lone comma against a lone semicolon", "это , здесь", "это ; здесь", false, {"replace"}},
        {"an inserted em dash", "это здесь", "это — здесь", false, {"insert:punct"}},
        {"a deleted full stop", "это . здесь", "это здесь", false, {"delete:punct"}},
        {"another word", "это слово здесь", "это дело здесь", false, {"replace"}},
    };
    for (const Case& c : cases) {
        const CompareResult result = diff(text_document({c.a}, c.ignore_case), text_document({c.b}, c.ignore_case),
                                          c.ignore_case);
        EXPECT_EQ(kinds(result), c.expected) << c.what;
        const bool minor = !c.expected.empty() && c.expected[0].find(':') != std::string::npos;
        EXPECT_EQ(result.summary.minor, minor ? 1U : 0U) << c.what;
    }
}

TEST(DiffDocuments, IgnoredPunctuationLeavesPunctuationTokensOut) {
    const CompareResult result = diff(text_document({"это , слово"}, false, true),
                                      text_document({"это слово."}, false, true), false, true);
    EXPECT_TRUE(result.summary.identical);
    EXPECT_EQ(result.summary.tokens_a, 2U);
}

TEST(DiffDocuments, RecognitionDoubt) {
    // The first letter of the recognised word is a Latin c.
    const CompareDocument scanned = recognised(words("в cтроке сказано"), 0.95f);
    const CompareResult one = diff(scanned, words("в строке сказано"));
    EXPECT_EQ(kinds(one), Kinds{"replace?"});
    EXPECT_EQ(one.summary.doubtful, 1U);
    EXPECT_EQ(one.summary.replaced, 0U);

    // Two tokens each, one look-alike difference in each, every confidence at least 0.8.
    const CompareDocument two = recognised(words("в cтроке cказано"), 0.8f);
    EXPECT_EQ(kinds(diff(two, words("в строке сказано"))), Kinds{"replace"});
    // The same with a low confidence.
    EXPECT_EQ(kinds(diff(recognised(words("в cтроке cказано"), 0.5f), words("в строке сказано"))), Kinds{"replace?"});
    // Not recognised: never doubtful.
    EXPECT_EQ(kinds(diff(words("в cтроке сказано"), words("в строке сказано"))), Kinds{"replace"});
    // Different lengths.
    EXPECT_EQ(kinds(diff(recognised(words("в cтроке сказано"), 0.5f), words("в строке ясно сказано"))),
              Kinds{"replace"});
}

TEST(DiffDocuments, WhatACyrillicRecogniserGetsWrongIsDoubtful) {
    // Hard and soft sign, г and т, the numero sign read as N, a change of case: the recogniser's
    // slips. A word really changed stays a change.
    const CompareDocument scanned = recognised(
        words("Договор N 58 и неотьемлемой и в услут и в вКлючает и в УСЛУТ и в трёх"), 0.95f);
    const CompareResult result = diff(words("Договор № 58 и неотъемлемой и в услуг и в включает и в УСЛУГ и в двух"),
                                      scanned);
    EXPECT_EQ(kinds(result), (Kinds{"replace?", "replace?", "replace?", "replace:case?", "replace?", "replace"}));
    EXPECT_EQ(result.summary.doubtful, 5U);
    EXPECT_EQ(result.summary.replaced, 1U);
    // A change of case of a recognised word is doubtful too; between text sources it stays a
    // case change.
    EXPECT_EQ(kinds(diff(words("в течение"), recognised(words("В течение"), 0.95f))), Kinds{"replace:case?"});
    EXPECT_EQ(kinds(diff(words("включает"), words("вКлючает"))), Kinds{"replace:case"});
}

TEST(DiffDocuments, LookAlikeCharacters) {
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"ЗО", "30", false},  // two differing positions in two characters
        {"о", "0", true},     // Cyrillic о, digit zero
        {"cтрока", "строка", true},
        {"строка", "строки", false},  // а and и share no group
        {"строка", "строк", false},   // lengths differ
        {"", "", false},
        {"строка", "строка", false},  // nothing differs
        {"Слово", "слово", true},     // case only
        {"l1l1l1", "111111", false},  // three of six differ: at most two may
        {"l1l1l1l1l", "111111111", false},
        {"ll1111111", "111111111", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_ocr_lookalike(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(DiffDocuments, ChangesOneEqualTokenApartBecomeOne) {
    EXPECT_EQ(kinds(diff(words("а б в г д"), words("а Х в Ц д"))), Kinds{"replace"});
    const CompareResult two = diff(words("а б в г д е"), words("а Х в г Ц е"));
    EXPECT_EQ(kinds(two), (Kinds{"replace", "replace"}));
    EXPECT_EQ(two.changes[1].id, 1U);

    const auto merged = merge_close_changes({{true, 0, 1, 0, 1},
                                             {false, 1, 2, 1, 2},
                                             {true, 2, 3, 2, 3},
                                             {false, 3, 4, 3, 4},
                                             {true, 4, 5, 4, 5},
                                             {false, 5, 7, 5, 7},
                                             {true, 7, 8, 7, 7}},
                                            1);
    EXPECT_EQ(merged, (std::vector<EditRun>{{true, 0, 5, 0, 5}, {false, 5, 7, 5, 7}, {true, 7, 8, 7, 7}}));
}

// Ten tokens that stay in place, so that a shorter passage is the one that moves.
const std::string kMiddle = "м1 м2 м3 м4 м5 м6 м7 м8 м9 м10";

TEST(DiffDocuments, MovedPassages) {
    const std::string passage8 = "раз два три четыре пять шесть семь восемь";
    const CompareResult moved = diff(words("начало " + passage8 + " " + kMiddle + " конец"),
                                     words("начало " + kMiddle + " " + passage8 + " конец"));
    ASSERT_EQ(kinds(moved), (Kinds{"move", "move"}));
    EXPECT_EQ(moved.changes[0].pair, 1U);
    EXPECT_EQ(moved.changes[1].pair, 0U);
    EXPECT_TRUE(moved.changes[0].a && !moved.changes[0].b);
    EXPECT_TRUE(!moved.changes[1].a && moved.changes[1].b);
    EXPECT_EQ(moved.summary.moved, 1U);
    EXPECT_EQ(moved.summary.matched, 12U + 8U);
    EXPECT_EQ(moved.summary.similarity, 1.0);

    const std::string passage7 = "раз два три четыре пять шесть семь";
    EXPECT_EQ(kinds(diff(words("начало " + passage7 + " " + kMiddle + " конец"),
                         words("начало " + kMiddle + " " + passage7 + " конец"))),
              (Kinds{"delete", "insert"}));
}

TEST(DiffDocuments, BoilerplateStaysOutOfTheDiffButInsideMovedSpans) {
    const std::string passage8 = "раз два три четыре пять шесть семь восемь";
    CompareDocument a = words("начало " + passage8 + " " + kMiddle + " конец");
    CompareDocument b = words("начало " + kMiddle + " " + passage8 + " конец");
    // A running header inside the moved passage of A, and one at the end of B.
    CompareToken header;
    header.text = header.key = "Колонтитул";
    header.boilerplate = true;
    auto& tokens_a = a.blocks[0].lines[0].tokens;
    tokens_a.insert(tokens_a.begin() + 4, header);
    b.blocks[0].lines[0].tokens.push_back(header);
    const CompareResult result = diff(a, b);
    ASSERT_EQ(kinds(result), (Kinds{"move", "move"}));
    EXPECT_EQ(result.summary.tokens_a, 20U);
    EXPECT_EQ(result.summary.tokens_b, 20U);
    EXPECT_EQ(result.summary.boilerplate_a, 1U);
    EXPECT_EQ(result.summary.boilerplate_b, 1U);
    EXPECT_EQ(result.changes[0].a->to - result.changes[0].a->from, 9U);
    EXPECT_EQ(result.summary.matched, 12U + 9U);
    EXPECT_EQ(result.summary.similarity, 1.0);  // capped
}

TEST(DiffDocuments, SpansAndContexts) {
    const CompareResult start = diff(words("старое один два три четыре пять шесть"),
                                     words("новое один два три четыре пять шесть"));
    ASSERT_EQ(start.changes.size(), 1U);
    EXPECT_EQ(start.changes[0].before, "");
    EXPECT_EQ(start.changes[0].after, "один два три четыре пять");

    const CompareResult end = diff(text_document({"один два три", "четыре пять шесть конец"}),
                                   text_document({"один два три", "четыре пять шесть"}));
    ASSERT_EQ(kinds(end), Kinds{"delete"});
    const CompareChange& deleted = end.changes[0];
    EXPECT_EQ(deleted.before, "два три четыре пять шесть");  // on side A, which holds the deletion
    EXPECT_EQ(deleted.after, "");
    EXPECT_EQ(deleted.a->from, 6U);
    EXPECT_EQ(deleted.a->to, 7U);
    EXPECT_EQ(deleted.a->first.line, 1U);
}

TEST(DiffDocuments, AnchorsOnePerLineAndRisingOnB) {
    // A paged side: places with a page and y.
    const auto token = [](std::uint64_t page, double y, std::uint64_t line) {
        CompareToken t;
        t.text = t.key = "w";
        t.place = {page, y, line};
        return t;
    };
    const std::vector<CompareToken> a = {token(0, 800, 0), token(0, 800, 0), token(0, 780, 1),
                                         token(0, 775, 2), token(0, 700, 3), token(1, 800, 4)};
    const std::vector<CompareToken> b = {token(0, 800, 0), token(0, 800, 0), token(0, 780, 1),
                                         token(0, 760, 2), token(0, 820, 0), token(1, 700, 5)};
    std::vector<const CompareToken*> pa, pb;
    for (const auto& t : a) pa.push_back(&t);
    for (const auto& t : b) pb.push_back(&t);
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                                    {4, 4}, {5, 5}, {9, 0}};
    const auto anchors = thin_anchors(pa, pb, pairs);
    // Line 0 once; line 1 is 20 points down; line 2 only 5 points below line 1 on A; line 3 on
    // A pairs with B line 0, before the last anchor's B line 1; page 1 passes.
    ASSERT_EQ(anchors.size(), 3U);
    EXPECT_EQ(anchors[0].a.line, 0U);
    EXPECT_EQ(anchors[1].a.line, 1U);
    EXPECT_EQ(anchors[2].a.line, 4U);
    EXPECT_EQ(anchors[2].b.page, 1U);

    // Text sides: one anchor per line, and lines apart.
    const CompareResult text = diff(text_document({"а б в", "г д", "е"}), text_document({"а б в", "г д", "е"}));
    EXPECT_EQ(text.anchors.size(), 3U);
}

TEST(DiffDocuments, JsonForms) {
    const CompareResult result = diff(words("а б в"), words("а Б в"));
    const Json json = result_json(result);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"summary", "changes", "anchors"}));
    keys.clear();
    for (const auto& [key, value] : json["summary"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"tokensA", "tokensB", "matched", "similarity", "inserted", "deleted",
                                              "replaced", "moved", "minor", "doubtful", "identical", "boilerplate"}));
    EXPECT_EQ(
        json["changes"][0].dump(),
        R"({"id":0,"kind":"replace","minor":"case","ocrDoubt":false,)"
        R"("a":{"from":1,"to":2,"text":"б","first":{"page":null,"y":0.0,"line":0},"last":{"page":null,"y":0.0,"line":0},"refs":[]},)"
        R"("b":{"from":1,"to":2,"text":"Б","first":{"page":null,"y":0.0,"line":0},"last":{"page":null,"y":0.0,"line":0},"refs":[]},)"
        R"("pair":null,"before":"а","after":"в"})");
    EXPECT_EQ(json["summary"]["boilerplate"].dump(), "[0,0]");
    CompareStats stats;
    stats.similarity = std::nan("");
    EXPECT_TRUE(stats_json(stats)["similarity"].is_null());
}

TEST(DiffDocuments, OneMillisecondOn150kRandomTokensStillCoversBothSides) {
    std::mt19937 random(11);
    std::vector<std::string> vocabulary(30000);
    for (std::size_t i = 0; i < vocabulary.size(); ++i) vocabulary[i] = "w" + std::to_string(i);
    const auto random_document = [&](std::size_t count) {
        CompareDocument document;
        CompareLine line;
        for (std::size_t i = 0; i < count; ++i) {
            CompareToken token;
            token.text = token.key = vocabulary[random() % vocabulary.size()];
            token.place.line = i / 12;
            line.tokens.push_back(std::move(token));
        }
        document.blocks.push_back({CompareBlockKind::Paragraph, std::nullopt, {std::move(line)}});
        return document;
    };
    const CompareDocument a = random_document(150000), b = random_document(150000);
    DiffOptions options;
    options.deadline = std::chrono::milliseconds(1);
    const CompareResult result = diff_documents(a, b, options);
    std::size_t covered_a = 0, covered_b = 0, last_a = 0;
    for (const CompareChange& change : result.changes) {
        if (change.a) {
            EXPECT_GE(change.a->from, last_a);
            last_a = change.a->to;
            covered_a += change.a->to - change.a->from;
        }
        if (change.b) covered_b += change.b->to - change.b->from;
    }
    EXPECT_EQ(covered_a + result.summary.matched, 150000U);
    EXPECT_EQ(covered_b + result.summary.matched, 150000U);
    EXPECT_LE(result.changes.size(), 50U);
}

TEST(DiffDocuments, AHyphenAtALineEndOfAPageIsNoChange) {
    // A page cannot tell a hyphen of hyphenation from a word's own one at a line end: the word
    // broken there, or joined again, is the same word.
    const CompareDocument docx = words("доска магнитно-маркерная «Офис-120» стол");
    EXPECT_TRUE(
        diff(docx, page_words("доска магнитномаркерная «Офис- 120» стол", {"магнитномаркерная"})).summary.identical);
    EXPECT_TRUE(diff(page_words("доска магнитно- маркерная «Офис-120» стол"), docx).summary.identical);
    const CompareResult kept = diff(docx,
                                    page_words("доска магнитномаркерная «Офис- 120» стол", {"магнитномаркерная"}));
    EXPECT_EQ(kept.summary.matched, 4u);
    // Between two text sources, and for a page word that no line end broke, it stays a change.
    EXPECT_EQ(kinds(diff(docx, words("доска магнитномаркерная «Офис-120» стол"))), (Kinds{"replace:punct"}));
    EXPECT_EQ(kinds(diff(docx, page_words("доска магнитномаркерная «Офис-120» стол"))), (Kinds{"replace:punct"}));
    // Other words in the same change keep it a change.
    EXPECT_EQ(kinds(diff(docx, page_words("доска магнитно- маркерная «Офис-121» стол"))), (Kinds{"replace"}));
}

TEST(DiffDocuments, AWordBrokenWithoutAHyphenAtALineEndIsNoChange) {
    // A narrow cell breaks «Наименование» without a hyphen; the next column goes on at the row's
    // first line.
    const CompareDocument docx = words("№ Наименование Ед. Кол-во");
    const CompareDocument broken = table_row({{"№", 0}, {"Наименова", 0}, {"ние", 1}, {"Ед.", 0}, {"Кол-во", 0}});
    EXPECT_TRUE(diff(docx, broken).summary.identical);
    EXPECT_TRUE(diff(broken, docx).summary.identical);
    EXPECT_EQ(diff(docx, broken).summary.matched, 4u);
    // Two broken words in one change, one of them at its own hyphen.
    EXPECT_TRUE(diff(docx, table_row({{"№", 0}, {"Наименова", 0}, {"ние", 1}, {"Ед.", 0}, {"Кол-", 0}, {"во", 1}}))
                    .summary.identical);
    // A text wrapped by hand breaks at its lines too.
    EXPECT_TRUE(diff(docx, text_document({"№ Наименова", "ние Ед. Кол-во"})).summary.identical);

    struct Case {
        const char* what;
        CompareDocument side;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a break inside a line", table_row({{"№", 0}, {"Наименова", 0}, {"ние", 0}, {"Ед.", 0}, {"Кол-во", 0}})},
             {"other letters", table_row({{"№", 0}, {"Наименова", 0}, {"ния", 1}, {"Ед.", 0}, {"Кол-во", 0}})},
             {"a word that lost its start", table_row({{"№", 0}, {"ние", 1}, {"Ед.", 0}, {"Кол-во", 0}})},
             {"a break at a line end beside one that is not",
              table_row({{"№", 0}, {"Наименова", 0}, {"ние", 1}, {"Ед.", 1}, {"Кол", 1}, {"во", 1}})}})
        EXPECT_FALSE(diff(docx, c.side).summary.identical) << c.what;
    // Two words of a cell on two lines stay two words: a change of the second is reported as it is.
    const CompareResult changed = diff(table_row({{"Стеллаж", 0}, {"металлический", 1}, {"шт.", 0}}),
                                       table_row({{"Стеллаж", 0}, {"архивный", 1}, {"шт.", 0}}));
    ASSERT_EQ(changed.changes.size(), 1u);
    EXPECT_EQ(changed.changes[0].a->text, "металлический");
    EXPECT_EQ(changed.changes[0].b->text, "архивный");
}

namespace {

// The document with the cell line end after each of the named tokens marked: full when the line
// had no room left for the next word's first letter, else with room.
CompareDocument line_ends(CompareDocument document, const std::vector<std::string>& full,
                          const std::vector<std::string>& room = {}) {
    for (CompareToken& token : document.blocks[0].lines[0].tokens) {
        if (std::find(full.begin(), full.end(), token.text) != full.end()) token.cell_line_end = CellLineEnd::Full;
        if (std::find(room.begin(), room.end(), token.text) != room.end()) token.cell_line_end = CellLineEnd::Room;
    }
    return document;
}

std::vector<std::string> change_texts(const CompareResult& result) {
    std::vector<std::string> out;
    for (const CompareChange& change : result.changes)
        out.push_back((change.a ? change.a->text : "") + " → " + (change.b ? change.b->text : ""));
    return out;
}

}  // namespace

TEST(DiffDocuments, WordsThatACellBrokeAreJoinedByTheOtherSidesWords) {
    const CompareDocument docx = words(
        "1 Трансформатор силовой штука по договору 2 Испытания кабельная линия силами подрядчик");
    // «Трансформатор» is a word of the other side; «кабельная» and «линия» are two there; the
    // edited words are on no side, and the full line joins them, a line with room does not.
    const CompareDocument pdf = line_ends(table_row({{"1", 0},
                                                     {"Трансформ", 0},
                                                     {"атор", 1},
                                                     {"силовой", 2},
                                                     {"метр", 0},
                                                     {"по", 0},
                                                     {"договору", 1},
                                                     {"2", 0},
                                                     {"Измерени", 0},
                                                     {"я", 1},
                                                     {"кабельная", 0},
                                                     {"линия", 1},
                                                     {"силами", 0},
                                                     {"субподр", 0},
                                                     {"ядчик", 1}}),
                                          {"Трансформ", "Измерени", "кабельная"}, {"атор", "субподр"});
    const CompareResult result = diff(docx, pdf);
    EXPECT_EQ(change_texts(result),
              (std::vector<std::string>{"штука → метр", "Испытания → Измерения", "подрядчик → субподр ядчик"}));
    // A joined word's span holds both page words.
    ASSERT_EQ(result.changes.size(), 3u);
    EXPECT_EQ(result.changes[1].b->to - result.changes[1].b->from, 2u);
    EXPECT_EQ(result.changes[1].b->refs.size(), 2u);
    EXPECT_EQ(result.summary.tokens_b, 13u);
    // Two pages that break a word alike join it alike, and one that breaks it elsewhere too.
    const CompareDocument other = line_ends(table_row({{"подрядч", 0}, {"ик", 1}, {"Исполни", 0}, {"тель", 1}}),
                                            {"подрядч"}, {"Исполни"});
    EXPECT_TRUE(diff(other, other).summary.identical);
    EXPECT_TRUE(diff(other, line_ends(table_row({{"подряд", 0}, {"чик", 1}, {"Исполнит", 0}, {"ель", 1}}), {"подряд"},
                                      {"Исполнит"}))
                    .summary.identical);
}
