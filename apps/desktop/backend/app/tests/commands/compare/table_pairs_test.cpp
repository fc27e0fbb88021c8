// Comparisons over narrow tables that LibreOffice wraps in its PDFs
// (work/tests/fixtures/make_compare_table_fixtures.py): a DOCX against its own PDF has no change,
// and A.docx against B.pdf gives exactly the changes that A.docx against B.docx gives, which are
// the fixture's edits, whatever the pair of formats.

#include <algorithm>

#include <gtest/gtest.h>

#include "compare_fixtures.hpp"
#include "document_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

const std::vector<std::string> kDocuments = {"contract", "equipment", "works", "borderless"};

std::filesystem::path table_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_COMPARE_TABLE_FIXTURES) / name;
}

Json source(const std::string& name) { return {{"kind", "file"}, {"path", table_fixture(name).string()}}; }

Json compared(Harness& h, const std::string& a, const std::string& b) {
    return result_of(h, finished(h, source(a), source(b)));
}

// The words pdftotext reads on the first page of a fixture, with the first of a text.
std::vector<LayoutWord> pdf_words(const std::string& name) { return layout_words(table_fixture(name), "-bbox"); }

const LayoutWord& word(const std::vector<LayoutWord>& words, const std::string& text) {
    const auto found = std::find_if(words.begin(), words.end(), [&](const LayoutWord& w) { return w.text == text; });
    EXPECT_NE(found, words.end()) << text;
    static const LayoutWord none;
    return found == words.end() ? none : *found;
}

// The text of the word that pdftotext reads right below `above` (y grows downwards), starting
// where it starts; empty when there is none.
std::string below(const std::vector<LayoutWord>& words, const LayoutWord& above) {
    const LayoutWord* next = nullptr;
    for (const LayoutWord& w : words)
        if (std::abs(w.x0 - above.x0) < 0.5 && w.y0 > above.y0 && (next == nullptr || w.y0 < next->y0)) next = &w;
    return next == nullptr ? std::string() : next->text;
}

}  // namespace

TEST(CompareTables, TheFixturesHoldTheCellsThatNarrowColumnsMake) {
    const std::vector<LayoutWord> contract = pdf_words("contract-b.pdf");
    // «Наименование» breaks without a hyphen; «магнитно-маркерная» after its own.
    EXPECT_EQ(below(contract, word(contract, "Наименова")), "ние");
    EXPECT_EQ(below(contract, word(contract, "магнитно-")), "маркерная");
    // The merged header cell spans the two columns under it.
    const LayoutWord& merged = word(contract, "Стоимость");
    EXPECT_LT(merged.x0, word(contract, "Сумма,").x0);
    EXPECT_GT(merged.x1 + 40, word(contract, "Сумма,").x0);
    // A word that fills its cell leaves less than a word gap (1.5 sizes) to the next cell's.
    const std::vector<LayoutWord> equipment = pdf_words("equipment-a.pdf");
    const LayoutWord& filled = word(equipment, "Электродви");
    const auto next = std::find_if(equipment.begin(), equipment.end(), [&](const LayoutWord& w) {
        return std::abs(w.y0 - filled.y0) < 0.5 && w.x0 > filled.x1;
    });
    ASSERT_NE(next, equipment.end());
    EXPECT_LT(next->x0 - filled.x1, 18.0) << next->text;
    // Cells of one row wrap to one, two and three lines.
    const std::vector<LayoutWord> works = pdf_words("works-a.pdf");
    EXPECT_EQ(below(works, word(works, "Пусконал")), "адочные");
    EXPECT_EQ(below(works, word(works, "адочные")), "работы");
    EXPECT_EQ(below(works, word(works, "подрядч")), "ик");
}

TEST(CompareTables, ADocxAgainstItsOwnPdfHasNoChange) {
    Harness h;
    for (const std::string& document : kDocuments)
        for (const std::string version : {"-a", "-b"}) {
            const std::string name = document + version;
            for (const auto& [a, b] :
                 {std::pair{name + ".docx", name + ".pdf"}, std::pair{name + ".pdf", name + ".docx"}}) {
                const Json result = compared(h, a, b);
                EXPECT_TRUE(result["summary"]["identical"].get<bool>()) << a << " ↔ " << b << "\n"
                                                                        << change_texts(result["changes"]);
            }
        }
}

TEST(CompareTables, EveryPairOfFormatsGivesTheChangesOfTheDocxPair) {
    const Json edits = Json::parse(read_text(table_fixture("edits.json")));
    Harness h;
    for (const std::string& document : kDocuments) {
        const std::string a = document + "-a", b = document + "-b";
        const Json docx = compared(h, a + ".docx", b + ".docx");
        EXPECT_EQ(sorted_edits(docx["changes"]), sorted_edits(edits[document])) << document << "\n"
                                                                                << change_texts(docx["changes"]);
        for (const auto& [left, right] : {std::pair{a + ".docx", b + ".pdf"}, std::pair{a + ".pdf", b + ".pdf"},
                                          std::pair{a + ".pdf", b + ".docx"}}) {
            const Json result = compared(h, left, right);
            EXPECT_EQ(change_texts(result["changes"]), change_texts(docx["changes"])) << left << " ↔ " << right;
        }
    }
}
