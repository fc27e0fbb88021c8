// Words rewritten in files other programs made, then written whole and read by pdftotext and
// qpdf: the change shows, every other word keeps its -bbox-layout box within 0.01 pt, and
// files whose fonts cannot take new text are refused and left unchanged.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-test-support/outside_readers.hpp"
#include "velkora-test-support/test_names.hpp"

#include "external_tool.hpp"
#include "pdftotext_words.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::reference_words;
using testing::ReferenceWord;

constexpr double kBoxTolerance = 0.01;

// Fixtures come from two places: those found through fixture_path, and those read from
// VELKORA_PDF_SOURCE_FIXTURE_DIR. The tests here take the LibreOffice and pdfTeX files from the
// second and the others from the first.
std::string built_fixture(std::string_view name) { return testing::fixture_path("text/" + std::string(name)); }
std::string source_fixture(std::string_view name) {
    return std::string(VELKORA_PDF_SOURCE_FIXTURE_DIR) + "/text/" + std::string(name);
}

// Scanned once and kept for the whole run, so pointers to its faces, such as the one
// expect_refused() takes, stay valid. A failed scan is recorded as a failure and leaves an empty
// set.
const FontSet& vendor_set() {
    static const FontSet set = [] {
        auto loaded = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
        EXPECT_TRUE(loaded.has_value());
        return loaded ? std::move(*loaded) : FontSet{};
    }();
    return set;
}

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. Callers have to check for null themselves before going on.
std::unique_ptr<PdfDocument> open(const std::string& path) {
    auto doc = load_pdf_document(testing::read_file(path));
    EXPECT_TRUE(doc.has_value()) << path;
    return doc ? std::move(*doc) : nullptr;
}

// Gives the word's id, which the rewriting functions take, and not its place in the list. An
// unreadable page and an absent word both give no value, so the caller's one check covers both.
std::optional<std::uint64_t> first_word(const PdfDocument& doc, std::string_view text) {
    auto words = page_words(doc, 0);
    if (!words) return std::nullopt;
    for (const PdfWord& word : *words)
        if (word.text == text) return word.id;
    return std::nullopt;
}

struct Edit {
    const char* file;
    std::string word;
    std::optional<std::string> new_text;  // none: a deletion
    std::optional<std::string> face;      // the face the rewrite must use
};

// The first page's words of `after` are those of `before` with the one word changed or gone, each
// other word in the same box.
void expect_only_the_word_changed(const std::string& before_pdf, const std::string& after_pdf, const Edit& edit) {
    const std::vector<ReferenceWord> before = reference_words(before_pdf, 1).at(0).words;
    const std::vector<ReferenceWord> after = reference_words(after_pdf, 1).at(0).words;
    // The list size stands for "not found", and the loop stops at the first match. first_word()
    // also takes the first match, so for a word that occurs twice both readers must meet the same
    // occurrence first.
    std::size_t changed = before.size();
    for (std::size_t i = 0; i < before.size() && changed == before.size(); ++i)
        if (before[i].text == edit.word) changed = i;
    ASSERT_LT(changed, before.size()) << "pdftotext does not find " << edit.word;
    std::vector<ReferenceWord> expected = before;
    // The expected list is built from the old one, so a word that vanished, split or moved
    // elsewhere on the page shows up as a difference. The sizes must agree before the loop,
    // because it indexes both lists with the same number.
    if (edit.new_text) expected[changed].text = *edit.new_text;
    else expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(changed));
    ASSERT_EQ(after.size(), expected.size()) << after_pdf;
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].text, expected[i].text) << i;
        // The replaced word has letters of its own and therefore a box of its own, so only its
        // text is compared. After a deletion nothing is skipped: the index then belongs to the
        // word that followed, which must not have moved.
        if (edit.new_text && i == changed) continue;
        const Box& a = after[i].box;
        const Box& e = expected[i].box;
        EXPECT_TRUE(std::abs(a.x0 - e.x0) <= kBoxTolerance && std::abs(a.y0 - e.y0) <= kBoxTolerance &&
                    std::abs(a.x1 - e.x1) <= kBoxTolerance && std::abs(a.y1 - e.y1) <= kBoxTolerance)
            << expected[i].text << ": " << e.x0 << " " << e.y0 << " " << e.x1 << " " << e.y1 << " became " << a.x0
            << " " << a.y0 << " " << a.x1 << " " << a.y1;
    }
}

