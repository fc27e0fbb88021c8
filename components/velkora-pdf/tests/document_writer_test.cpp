/*
 * Checks the complete file that write_full_document makes from an open document, whether read from
 * a fixture or built in memory and edited through set_object. The written bytes go through
 * write_or_fail and are then searched or compared as text, and in several tests also given to qpdf
 * or the poppler tools and opened again. Objects get new numbers in the order the writer reaches
 * them from the trailer, so expected numbers differ from those in the source. The exact strings
 * also rely on dictionary keys being written in byte order.
 */
#include "velkora-pdf/document_writer.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/writer.hpp"
#include "velkora-test-support/test_names.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::name;
using testing::object_dictionary;
using testing::open_pdf;
using testing::pdftotext;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::qpdf_page_count;
using testing::read_file;
using testing::ref;
using testing::TempFolder;

// Matches do not overlap, since the search goes on after the end of the last one. The searched
// text must not be empty, or the position would never advance.
std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// A failed write is recorded without stopping the test, and the caller gets an empty string. The
// error is read only when the check fails, because gtest evaluates the streamed message only then.
std::string write_or_fail(const PdfDocument& doc, const EncryptionSetup* setup = nullptr) {
    auto bytes = write_full_document(doc, setup);
    EXPECT_TRUE(bytes.has_value()) << pdf_error_to_string(bytes.error());
    return bytes.value_or("");
}

// The cross-reference table of a written file: one subsection from 0, 20-byte lines ending in
// CR LF, each offset at its object's "N 0 obj".
void expect_single_classic_table(const std::string& file) {
    // The leading line break keeps the search from matching inside "startxref". When nothing is
    // found, npos + 1 wraps to 0, which the next check catches; it leaves this helper but not the
    // calling test.
    const std::size_t xref = file.rfind("\nxref\n0 ") + 1;
    ASSERT_GT(xref, 0u);
    std::size_t line = file.find('\n', xref + 5) + 1;
    // The count starts 7 bytes after the table's start, past "xref", the line break and "0 ". For
    // "0 3" the first entry is at xref + 9, so the length is 9 - 8 = 1 and the text is "3".
    const std::size_t count = std::stoul(file.substr(xref + 7, line - xref - 8));
    EXPECT_EQ(file.substr(line, 20), "0000000000 65535 f\r\n");
    for (std::size_t number = 1; number < count; ++number) {
        // Moving on before reading skips the free entry 0, and leaves the position on the last
        // entry when the loop ends, so 20 bytes further the trailer must begin.
        line += 20;
        const std::string entry = file.substr(line, 20);
        // Ten offset digits come first, so the rest must show generation 0 and an object in use:
        // numbering has no gaps.
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << entry;
        const std::string head = std::to_string(number) + " 0 obj\n";
        EXPECT_EQ(file.substr(std::stoul(entry.substr(0, 10)), head.size()), head);
    }
    EXPECT_EQ(file.substr(line + 20, 8), "trailer\n");
    EXPECT_TRUE(file.ends_with("\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n"));
}

// An empty password stands for a file opened without one.
struct FixtureCase {
    const char* file;
    const char* password;
};

class WholeRewrite : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(WholeRewrite, GivesACleanFileWithTheSamePagesAndText) {
    const FixtureCase& c = GetParam();
    const std::string source_path = fixture_path(c.file);
    auto doc = open_pdf(read_file(source_path), c.password[0] ? c.password : std::optional<std::string>{});
    ASSERT_TRUE(doc);

