// Search keys, the matching of terms and phrases over a document's word layers, and the pages
// still waiting for recognition.

#include <gtest/gtest.h>

#include "velkora-documents/search/document_search.hpp"
#include "velkora-documents/search/search_key.hpp"

#include "documents_fixture.hpp"
#include "layer_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

TEST(SearchKey, KeepsLettersAndNumbersLowerCased) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ёлка,", "елка"},
        {"т.е.", "те"},
        {"ЁЖИК", "ежик"},
        {"«Слово» — 2024 г.", "слово2024г"},
        {"İ", "i\xcc\x87"},  // a lower-case form of two characters
        {"STRASSE ẞ", "strasseß"},
        {"ΟΔΟΣ", "οδοσ"},      // one character at a time: no final sigma
        {"е\xcc\x88ж", "еж"},  // е with a combining diaeresis: the mark is dropped
        {"x\xff\xfey", "xy"},  // ill-formed bytes are dropped
        {"Ⅻ½٣", "ⅻ½٣"},        // numbers of every kind
        {" -—.,;:!?()\t", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(normalize_search_key(text), key) << text;
}

TEST(SearchTerms, SplitAtUnicodeWhiteSpace) {
    EXPECT_EQ(search_terms("  во\u00a0 пере\u2003 "), (std::vector<std::string>{"во", "пере"}));
    EXPECT_EQ(search_terms("т.е. — то"), (std::vector<std::string>{"те", "то"}));
    EXPECT_TRUE(search_terms(" , . — ").empty());
}

struct Hit {
    std::uint64_t page;
    std::vector<std::uint64_t> ids;
    std::string text;
    friend bool operator==(const Hit&, const Hit&) = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
    out << "{" << hit.page << ", [";
    for (const auto id : hit.ids) out << id << " ";
    return out << "], " << hit.text << "}";
}

// Recognised words on two pages without content words, so the words are exactly these.
struct Searched {
    DocumentsHarness h;
    OpenDocument document = make_document(3, "/a.pdf", 2);

    Searched() {
        std::vector<RecognizedWord> first, second;
        for (const char* text :
             {"ежик", "ЁЖИК", "слово", "перед", "Условие", "слово", "—", "перед", "решение", "слово"})
            first.push_back(scan_word(text, 0, 0, 10, 10));
        for (const char* text : {"Ёлка,", "т.е.", "ещё"}) second.push_back(scan_word(text, 0, 0, 10, 10));
        recognise(document, 0, std::move(first));
        recognise(document, 1, std::move(second));
    }

    std::vector<Hit> hits(const std::string& query) {
        std::vector<Hit> out;
        for (const SearchHit& hit : search_document(h.documents, document, query).hits) {
            EXPECT_FALSE(hit.word_ids.empty());
            out.push_back({hit.page, hit.word_ids, hit.text});
        }
        return out;
    }
};