class RewrittenFiles : public ::testing::TestWithParam<Edit> {};

TEST_P(RewrittenFiles, OnlyTheWordChanges) {
    const Edit& edit = GetParam();
    const std::string source = std::string(edit.file).starts_with("libreoffice") ? source_fixture(edit.file)
                                                                                 : built_fixture(edit.file);
    auto doc = open(source);
    ASSERT_NE(doc, nullptr);
    const auto index = first_word(*doc, edit.word);
    ASSERT_TRUE(index) << edit.word;
    // check_word_edit also carries the edit out, so the document written below already holds the
    // new word. The substitute set is consulted only when the word's own font lacks a letter; a
    // deletion needs no letters and goes through rewrite_word without a text.
    auto used = edit.new_text
                    ? check_word_edit(*doc, 0, *index, *edit.new_text, EditFont::own_or_substitute(vendor_set()))
                    : rewrite_word(*doc, 0, *index, std::nullopt, EditFont::own());
    ASSERT_OK(used);
    // No value on either side means that the word's own font was kept. Comparing the key catches
    // both an unneeded substitution and a substitute other than the expected one.
    EXPECT_EQ(*used ? std::optional<std::string>((*used)->key) : std::nullopt, edit.face);

    auto bytes = write_full_document(*doc);
    ASSERT_OK(bytes);
    testing::TempFolder folder;
    const std::string written = folder.write("rewritten.pdf", *bytes);
    const auto check = testing::qpdf_check(written);
    EXPECT_TRUE(testing::qpdf_check_is_clean(check)) << check.output;
    EXPECT_EQ(velkora::testing::outside_reader_complaints(written, {source, {}}), "");
    expect_only_the_word_changed(source, written, edit);
}

// The file and what is done to its word: each file's word is replaced in its own font, replaced in
// a given face, and deleted, so these name the cases apart.
std::string edit_name(const ::testing::TestParamInfo<Edit>& param) {
    // Test names must be unique within the suite and made of letters, digits and underscores. The
    // face keys in the table fit that; a key with a hyphen, such as "ptsans-regular", would have
    // to be converted before being used here. A second replacement of the same kind for one file
    // would repeat a name.
    const Edit& edit = param.param;
    std::string name = velkora::testing::case_name(edit.file);
    if (!edit.new_text) return name + "_deleted";
    return edit.face ? name + "_replaced_in_" + *edit.face : name + "_replaced";
}

// The first word for each file uses letters its embedded subset already has: "Hole" is made from
// the letters of "Hello". The second, "Щука" or "Жук", needs letters the subset lacks and so
// forces a substitute. The expected substitute follows the document's font: a serif face for
// Liberation Serif, DejaVu Sans for the DejaVu subset.
INSTANTIATE_TEST_SUITE_P(Files, RewrittenFiles,
                         ::testing::Values(
                             // LibreOffice: TrueType subsets of Liberation Serif with ToUnicode.
                             Edit{"libreoffice-cyrillic.pdf", "Съешь", "Съел", std::nullopt},
                             Edit{"libreoffice-cyrillic.pdf", "Съешь", "Щука", "liberationserif"},
                             Edit{"libreoffice-cyrillic.pdf", "ещё", std::nullopt, std::nullopt},
                             // reportlab: DejaVu subsets.
                             Edit{"reportlab-truetype.pdf", "Съешь", "Съел", std::nullopt},
                             Edit{"reportlab-truetype.pdf", "Съешь", "Щука", "dejavusans"},
                             Edit{"reportlab-truetype.pdf", "этих", std::nullopt, std::nullopt},
                             // Ghostscript: compact font subsets of the URW faces; cairo: the same printed again.
                             Edit{"ghostscript.pdf", "Hello", "Hole", std::nullopt},
                             Edit{"ghostscript.pdf", "Hello", "Жук", "liberationsans"},
                             Edit{"ghostscript.pdf", "from", std::nullopt, std::nullopt},
                             Edit{"cairo.pdf", "Hello", "Hole", std::nullopt},
                             Edit{"cairo.pdf", "Hello", "Жук", "liberationsans"},
                             Edit{"cairo.pdf", "from", std::nullopt, std::nullopt}),
                         edit_name);

