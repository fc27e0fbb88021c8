// Words redacted in files of several producers, checked with the outside tools: pdftotext and
// mutool no longer read them, every other word keeps its box, qpdf finds the file sound and
// pdftoppm shows black over each area.

#include <cmath>

#include <gtest/gtest.h>

#include "outside_checks.hpp"
#include "redacted_file.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// One page of one file. The covered texts are compared with whole pdftotext words, punctuation
// included, while the vanished ones are searched as substrings of each tool's output. So the
// pdfTeX case covers "sensitive." but bans "sensitive". A vanished text that also stood elsewhere
// in that output would fail the test.
struct ProducerCase {
    const char* name;
    std::string path;
    int page;                           // 1-based
    std::vector<std::string> covered;   // pdftotext words under the areas, each once on the page
    std::vector<std::string> vanished;  // texts no tool may read any more
};

// Built on the first call and kept until the program ends, so tests can hold references into it.
// The first entry's place matters: the test on the bytes of the file takes front().
const std::vector<ProducerCase>& producer_cases() {
    static const std::vector<ProducerCase> cases = {
        {"reportlab Helvetica",
         fixture_path("reportlab-helvetica.pdf"),
         1,
         {"Zhukovsky", "swordfish", "marmalade", "quagmire", "kumquat", "xylophone"},
         {"Zhukovsky", "swordfish", "marmalade", "quagmire", "kumquat", "xylophone"}},
        {"reportlab DejaVu",
         fixture_path("reportlab-dejavu.pdf"),
         1,
         {"сейфа", "Сидоров", "электрификация", "кириллица"},
         {"сейфа", "Сидоров", "электрификация", "кириллица"}},
        {"Ghostscript",
         fixture_path("ghostscript.pdf"),
         1,
         {"salary", "wider", "every", "VAWAY"},
         {"salary", "wider", "every", "VAWAY"}},
        {"cairo",
         fixture_path("cairo.pdf"),
         1,
         {"salary", "wider", "every", "VAWAY"},
         {"salary", "wider", "every", "VAWAY"}},
        {"LibreOffice Writer",
         std::string(VELKORA_PDF_SOURCE_FIXTURE_DIR) + "/text/libreoffice-cyrillic.pdf",
         1,
         {"мягких", "губерний", "кириллица"},
         {"мягких", "губерний", "кириллица"}},
        {"pdfTeX",
         "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
         5,
         {"sensitive.", "whichever"},
         {"sensitive", "whichever"}},
    };
    return cases;
}

void PrintTo(const ProducerCase& c, std::ostream* out) { *out << c.name; }

// The tolerance applies to each edge by itself: an x0 of 72.000 matches 72.008 but not 72.020.
bool same_box(const BoxedWord& a, const BoxedWord& b) {
    return a.text == b.text && std::abs(a.x0 - b.x0) <= 0.01 && std::abs(a.y0 - b.y0) <= 0.01 &&
           std::abs(a.x1 - b.x1) <= 0.01 && std::abs(a.y1 - b.y1) <= 0.01;
}

