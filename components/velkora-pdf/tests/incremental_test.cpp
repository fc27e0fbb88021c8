/*
 * Checks that edits are appended behind the untouched source bytes with a cross-reference section
 * of the source's own kind, and that signatures are detected from the form dictionary. The update
 * tests open bytes as a document, store changed objects in it and have the whole new file returned
 * as a string. They then compare the part behind the source, or open the result again and run
 * outside tools on it. The source string is kept beside the document because its length is where
 * the appended part begins. The signature tests write no update: they change the catalog in memory
 * and query the document directly.
 */
#include "velkora-pdf/incremental.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/writer.hpp"
#include "velkora-test-support/test_names.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::name;
using testing::object_dictionary;
using testing::open_pdf;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::read_file;
using testing::ref;
using testing::run_tool;
using testing::TempFolder;

// A failed update is recorded and the caller goes on with an empty string. The error is read only
// when the expectation fails, since the operands streamed into it are not evaluated otherwise.
std::string update_or_fail(const PdfDocument& doc) {
    auto bytes = write_incremental_update(doc);
    EXPECT_TRUE(bytes.has_value()) << pdf_error_to_string(bytes.error());
    return bytes.value_or("");
}

// Gives the information dictionary a new title, as an edit of the document.
void retitle(PdfDocument& doc, const std::string& title) {
    // Copies the dictionary, changes one key and stores it under the same number and generation,
    // so the other entries survive and existing references still reach it. The document must have
    // an information dictionary that is an indirect object.
    const ObjectId info = testing::info_reference(doc);
    PdfDictionary dict = object_dictionary(doc, info.number);
    dict.insert("Title", PdfObject::make_string(title));
    set_object(doc, info.number, info.generation, PdfObject::make_dictionary(std::move(dict)));
}

// Gives only what the tool printed; the exit code is dropped.
std::string tool_output(const std::vector<std::string>& arguments) { return run_tool(arguments).output; }

TEST(IncrementalUpdate, WithoutChangesTheSourceBytesComeBackUnchanged) {
    // The password is passed for each file, though only the encrypted one needs it. Comparing
    // whole files shows that not even an empty section is appended.
    for (const char* file : {"text.pdf", "text-objstm.pdf", "text-aes256.pdf"}) {
        const std::string bytes = read_file(fixture_path(file));
        auto doc = open_pdf(bytes, "u");
        ASSERT_TRUE(doc);
        EXPECT_EQ(update_or_fail(*doc), bytes) << file;
    }
}

TEST(IncrementalUpdate, EncryptedFilesWithChangesAreRefused) {
    auto doc = open_pdf(read_file(fixture_path("text-aes256.pdf")), "u");
    ASSERT_TRUE(doc);
    // The edit is what brings on the refusal: the same file without changes comes back as it was.
    retitle(*doc, "New");
    const auto update = write_incremental_update(*doc);
    ASSERT_FALSE(update);
    EXPECT_EQ(pdf_error_to_string(update.error()),
              "правка не выполнена: зашифрованный файл сохраняется только полной перезаписью");
}

// The parameter is a fixture's file name, so one test body covers both kinds of cross-reference
// section.
class UpdateOfFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdateOfFixture, AppendsACleanSectionOfTheSameKindThatShowsTheChange) {
    const std::string source = read_file(fixture_path(GetParam()));
    auto doc = open_pdf(source);
    ASSERT_TRUE(doc);
    // Read from the source before the edit and compared after reopening: a file with a table must
    // get a table, one with a stream a stream.
    const bool stream_section = doc->xref().newest_is_stream;
    retitle(*doc, "Changed title");
    // Twice in a row: the second update's /Prev names the first one's section.
    const std::string once = update_or_fail(*doc);
    ASSERT_TRUE(once.starts_with(source));
    auto reopened = open_pdf(once);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->xref().newest_is_stream, stream_section);
    retitle(*reopened, "Changed twice");
    const std::string twice = update_or_fail(*reopened);
    ASSERT_TRUE(twice.starts_with(once));
    // The search starts where the first update ends, so that update's own /Prev cannot match. The
    // expected offset is that of the first update's section, which the reopened document reports
    // as its newest.
    EXPECT_NE(twice.find(fmt::format("/Prev {}", reopened->xref().startxref), once.size()), std::string::npos);

    TempFolder folder;
    // Both results go through the same checks; in the second file the later title has to win over
    // the one from the first update.
    for (const auto& [file, title] : {std::pair{folder.write("once.pdf", once), "Changed title"},
                                      std::pair{folder.write("twice.pdf", twice), "Changed twice"}}) {
        const auto check = qpdf_check(file);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
        EXPECT_NE(tool_output({"pdfinfo", file}).find(title), std::string::npos);
        EXPECT_EQ(testing::qpdf_page_count(file), 3);
        // Only the title changed, so the page text must equal that of the fixture.
        EXPECT_EQ(testing::pdftotext(file), testing::pdftotext(fixture_path(GetParam())));
    }
}