    const std::string written = write_or_fail(*doc);
    EXPECT_EQ(write_or_fail(*doc), written);  // the same document, the same bytes
    EXPECT_TRUE(written.starts_with("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    expect_single_classic_table(written);
    // Packed objects must come out as plain ones, the cross-reference stream must give way to the
    // table, and decrypted content must not carry the old encryption dictionary.
    for (const char* gone : {"/ObjStm", "/XRef", "/Encrypt"}) {
        EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    }
    const std::string trailer = written.substr(written.rfind("trailer\n"));
    EXPECT_EQ(trailer.find("/Prev"), std::string::npos) << trailer;
    // Writing must not leave changes behind in the source document.
    EXPECT_TRUE(modified_objects(*doc).empty());

    TempFolder folder;
    const std::string out = folder.write("out.pdf", written);
    const auto check = qpdf_check(out);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    // The source is read with its password and the result without one, so this also shows that the
    // output is readable unencrypted.
    EXPECT_EQ(qpdf_page_count(out), qpdf_page_count(source_path, c.password));
    EXPECT_EQ(pdftotext(out), pdftotext(source_path, c.password));
    // Two empty extractions would compare equal above; finding this known text rules that out.
    EXPECT_NE(pdftotext(out).find("Вторая страница"), std::string::npos);

    auto reopened = open_pdf(written);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pages.size(), doc->pages.size());
    EXPECT_FALSE(reopened->is_encrypted());
}

// The name function is needed because gtest allows only letters, digits and underscores in test
// names, and these file names contain dashes and dots.
INSTANTIATE_TEST_SUITE_P(Fixtures, WholeRewrite,
                         ::testing::Values(FixtureCase{"text.pdf", ""}, FixtureCase{"text-objstm.pdf", ""},
                                           FixtureCase{"text-aes256.pdf", "u"}, FixtureCase{"text-aes128.pdf", "u"},
                                           FixtureCase{"text-rc4.pdf", "u"},
                                           FixtureCase{"text-objstm-aes256.pdf", "u"}),
                         [](const auto& param_info) { return velkora::testing::case_name(param_info.param.file); });

TEST(WriteFullDocument, EmptyDocumentIsCatalogAndPagesWithTheExactTrailer) {
    auto doc = open_pdf(write_empty_pdf());
    ASSERT_TRUE(doc);
    const std::string written = write_or_fail(*doc);
    // The offsets can be checked by hand: the header takes 9 + 6 = 15 bytes, object 1 takes 46 and
    // so object 2 starts at 61, and its 48 bytes put the table at 109.
    const std::string expected =
        "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<</Pages 2 0 R/Type /Catalog>>\nendobj\n"
        "2 0 obj\n<</Count 0/Kids []/Type /Pages>>\nendobj\n"
        "xref\n0 3\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000061 00000 n\r\n"
        "trailer\n<</Root 1 0 R/Size 3>>\nstartxref\n109\n%%EOF\n";
    EXPECT_EQ(written, expected);
}

// A document of three blank pages (objects 3, 5 and 7, contents 4, 6 and 8) with changes.
std::unique_ptr<PdfDocument> three_pages() {
    // The different sizes let a test tell which page is left in the output.
    return open_pdf(write_blank_pages_pdf({{100, 100}, {200, 200}, {300, 300}}));
}

// Starts from the catalog as it stands now, so repeated calls add up. The document must have its
// catalog as object 1.
void change_catalog(PdfDocument& doc, const std::string& key, PdfObject value) {
    PdfDictionary catalog = object_dictionary(doc, 1);
    catalog.insert(key, std::move(value));
    set_object(doc, 1, 0, PdfObject::make_dictionary(std::move(catalog)));
}

TEST(WriteFullDocument, RemovedPagesAreLeftOutAndReferencesToThemReadNull) {
    auto doc = three_pages();
    ASSERT_TRUE(doc);
    // An outline entry pointing at the middle page and an annotation on page 1 whose /P names it.
    PdfDictionary item;
    item.insert("Title", PdfObject::make_string("Middle"));
    item.insert("Dest", PdfObject::make_array({ref(5), name("Fit")}));
    item.insert("Parent", ref(20));
    // Numbers 20 to 22 are picked by hand above the eight objects in the file, so nothing is
    // overwritten.
    set_object(*doc, 21, 0, PdfObject::make_dictionary(item));
    PdfDictionary outlines;
    outlines.insert("Type", name("Outlines"));
    outlines.insert("First", ref(21));
    outlines.insert("Last", ref(21));
    outlines.insert("Count", PdfObject::make_integer(1));
    set_object(*doc, 20, 0, PdfObject::make_dictionary(outlines));
    change_catalog(*doc, "Outlines", ref(20));
    PdfDictionary annot;
    annot.insert("Type", name("Annot"));
    annot.insert("Subtype", name("Text"));
    annot.insert("Rect", PdfObject::make_array({PdfObject::make_integer(0), PdfObject::make_integer(0),
                                                PdfObject::make_integer(10), PdfObject::make_integer(10)}));
    annot.insert("P", ref(5));
    set_object(*doc, 22, 0, PdfObject::make_dictionary(annot));
    PdfDictionary first_page = object_dictionary(*doc, 3);
    first_page.insert("Annots", PdfObject::make_array({ref(22)}));
    set_object(*doc, 3, 0, PdfObject::make_dictionary(first_page));

    // The middle page leaves the tree.
    PdfDictionary pages = object_dictionary(*doc, 2);
    // Kids and Count have to change together, or the tree would announce three pages and hold two.
    pages.insert("Kids", PdfObject::make_array({ref(3), ref(7)}));
    pages.insert("Count", PdfObject::make_integer(2));
    set_object(*doc, 2, 0, PdfObject::make_dictionary(pages));
    auto table = build_page_table(*doc);
    ASSERT_OK(table);
    // Brings the page list in line with the edited tree before the write.
    doc->pages = std::move(*table);

    const std::string written = write_or_fail(*doc);
    EXPECT_EQ(written.find("/MediaBox [0 0 200 200]"), std::string::npos);
    // The closing brackets keep the /Pages node from being counted; they follow directly because
    // Type sorts last among the keys of these pages.
    EXPECT_EQ(occurrences(written, "/Type /Page>>"), 2u);
    // Object 5 still exists and can be reached from here, but it must not bring the page back.
    // Only the reference turns into null; the rest of the array stays.
    EXPECT_NE(written.find("/Dest [null /Fit]"), std::string::npos);
    EXPECT_NE(written.find("/P null"), std::string::npos);

    TempFolder folder;
    const std::string out = folder.write("out.pdf", written);
    const auto check = qpdf_check(out);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    EXPECT_EQ(qpdf_page_count(out), 2);
    auto reopened = open_pdf(written);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->pages.size(), 2u);
    EXPECT_EQ(reopened->pages[1].media_box.x1, 300);
}