TEST(Search, TermsAndPhrases) {
    Searched s;
    struct Case {
        const char* query;
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        {"   ", {}},
        {", . !", {}},
        {"Ёж", {{0, {0}, "ежик"}, {0, {1}, "ЁЖИК"}}},
        {"е",
         {{0, {0}, "ежик"},
          {0, {1}, "ЁЖИК"},
          {0, {3}, "перед"},
          {0, {4}, "Условие"},
          {0, {7}, "перед"},
          {0, {8}, "решение"},
          {1, {0}, "Ёлка,"},
          {1, {1}, "т.е."},
          {1, {2}, "ещё"}}},
        {"сло", {{0, {2}, "слово"}, {0, {4}, "Условие"}, {0, {5}, "слово"}, {0, {9}, "слово"}}},
        // A phrase starts inside its first word and ends inside its last; the dash breaks one.
        {"во пере", {{0, {2, 3}, "слово перед"}}},
        {"ние сл", {{0, {8, 9}, "решение слово"}}},
        {"во перед усл", {{0, {2, 3, 4}, "слово перед Условие"}}},
        {"во пер усл", {}},  // a middle term must equal its word
        {"ЁЛКА", {{1, {0}, "Ёлка,"}}},
        {"Т.Е.", {{1, {1}, "т.е."}}},
        {"ещё", {{1, {2}, "ещё"}}},
        {"ео", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(s.hits(c.query), c.hits) << c.query;
}

TEST(Search, OverlappingPhrasesAreAllReported) {
    DocumentsHarness h;
    OpenDocument document = make_document(3, "/a.pdf", 1);
    std::vector<RecognizedWord> words;
    for (const char* text : {"да", "да", "да", "нет"}) words.push_back(scan_word(text, 0, 0, 1, 1));
    recognise(document, 0, std::move(words));
    const SearchResult result = search_document(h.documents, document, "да да");
    ASSERT_EQ(result.hits.size(), 2u);
    EXPECT_EQ(result.hits[0].word_ids, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(result.hits[1].word_ids, (std::vector<std::uint64_t>{1, 2}));
}

TEST(Search, PendingPagesFollowTheRecognitionGeneration) {
    DocumentsHarness h;
    OpenDocument document = make_document(3, "/a.pdf", 4);
    document.ocr_pages = {0, 2, 3};
    auto pending = [&](const std::string& query = "—") {
        const SearchResult result = search_document(h.documents, document, query);
        EXPECT_EQ(result.query, query);
        return result.pending_pages;
    };
    // No engine: no run can start, so no page is reported as being recognised.
    EXPECT_EQ(pending(), (std::vector<std::uint64_t>{}));
    h.documents.ocr_error = std::nullopt;
    // Recognition not started yet: every page to recognise is pending, also for a query without
    // terms.
    EXPECT_EQ(pending(), (std::vector<std::uint64_t>{0, 2, 3}));
    recognise(document, 2, {scan_word("готово", 0, 0, 1, 1)});
    EXPECT_EQ(pending(), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(search_document(h.documents, document, "готово").hits.size(), 1u);
    // A page operation started a new run: the pages of the old run are pending again and their
    // words are no longer found.
    document.recognition_generation = 40;
    EXPECT_EQ(pending(), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_TRUE(search_document(h.documents, document, "готово").hits.empty());
}

// The tree of JSON values the answer is the text of, key by key.
Json result_tree(const SearchResult& result) {
    Json hits = Json::array();
    for (const SearchHit& hit : result.hits) {
        hits.push_back(
            Json{{"page", hit.page}, {"wordId", hit.word_ids.front()}, {"wordIds", hit.word_ids}, {"text", hit.text}});
    }
    return Json{{"query", result.query}, {"hits", std::move(hits)}, {"pendingPages", result.pending_pages}};
}

TEST(Search, ResultTextIsTheDumpOfItsTree) {
    const SearchResult one{"во пере", {{0, {2, 3}, "слово перед"}}, {1}};
    EXPECT_EQ(search_result_text(one),
              R"({"query":"во пере","hits":[{"page":0,"wordId":2,"wordIds":[2,3],"text":"слово перед"}],)"
              R"("pendingPages":[1]})");
    EXPECT_EQ(search_result_text({}), R"({"query":"","hits":[],"pendingPages":[]})");

    const SearchResult results[] = {
        one,
        {"ничего", {}, {0, 2, 3}},
        {"\"q\" \\ \x01\xff", {{4, {7}, "«кавычки» \"в\" \\ слове\\"}}, {}},
        {"ctl", {{0, {0}, std::string("\x00\x07\b\t\n\v\f\r\x1b\x1f\x7f", 11)}, {1, {1, 2}, "a\tb c\nd"}}, {}},
        {"utf", {{2, {5}, "Ёжик 日本 \xf0\x9f\x93\x84 Ω\u00a0µ"}, {2, {6, 7, 8}, "x\u2028y z w"}}, {9}},
        // Ill-formed bytes that a word of a broken text layer can hold: one U+FFFD each.
        {"bad", {{3, {1}, "\xff\xfe"}, {3, {2}, "конец\xe2\x82"}, {3, {3}, "\xc3(\xed\xa0\x80\xf4\x90\x80\x80"}}, {}},
        {"big", {{UINT64_MAX, {UINT64_MAX - 1, UINT64_MAX}, ""}}, {UINT64_MAX}},
    };
    for (const SearchResult& result : results) {
        EXPECT_EQ(search_result_text(result), dump_json(result_tree(result))) << result.query;
    }
}

}  // namespace