// Test names are made from the file names, which hold characters that a test name may not contain.
INSTANTIATE_TEST_SUITE_P(Fixtures, UpdateOfFixture, ::testing::Values("text.pdf", "text-objstm.pdf"),
                         [](const auto& param_info) { return velkora::testing::case_name(param_info.param); });

// A one-page blank file with the trailer's /Size replaced.
std::string blank_with_size(std::string_view size) {
    std::string file = write_blank_pages_pdf({});
    // Replaces the seven characters of the old entry. A longer value moves no offset, because the
    // trailer lies behind the objects and the table.
    file.replace(file.find("/Size 5"), 7, fmt::format("/Size {}", size));
    return file;
}

// Creates or replaces the object with generation 0. A small integer makes a body of known length:
// "3 0 obj", "3" and "endobj", each with its line feed, are 8 + 2 + 7 = 17 bytes.
void store_integer(PdfDocument& doc, std::uint32_t number, std::int64_t value) {
    set_object(doc, number, 0, PdfObject::make_integer(value));
}

// `update` must begin with `source`. If it is shorter, as the empty string of a failed update is,
// substr throws.
std::string update_part(const std::string& update, const std::string& source) { return update.substr(source.size()); }

TEST(IncrementalUpdate, ClassicTableHasOneSubsectionPerRunOfNumbers) {
    const std::string source = write_blank_pages_pdf({{100, 100}, {200, 200}, {300, 300}});
    auto doc = open_pdf(source);
    ASSERT_TRUE(doc);
    // Stored out of order on purpose, so that the ascending output must come from the writer. 3, 4
    // and 5 form one run and 9 stands alone.
    for (const std::uint32_t number : {9u, 3u, 5u, 4u}) store_integer(*doc, number, number);
    const std::string update = update_part(update_or_fail(*doc), source);
    const std::size_t xref = update.find("xref\n");
    ASSERT_NE(xref, std::string::npos);
    const std::string table = update.substr(xref);
    // Objects in ascending order; the offsets of the table count from the start of the file.
    EXPECT_TRUE(update.starts_with("3 0 obj\n3\nendobj\n4 0 obj\n4\nendobj\n"));
    // The runs give the headers "3 3" and "9 1". With 17 bytes an object, the four start at 0, 17,
    // 34 and 51 behind the source, and the table offset is likewise moved by the source's length.
    // /Size is 9 + 1 = 10.
    const std::string expected = fmt::format(
        "xref\n3 3\n{:010} 00000 n\r\n{:010} 00000 n\r\n{:010} 00000 n\r\n9 1\n{:010} 00000 n\r\n"
        "trailer\n<</Prev {}/Root 1 0 R/Size 10>>\nstartxref\n{}\n%%EOF\n",
        source.size(), source.size() + 17, source.size() + 34, source.size() + 51, doc->xref().startxref,
        source.size() + xref);
    EXPECT_EQ(table, expected);
}

TEST(IncrementalUpdate, SizeIsTheLargerOfTheOldSizeAndTheHighestChangedNumber) {
    const std::pair<std::string, std::string> cases[] = {
        {"12", "/Size 12"},    // old /Size wins
        {"5", "/Size 10"},     // object 9 changed
        {"12.5", "/Size 10"},  // a /Size with a fraction counts as 0
        {"12.0", "/Size 12"},  // a whole real counts
    };
    for (const auto& [size, expected] : cases) {
        const std::string source = blank_with_size(size);
        auto doc = open_pdf(source);
        ASSERT_TRUE(doc);
        // Changing object 9 asks for a /Size of at least 10, which an old value of 12 exceeds and
        // one of 5 does not.
        store_integer(*doc, 9, 1);
        const std::string update = update_or_fail(*doc);
        // The closing brackets keep "/Size 12" from matching the start of a longer number such as
        // 12.5, and starting behind the source leaves its own trailer out of the search.
        EXPECT_NE(update.find(expected + ">>", source.size()), std::string::npos) << size << "\n"
                                                                                  << update.substr(source.size());
    }
    // Changed objects below /Size keep it.
    const std::string source = blank_with_size("12");
    auto doc = open_pdf(source);
    ASSERT_TRUE(doc);
    // Object 7 alone would need only 8, so the old 12 stays.
    store_integer(*doc, 7, 1);
    EXPECT_NE(update_or_fail(*doc).find("/Size 12>>", source.size()), std::string::npos);
}