TEST(WriteFullDocument, NumbersFollowTheWalkAndOddReferencesBecomeNull) {
    auto doc = three_pages();
    ASSERT_TRUE(doc);
    // Catalog keys in byte order: Extra (missing object), Pages, Same (4 1 R names 4), Type, Zero.
    change_catalog(*doc, "Extra", ref(50));
    // The object has generation 0 in the file, yet this reference must end up at the same new
    // number as the one under Also.
    change_catalog(*doc, "Same", ref(4, 1));
    change_catalog(*doc, "Zero", ref(0));
    change_catalog(*doc, "Also", ref(4));

    const std::string written = write_or_fail(*doc);
    // Walk order: the catalog is 1; its values in key order: Also -> 4 (a content stream, 2),
    // Extra -> 50 (3), Pages -> 2 (4), Same -> 4 again, Zero ignored; then the queue: the pages
    // node marks its kids 3, 5, 7 (5, 6, 7), and the pages their contents 6 and 8 (8, 9).
    EXPECT_NE(written.find("1 0 obj\n<</Also 2 0 R/Extra 3 0 R/Pages 4 0 R/Same 2 0 R/Type "
                           "/Catalog/Zero null>>\nendobj\n"),
              std::string::npos)
        << written.substr(0, 200);
    // The missing object 50 keeps a number and is written as a null object, whereas the reference
    // to object 0 becomes null in place and takes no number.
    EXPECT_NE(written.find("3 0 obj\nnull\nendobj\n"), std::string::npos);
    EXPECT_NE(written.find("4 0 obj\n<</Count 3/Kids [5 0 R 6 0 R 7 0 R]/Type /Pages>>"), std::string::npos);
    expect_single_classic_table(written);
    EXPECT_NE(written.find("8 0 obj\n<</Length 0>>\nstream\n\nendstream\nendobj\n"), std::string::npos);
    // Nine objects and the free entry 0 make a size of 10.
    EXPECT_NE(written.find("trailer\n<</Root 1 0 R/Size 10>>\n"), std::string::npos);
}

