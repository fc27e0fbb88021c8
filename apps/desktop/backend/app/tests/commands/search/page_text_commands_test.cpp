// page_sizes, page_text and search through the dispatcher, on PDFs made by reportlab and
// checked against what pdftotext reads from the same files.

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-documents/print_pages.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "layer_fixtures.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

std::string path_of(const std::string& name) { return fixture(name).string(); }

std::uint64_t open(Harness& h, const std::string& name) {
    auto view = h.call("open_document", Json{{"path", path_of(name)}, {"password", nullptr}});
    EXPECT_TRUE(view) << (view ? std::string() : view.error().text());
    return view ? (*view)["id"].get<std::uint64_t>() : 0;
}

// The words pdftotext reads on one page (1-based), split at white space.
std::vector<std::string> pdftotext_words(const std::string& name, int page) {
    const ToolRun run = run_tool(fmt::format("pdftotext -f {0} -l {0} {1} -", page, quoted(fixture(name))), false);
    EXPECT_EQ(run.exit_code, 0);
    std::istringstream in(run.out);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// How often `needle` stands in the whole text pdftotext reads.
std::size_t pdftotext_count(const std::string& name, const std::string& needle) {
    const std::string text = run_tool("pdftotext " + quoted(fixture(name)) + " -", false).out;
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

std::vector<std::string> texts_of(const Json& words) {
    std::vector<std::string> texts;
    for (const Json& word : words) texts.push_back(word["text"].get<std::string>());
    return texts;
}

// The font names pdffonts lists for one page (1-based), subset tags ("ABCDEF+") dropped.
std::set<std::string> pdffonts_names(const std::string& name, int page) {
    const ToolRun run = run_tool(fmt::format("pdffonts -f {0} -l {0} {1}", page, quoted(fixture(name))), false);
    EXPECT_EQ(run.exit_code, 0);
    std::set<std::string> names;
    std::istringstream in(run.out);
    std::string line;
    for (int skipped = 0; skipped < 2 && std::getline(in, line); ++skipped) {
    }
    for (std::string font; in >> font && std::getline(in, line);)
        names.insert(font.size() > 7 && font[6] == '+' ? font.substr(7) : font);
    return names;
}

}  // namespace

TEST(PageTextCommand, TheWordsPdftotextReads) {
    Harness h;
    const std::uint64_t id = open(h, "russian.pdf");
    for (int page = 0; page < 2; ++page) {
        const Json words = h.call("page_text", Json{{"page", page}}).value();
        EXPECT_EQ(texts_of(words), pdftotext_words("russian.pdf", page + 1)) << page;
        for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i]["id"], i);
        // Each word names its font as pdffonts does, never by the page's resource key.
        const std::set<std::string> fonts = pdffonts_names("russian.pdf", page + 1);
        for (const Json& word : words) EXPECT_TRUE(fonts.contains(word["font"].get<std::string>())) << word.dump();
    }
    EXPECT_EQ(h.call("page_text", Json{{"page", 2}}).error(), "Страницы 3 нет");
    EXPECT_EQ(h.call("page_text_of", Json{{"id", id}, {"page", 1}}).value(),
              h.call("page_text", Json{{"page", 1}}).value());
    EXPECT_EQ(h.call("page_text_of", Json{{"id", id}, {"page", 5}}).error(), "Страницы 6 нет");
    EXPECT_EQ(h.call("page_text_of", Json{{"id", id + 1}, {"page", 0}}).error(), "Документ закрыт");
}

TEST(PageTextCommand, ADocumentKeptForAComparisonAfterItsTabClosed) {
    Harness h;
    const std::uint64_t id = open(h, "text.pdf");
    const Json words = h.call("page_text", Json{{"page", 0}}).value();
    {
        auto docs = h.state().documents.open_documents.lock();
        docs->hidden.push_back(std::move(docs->documents.front()));
        docs->documents.clear();
    }
    EXPECT_EQ(h.call("page_text", Json{{"page", 0}}).error(), "Файл не открыт");
    EXPECT_EQ(h.call("page_text_of", Json{{"id", id}, {"page", 0}}).value(), words);
    EXPECT_EQ(h.call("page_sizes_of", Json{{"id", id}}).value().size(), 2u);
    EXPECT_EQ(h.call("page_sizes", Json::object()).error(), "Файл не открыт");
    EXPECT_EQ(h.call("search", Json{{"query", "fox"}}).error(), "Файл не открыт");
}

TEST(PageSizesCommand, DisplayedSizesOfEveryPage) {
    Harness h;
    {
        // Rotate 270 of a 300 × 400 visible box, then a crop box outside the media box.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] >>",
                                            "<< /Type /Page /Parent 2 0 R /CropBox [100 100 400 500] /Rotate 270 >>",
                                            "<< /Type /Page /Parent 2 0 R /CropBox [1000 1000 1200 1200] >>"};
        auto docs = h.state().documents.open_documents.lock();
        docs->documents.push_back(session_of(make_document(9, "/sizes.pdf", build_pdf(objects))));
    }
    EXPECT_EQ(dump_json(h.call("page_sizes", Json::object()).value()), "[[400.0,300.0],[595.0,842.0]]");
    EXPECT_EQ(h.call("page_sizes_of", Json{{"id", 9}}).value(), h.call("page_sizes", Json::object()).value());
    EXPECT_EQ(h.call("page_sizes_of", Json{{"id", 10}}).error(), "Документ закрыт");
}