TEST(IncrementalUpdate, OneLineFeedOnlyWhenTheSourceDoesNotEndALine) {
    const std::string blank = write_blank_pages_pdf({});
    // The three endings are a file with its last line feed cut off, the file as written, and one
    // that ends in a carriage return. The carriage return already ends the line, so nothing is put
    // in between.
    for (const auto& [source, separator] :
         {std::pair{blank.substr(0, blank.size() - 1), std::string("\n")}, std::pair{blank, std::string()},
          std::pair{blank.substr(0, blank.size() - 1) + "\r", std::string()}}) {
        auto doc = open_pdf(source);
        ASSERT_TRUE(doc);
        store_integer(*doc, 5, 1);
        const std::string update = update_or_fail(*doc);
        ASSERT_TRUE(update.starts_with(source));
        // "5 0 obj" is seven characters long, so the compared piece is exactly the separator and
        // the header of the first object.
        EXPECT_EQ(update.substr(source.size(), separator.size() + 7), separator + "5 0 obj");
    }
}

// A blank file of three pages rewritten by qpdf with a cross-reference stream.
std::string xref_stream_file(const TempFolder& folder) {
    const std::string classic = folder.write("classic.pdf",
                                             write_blank_pages_pdf({{100, 100}, {200, 200}, {300, 300}}));
    const std::string converted = (folder.path() / "stream.pdf").string();
    // Object streams can only be listed by a cross-reference stream, so asking qpdf to generate
    // them also brings the kind of section needed here.
    EXPECT_EQ(run_tool({"qpdf", "--object-streams=generate", classic, converted}).exit_code, 0);
    return read_file(converted);
}

TEST(IncrementalUpdate, CrossReferenceStreamListsItselfWithoutFilter) {
    TempFolder folder;
    const std::string source = xref_stream_file(folder);
    auto doc = open_pdf(source);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->xref().newest_is_stream);
    const std::int64_t old_size = *dict_get_integer(doc->trailer(), "Size");
    // Leaves a gap above the old numbers so that /Index needs a second run. If the old /Size were
    // 10, the new object would be 14, the section's stream 15 and the new /Size 16.
    const std::uint32_t changed = static_cast<std::uint32_t>(old_size) + 4;
    // The pages node stored again unchanged, and a new integer object.
    auto pages = load_object(*doc, 2, 0);
    ASSERT_OK(pages);
    // Storing an object counts as a change even when its value is the same, so node 2 appears in
    // the new section.
    set_object(*doc, 2, 0, std::move(*pages));
    store_integer(*doc, changed, 1);
    const std::string bytes = update_or_fail(*doc);

    auto updated = open_pdf(bytes);
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->xref().newest_is_stream);
    const std::uint64_t section = updated->xref().startxref;
    // startxref leads to the stream object itself, which takes the number after the highest
    // changed one.
    EXPECT_TRUE(bytes.substr(section).starts_with(fmt::format("{} 0 obj\n<<", changed + 1)));
    // The new section's own dictionary (the document's trailer merges older sections' keys).
    PdfCursor cursor(bytes, section);
    auto xref_stream = parse_indirect_object(cursor, {});
    ASSERT_OK(xref_stream);
    ASSERT_TRUE(xref_stream->object.stream());
    const PdfDictionary& trailer = xref_stream->object.stream()->dict;
    // One more than the stream's own number, because the stream is part of the count.
    EXPECT_EQ(*dict_get(trailer, "Size"), PdfObject::make_integer(changed + 2));
    EXPECT_EQ(*dict_get(trailer, "Prev"), PdfObject::make_integer(static_cast<std::int64_t>(doc->xref().startxref)));
    // Pairs of first number and count: one object from 2, then two from `changed`, the integer and
    // the stream that lists it.
    EXPECT_EQ(*dict_get(trailer, "Index"),
              PdfObject::make_array({PdfObject::make_integer(2), PdfObject::make_integer(1),
                                     PdfObject::make_integer(changed), PdfObject::make_integer(2)}));
    EXPECT_FALSE(dict_contains_key(trailer, "Filter"));
    // Each row takes 1 + 4 + 2 = 7 bytes: the type, the offset and the generation.
    EXPECT_EQ(*dict_get(trailer, "W"), PdfObject::make_array({PdfObject::make_integer(1), PdfObject::make_integer(4),
                                                              PdfObject::make_integer(2)}));
    // Its own row: type 1 at its own offset.
    auto own = updated->xref().entries.find(changed + 1);
    ASSERT_NE(own, updated->xref().entries.end());
    // std::get throws if the entry is of another kind, so this also checks that the stream lies
    // directly in the file and not inside an object stream.
    EXPECT_EQ(std::get<XrefInFile>(own->second).offset, section);
    EXPECT_EQ(*load_object(*updated, changed, 0), PdfObject::make_integer(1));

    const auto check = qpdf_check(folder.write("updated.pdf", bytes));
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
}