TEST(WriteFullDocument, InfoOnlyAsAReferenceAndIdCopied) {
    std::string blank = write_blank_pages_pdf({});
    // Information dictionary as object 5 with a reference, and an /ID.
    const std::string reference_trailer = "<< /Size 6 /Root 1 0 R /Info 5 0 R /ID [<0102> <0304>] >>";
    {
        // The new object goes where the old table began, so the offsets of objects 1 to 4 stay
        // valid.
        std::string file = blank.substr(0, blank.find("xref\n"));
        const std::size_t info_offset = file.size();
        file += "5 0 obj\n<< /Title (Info title) >>\nendobj\n";
        const std::size_t xref = file.size();
        // Skips the 9 bytes of "xref" and "0 5" with their line breaks, then takes five entries of
        // 20 bytes; the entry for object 5 is added after them.
        const std::string table = blank.substr(blank.find("xref\n0 5\n") + 9, 100);
        file += fmt::format("xref\n0 6\n{}{:010} 00000 n \ntrailer\n{}\nstartxref\n{}\n%%EOF\n", table, info_offset,
                            reference_trailer, xref);
        auto doc = open_pdf(file);
        ASSERT_TRUE(doc);
        const std::string written = write_or_fail(*doc);
        // The information dictionary moves from 5 to 2, ahead of what the catalog refers to. Its
        // title is written in hex: 49 6E 66 6F is "Info".
        EXPECT_NE(written.find("2 0 obj\n<</Title <496E666F207469746C65>>>\nendobj"), std::string::npos);
        EXPECT_NE(written.find("trailer\n<</ID [<0102> <0304>]/Info 2 0 R/Root 1 0 R/Size 6>>"), std::string::npos);
        TempFolder folder;
        const std::string out = folder.write("out.pdf", written);
        EXPECT_NE(testing::run_tool({"pdfinfo", out}).output.find("Info title"), std::string::npos);
    }
    {
        std::string file = blank;
        // The trailer text is 25 bytes long and lies behind the objects and the table, so a longer
        // one moves no offset.
        file.replace(file.find("<< /Size 5 /Root 1 0 R >>"), 25,
                     "<< /Size 5 /Root 1 0 R /Info << /Title (Direct) >> >>");
        auto doc = open_pdf(file);
        ASSERT_TRUE(doc);
        const std::string written = write_or_fail(*doc);
        // An information dictionary held directly in the trailer is dropped, and the write still
        // succeeds.
        EXPECT_EQ(written.find("/Info"), std::string::npos);
        EXPECT_NE(written.find("trailer\n<</Root 1 0 R/Size 5>>"), std::string::npos);
    }
}

TEST(WriteFullDocument, RootMustBeAReference) {
    std::string file = write_blank_pages_pdf({});
    const std::string direct_root = "<< /Size 5 /Root << /Type /Catalog /Pages 2 0 R >> >>";
    file.replace(file.find("<< /Size 5 /Root 1 0 R >>"), 25, direct_root);
    auto doc = open_pdf(file);
    // Opening accepts a direct catalog; the refusal comes from the writer, whose message says that
    // the trailer has no /Root reference.
    ASSERT_TRUE(doc);
    const auto written = write_full_document(*doc);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), PdfError::corrupt("в трейлере нет ссылки /Root"));
}

TEST(WriteFullDocument, AnUnreadableReachableObjectFailsTheWholeWrite) {
    std::string file = write_blank_pages_pdf({});
    // Both texts are 7 bytes long, so the offsets still hold.
    file.replace(file.find("4 0 obj"), 7, "9 0 obj");  // the table now points at another object
    auto doc = open_pdf(file);
    ASSERT_TRUE(doc);
    const auto written = write_full_document(*doc);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), PdfErrorKind::BadObject);
    // The error names the number that was asked for, 4, and not the 9 found at that offset.
    EXPECT_EQ(written.error().object_id().number, 4u);
}

TEST(WriteFullDocument, PageDictionariesOutsideAnEmptyPageTreeAreLeftOut) {
    auto doc = open_pdf(write_empty_pdf());
    ASSERT_TRUE(doc);
    PdfDictionary stray;
    stray.insert("Type", name("Page"));
    // Serves as a marker that would show up in the output if the dictionary were written.
    stray.insert("MediaBox", PdfObject::make_array({}));
    // The empty document uses objects 1 and 2, so 3 is free. The page tree has no kids, and the
    // stray page is reached through the catalog alone.
    set_object(*doc, 3, 0, PdfObject::make_dictionary(stray));
    change_catalog(*doc, "Stray", ref(3));
    const std::string written = write_or_fail(*doc);
    EXPECT_NE(written.find("/Stray null"), std::string::npos);
    EXPECT_EQ(written.find("MediaBox"), std::string::npos);
}

}  // namespace
}  // namespace velkora::pdf