// Every word of the first page is refused with `reason`, in every mode, and nothing is stored.
void expect_refused(const std::string& path, std::string_view reason) {
    auto doc = open(path);
    ASSERT_NE(doc, nullptr);
    auto words = page_words(*doc, 0);
    ASSERT_OK(words);
    ASSERT_FALSE(words->empty());
    const FontFace& face = *font_by_name(vendor_set(), "ptsans-regular");
    std::size_t refused = 0;
    for (const PdfWord& word : *words) {
        if (word.text.empty()) continue;  // words of fonts without text have their own reason
        // The new word is a single plain word, so a refusal can only come from the word being
        // replaced. Offering another face does not change the answer: all three modes must give
        // the same reason, and a deletion must fail too.
        for (const EditFont& mode :
             {EditFont::own(), EditFont::own_or_substitute(vendor_set()), EditFont::given(face)}) {
            auto result = check_word_edit(*doc, 0, word.id, "слово", mode);
            ASSERT_FALSE(result.has_value()) << word.text;
            EXPECT_EQ(pdf_error_to_string(result.error()), "слово нельзя править: " + std::string(reason)) << word.text;
        }
        auto deleted = rewrite_word(*doc, 0, word.id, std::nullopt, EditFont::own());
        EXPECT_FALSE(deleted.has_value()) << word.text;
        ++refused;
    }
    // Guards against a loop that passes because it skipped nearly everything: at least four words
    // must really have been refused.
    EXPECT_GT(refused, 3u);
    EXPECT_FALSE(has_modified_objects(*doc));
}

TEST(RewriteRefusals, EmbeddedType1Subsets) {
    expect_refused(source_fixture("pdftex-t2a.pdf"), "встроенный шрифт Type 1, состав подмножества неизвестен");
    // Read from the system's documentation directory and not from the fixtures, so the machine
    // that runs the test must have this file installed. The expected reason says that the font is
    // an embedded Type 1 font whose subset contents are unknown.
    expect_refused("/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                   "встроенный шрифт Type 1, состав подмножества неизвестен");
}

TEST(RewriteRefusals, StandardFontsWithoutWidths) {
    // PDF lets the standard fonts go without /Widths. The expected reason is that the font has no
    // width table; without one there is nothing to measure the old and the new word by.
    expect_refused(built_fixture("reportlab-base14.pdf"), "у шрифта нет таблицы ширин");
}

TEST(RewriteRefusals, TwoWordsLeaveTheFileUnchanged) {
    auto doc = open(source_fixture("libreoffice-cyrillic.pdf"));
    ASSERT_NE(doc, nullptr);
    const auto index = first_word(*doc, "Съешь");
    ASSERT_TRUE(index);
    // Here the new text is at fault and not the word, so the message begins with "the edit was not
    // carried out" instead of the "the word cannot be edited" that expect_refused() looks for.
    auto result = check_word_edit(*doc, 0, *index, "два слова", EditFont::own_or_substitute(vendor_set()));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(pdf_error_to_string(result.error()),
              "правка не выполнена: в слове не может быть пробела: правится одно слово");
    EXPECT_FALSE(has_modified_objects(*doc));
}

}  // namespace
}  // namespace velkora::pdf