// Signature test on a blank document whose catalog gets the given /AcroForm value; `extra`
// objects are stored first.
bool signed_with(PdfObject acro_form, std::vector<std::pair<std::uint32_t, PdfObject>> extra = {}) {
    auto doc = open_pdf(write_blank_pages_pdf({}));
    if (!doc) return false;
    for (auto& [number, object] : extra) set_object(*doc, number, 0, std::move(object));
    // Object 1 is the catalog of a blank file. The changed copy is only stored in memory, so the
    // query has to see edits that are not yet written.
    PdfDictionary catalog = object_dictionary(*doc, 1);
    catalog.insert("AcroForm", std::move(acro_form));
    set_object(*doc, 1, 0, PdfObject::make_dictionary(std::move(catalog)));
    return document_is_signed(*doc);
}

// /Fields is empty, so the flags alone decide the answer.
PdfObject form_with_flags(PdfObject flags) {
    PdfDictionary form;
    form.insert("SigFlags", std::move(flags));
    form.insert("Fields", PdfObject::make_array({}));
    return PdfObject::make_dictionary(std::move(form));
}

// Without /SigFlags only the fields can make the document count as signed.
PdfObject form_with_fields(PdfArray fields) {
    PdfDictionary form;
    form.insert("Fields", PdfObject::make_array(std::move(fields)));
    return PdfObject::make_dictionary(std::move(form));
}

// The optional separates a field without /V from one whose /V is null; the tests below treat the
// two differently.
PdfObject field(const char* type, std::optional<PdfObject> value) {
    PdfDictionary dict;
    dict.insert("FT", name(type));
    dict.insert("T", PdfObject::make_string("Signature1"));
    if (value) dict.insert("V", std::move(*value));
    return PdfObject::make_dictionary(std::move(dict));
}

TEST(DocumentIsSigned, SigFlagsLowestBitOrATopLevelSignatureFieldWithAValue) {
    // 3 is binary 11 and has the lowest bit set, 2 is binary 10 and has not. The real 1.0 is whole
    // and counts as 1, while 1.5 is no flag value. The flags may also be reached through a
    // reference.
    EXPECT_TRUE(signed_with(form_with_flags(PdfObject::make_integer(3))));
    EXPECT_TRUE(signed_with(form_with_flags(PdfObject::make_real(1.0))));
    EXPECT_TRUE(signed_with(form_with_flags(ref(10)), {{10, PdfObject::make_integer(1)}}));
    EXPECT_FALSE(signed_with(form_with_flags(PdfObject::make_integer(2))));
    EXPECT_FALSE(signed_with(form_with_flags(PdfObject::make_real(1.5))));

    // Having the /V key is enough: a null value counts, and so does the reference to object 11,
    // which is stored nowhere. Without the key, or with a text field, the answer is no.
    EXPECT_TRUE(signed_with(form_with_fields({field("Sig", PdfObject())})));
    EXPECT_TRUE(signed_with(form_with_fields({ref(10)}), {{10, field("Sig", ref(11))}}));
    EXPECT_FALSE(signed_with(form_with_fields({field("Sig", std::nullopt)})));
    EXPECT_FALSE(signed_with(form_with_fields({field("Tx", PdfObject::make_string("v"))})));
    // An unreadable element is skipped; the next one still counts.
    EXPECT_TRUE(signed_with(form_with_fields({ref(90), field("Sig", PdfObject())})));

    // Only the top level of /Fields is looked at.
    PdfDictionary parent;
    parent.insert("T", PdfObject::make_string("Group"));
    // The child would count if it stood in /Fields itself, so only its place under /Kids makes the
    // difference.
    parent.insert("Kids", PdfObject::make_array({field("Sig", PdfObject())}));
    EXPECT_FALSE(signed_with(form_with_fields({PdfObject::make_dictionary(parent)})));

    // A form that is not a dictionary, whether given directly or behind a reference, means
    // unsigned and raises no error.
    EXPECT_FALSE(signed_with(PdfObject()));
    EXPECT_FALSE(signed_with(ref(77)));  // a reference to nothing
    EXPECT_FALSE(signed_with(PdfObject::make_array({})));
}

TEST(DocumentIsSigned, UnsignedFixturesAreNotSigned) {
    auto doc = open_pdf(read_file(fixture_path("text.pdf")));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(document_is_signed(*doc));
}

}  // namespace
}  // namespace velkora::pdf