TEST(SearchCommand, HitsOfARealPdfBesidePdftotext) {
    Harness h;
    open(h, "russian.pdf");
    // Every spelling of the word in the file is one hit of the query, whatever its case or "ё".
    const Json elka = answer_json(h.call("search", Json{{"query", "ЁЛКА"}}));
    std::size_t spellings = 0;
    for (const char* spelling : {"Ёлка", "ёлка", "ЕЛКА", "елка"}) spellings += pdftotext_count("russian.pdf", spelling);
    EXPECT_EQ(elka["hits"].size(), spellings);
    EXPECT_EQ(elka["query"], "ЁЛКА");
    EXPECT_EQ(elka["pendingPages"], Json::array());

    // A phrase across the words "решение слово", found on both pages with their texts as shown.
    const Json phrase = answer_json(h.call("search", Json{{"query", "ние сл"}}));
    ASSERT_EQ(phrase["hits"].size(), 2u);
    EXPECT_EQ(dump_json(phrase["hits"][1]), R"({"page":1,"wordId":4,"wordIds":[4,5],"text":"решение слово"})");
    EXPECT_EQ(phrase["hits"][0]["text"], "Решение: слово");
    EXPECT_EQ(pdftotext_count("russian.pdf", "Решение: слово") + pdftotext_count("russian.pdf", "решение слово"), 2u);

    // The dash between "елка" and "одно" stands as a word of its own and breaks the phrase.
    EXPECT_TRUE(answer_json(h.call("search", Json{{"query", "елка одно"}}))["hits"].empty());
    const Json yozh = answer_json(h.call("search", Json{{"query", "Ёж"}}));
    EXPECT_EQ(texts_of(Json::array({yozh["hits"][0], yozh["hits"][1], yozh["hits"][2]})),
              (std::vector<std::string>{"Ёжик", "ЁЖИК;", "ежик!"}));
}

TEST(SearchCommand, PhraseCountsOfATextPdfMatchPdftotext) {
    Harness h;
    open(h, "text.pdf");
    for (const char* phrase : {"quick brown", "fox jumps.", "brown"}) {
        const Json result = answer_json(h.call("search", Json{{"query", phrase}}));
        EXPECT_EQ(result["hits"].size(), pdftotext_count("text.pdf", phrase)) << phrase;
    }
    // "jumps." ends a line and "Page" starts the next one: the phrase runs across lines.
    const Json across = answer_json(h.call("search", Json{{"query", "jumps. Page"}}));
    EXPECT_EQ(across["hits"].size(), 2u * 29u);
}

TEST(SearchCommand, PendingPagesOfAScan) {
    Harness h;
    open(h, "scan.pdf");
    // No recognition engine: nothing is found, and no page is said to be recognised.
    const Json result = answer_json(h.call("search", Json{{"query", "Scanned"}}));
    EXPECT_EQ(result["hits"], Json::array());
    EXPECT_EQ(result["pendingPages"], Json::array());
    // With an engine the pages without results are pending.
    h.state().documents.ocr_error = std::nullopt;
    EXPECT_EQ(answer_json(h.call("search", Json{{"query", "Scanned"}}))["pendingPages"], Json::array({0, 1}));
    {
        const SharedSession session = h.state().documents.open_documents.lock()->documents.front();
        with_document(session, [](OpenDocument& document) {
            recognise(document, 1, {scan_word("Scanned", 100, 700, 200, 720)});
        });
    }
    const Json found = answer_json(h.call("search", Json{{"query", "scanned"}}));
    EXPECT_EQ(dump_json(found["hits"]), R"([{"page":1,"wordId":0,"wordIds":[0],"text":"Scanned"}])");
    EXPECT_EQ(found["pendingPages"], Json::array({0}));
}

TEST(PreparePrintPages, TheOutputBytesWithTheirPageSizes) {
    Harness h;
    EXPECT_EQ(prepare_print_pages(h.state().documents).error(), "Файл не открыт");
    open(h, "rotated.pdf");
    open(h, "text.pdf");
    auto job = prepare_print_pages(h.state().documents);
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->name, "text.pdf");
    EXPECT_EQ(job->renderer, h.state().documents.pdfium_engine);
    ASSERT_EQ(job->page_sizes.size(), 2u);
    EXPECT_EQ(job->page_sizes[1], (pdf::PageSize{595.2756, 841.8898}));
    TempDir dir;
    write_text(dir / "job.pdf", job->bytes);
    EXPECT_EQ(run_tool("qpdf --check " + quoted(dir / "job.pdf")).exit_code, 0);
    EXPECT_NE(run_tool("pdfinfo " + quoted(dir / "job.pdf")).out.find("Pages:           2\n"), std::string::npos);
}