class ProducerText : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerText, CoveredWordsAreGoneAndTheOthersStayWhereTheyWere) {
    const ProducerCase& c = GetParam();
    const BoxedPage before = pdftotext_boxes(c.path, c.page);
    std::vector<PdfRect> areas;
    // Runs parallel to before.words. Marked words must go, and the loops below expect each
    // unmarked one to stay.
    std::vector<bool> covered(before.words.size(), false);
    for (const std::string& text : c.covered) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < before.words.size(); ++i)
            if (before.words[i].text == text) {
                areas.push_back(area_over(before.words[i], before));
                covered[i] = true;
                ++found;
            }
        // A word found twice would get two areas and a missing one none, so the case stops here.
        ASSERT_EQ(found, 1u) << text;
    }

    TempFolder folder("velkora-redaction");
    // Case pages count from 1, as pdftotext does, but the page keys given to redacted_file count
    // from 0.
    const std::string out = redacted_file(folder, c.path, {{c.page - 1, areas}});
    const ToolResult check = qpdf_check(out);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;

    const std::string text = plain_text(out), mutool = mutool_text(out);
    // Both tools still read the words beside the areas.
    const auto kept_word = std::find(covered.begin(), covered.end(), false) - covered.begin();
    // With every word covered, the search ends at size(), which must not be used as an index
    // below.
    ASSERT_LT(static_cast<std::size_t>(kept_word), before.words.size());
    EXPECT_NE(text.find(before.words[kept_word].text), std::string::npos) << text;
    EXPECT_NE(mutool.find(before.words[kept_word].text), std::string::npos) << mutool;
    for (const std::string& gone : c.vanished) {
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in pdftotext:\n" << text;
        EXPECT_EQ(mutool.find(gone), std::string::npos) << gone << " in mutool:\n" << mutool;
    }

    const BoxedPage after = pdftotext_boxes(out, c.page);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < before.words.size(); ++i) {
        if (covered[i]) continue;
        ++kept;
        const bool stays = std::any_of(after.words.begin(), after.words.end(),
                                       [&](const BoxedWord& w) { return same_box(w, before.words[i]); });
        EXPECT_TRUE(stays) << "moved or lost: " << before.words[i].text << " at " << before.words[i].x0 << ", "
                           << before.words[i].y0;
    }
    // The loop proves only that each kept word has a match. The equal count rules out extra words:
    // of 50 words with 4 covered, 46 must remain.
    EXPECT_EQ(after.words.size(), kept);

    const Rendering page = pdftoppm_page(out, c.page);
    // One point is sampled per area: x 10 to 30 and y 40 to 50 is read at (20, 45).
    for (const PdfRect& area : areas)
        EXPECT_EQ(page.at((area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2), (std::vector<std::uint8_t>{0, 0, 0}))
            << "no black at the centre of " << area.x0 << ", " << area.y0;
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerText, ::testing::ValuesIn(producer_cases()),
                         [](const ::testing::TestParamInfo<ProducerCase>& param) {
                             std::string name = param.param.name;
                             // googletest allows only letters, digits and underscores here, so
                             // "LibreOffice Writer" becomes LibreOffice_Writer. The results must
                             // also differ from each other.
                             std::replace_if(
                                 name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

std::string hex(std::string_view bytes, bool upper) {
    static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
    const char* digits = upper ? kUpper : kLower;
    std::string out;
    // Each byte gives two digits, high half first: 'Z' is 0x5A, so 5 and 10 pick "5A" or "5a". The
    // unsigned type keeps bytes above 0x7F, as in UTF-8 text, from giving a negative index.
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(ProducerText, NoCoveredWordIsLeftInTheBytesOfTheFile) {
    const ProducerCase& c = producer_cases().front();
    const BoxedPage before = pdftotext_boxes(c.path, c.page);
    std::vector<PdfRect> areas;
    for (const BoxedWord& word : before.words)
        if (std::find(c.covered.begin(), c.covered.end(), word.text) != c.covered.end())
            areas.push_back(area_over(word, before));
    ASSERT_EQ(areas.size(), c.covered.size());

    TempFolder folder("velkora-redaction");
    const std::string original = qdf_dump(c.path);
    const std::string dump = qdf_dump(redacted_file(folder, c.path, {{0, areas}}));
    // An empty dump would pass every search for a missing word below.
    ASSERT_FALSE(dump.empty());
    for (const std::string& word : c.vanished) {
        // Finding the word in the dump of the source file first shows that this search can see it,
        // so its absence afterwards means something.
        ASSERT_NE(original.find(word), std::string::npos) << "the fixture lacks " << word;
        EXPECT_EQ(dump.find(word), std::string::npos) << word;
        // A PDF string may also be written as hex digits in either case, so the literal search
        // alone could miss a word.
        EXPECT_EQ(dump.find(hex(word, true)), std::string::npos) << word;
        EXPECT_EQ(dump.find(hex(word, false)), std::string::npos) << word;
    }
    // The words beside them are still there (qpdf writes printable strings literally).
    EXPECT_NE(dump.find("[(The account belongs to ) -4779 ( and nobody else)] TJ"), std::string::npos);
}

}  // namespace
