// Files encrypted by qpdf in every supported way, opened with the user and the owner password
// and compared object by object with qpdf's own decryption of the same file.

#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/parser.hpp"

#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;

// One row of encrypted.txt. The name is the middle part of the file names, and the two passwords
// are those that open the file.
struct EncryptedFixture {
    std::string name;
    std::string user;  // empty: the file opens without a password
    std::string owner;
};

// GoogleTest finds this overload through the namespace of its argument and prints the name of a
// parameter instead of its raw bytes.
void PrintTo(const EncryptedFixture& fixture, std::ostream* out) { *out << fixture.name; }

std::vector<EncryptedFixture> encrypted_fixtures() {
    std::vector<EncryptedFixture> fixtures;
    std::istringstream lines(read_file(fixture_path("encrypted.txt")));
    // A row has three fields separated by white space, and the loop ends at the first row that
    // cannot be read in full. An empty field cannot be written in such a row, so "-" stands for an
    // empty user password.
    for (EncryptedFixture f; lines >> f.name >> f.user >> f.owner;) {
        if (f.user == "-") f.user.clear();
        fixtures.push_back(f);
    }
    return fixtures;
}

// A failure to open is recorded and null is returned, so callers must check the pointer before
// they use it. With std::nullopt no password is offered.
std::unique_ptr<PdfDocument> open_file(const std::string& file, std::optional<std::string> password) {
    auto doc = load_pdf_document(read_file(fixture_path(file)), std::move(password));
    EXPECT_TRUE(doc.has_value()) << file << ": " << pdf_error_to_string(doc.error());
    return doc ? std::move(*doc) : nullptr;
}

// False for objects that are not streams and for streams without /Type, so callers can pass
// whatever they have loaded.
bool is_stream_of_type(const PdfObject& object, std::string_view type) {
    const PdfStream* stream = object.stream();
    return stream && stream->dict.find("Type") && stream->dict.find("Type")->is_name(type);
}

// A stream's dictionary without the entries that describe how its bytes are stored, and the
// bytes decoded: qpdf's decryption may store a stream otherwise (it writes XMP metadata
// uncompressed), and AES padding changes /Length.
PdfObject comparable(const PdfDocument& doc, PdfObject object) {
    // The object was taken by value, so these changes do not reach the caller's copy. Anything but
    // a stream is compared as it is.
    PdfStream* stream = object.stream();
    if (!stream) return object;
    auto decoded = decode_stream(doc, stream->dict, stream->data);
    EXPECT_TRUE(decoded.has_value());
    stream->data = decoded ? decoded->data : std::string{};
    // Decoding needs these entries, so they are removed only after it. If they stayed, two streams
    // with equal content but different storage would compare unequal.
    for (std::string_view key : {"Length", "Filter", "DecodeParms"}) stream->dict.erase(key);
    return object;
}

// Every object of qpdf's decrypted file reads the same in ours. Cross-reference and object
// streams are qpdf's own rewrite and are left out; the objects packed in them are compared one
// by one.
void expect_same_objects(const PdfDocument& ours, const PdfDocument& decrypted, const std::string& name) {
    // Counts the comparisons, so that a table with few usable entries cannot let the test pass
    // without having checked much.
    std::size_t compared = 0;
    // Objects are matched by number alone, which relies on the decrypted file keeping the numbers
    // of the encrypted one.
    for (const auto& [number, entry] : decrypted.xref().entries) {
        if (std::holds_alternative<XrefFree>(entry)) continue;
        auto expected = load_object(decrypted, number, 0);
        ASSERT_OK(expected);
        if (is_stream_of_type(*expected, "XRef") || is_stream_of_type(*expected, "ObjStm")) continue;
        auto actual = load_object(ours, number, 0);
        ASSERT_OK(actual);
        EXPECT_EQ(comparable(ours, *actual), comparable(decrypted, *expected)) << name << " object " << number;
        ++compared;
    }
    EXPECT_GE(compared, 12u) << name;
}

// For the name "r4-aes" the pair of files is enc-r4-aes.pdf and enc-r4-aes.decrypted.pdf.
class EncryptedFile : public ::testing::TestWithParam<EncryptedFixture> {
protected:
    std::string file() const { return "enc-" + GetParam().name + ".pdf"; }
    std::string decrypted_file() const { return "enc-" + GetParam().name + ".decrypted.pdf"; }
};

TEST_P(EncryptedFile, UserPasswordDecryptsAsQpdfDoes) {
    const auto& f = GetParam();
    // A fixture with an empty user password is opened with no password at all, which checks that
    // such files open unasked.
    auto ours = open_file(file(), f.user.empty() ? std::nullopt : std::optional(f.user));
    auto decrypted = open_file(decrypted_file(), std::nullopt);
    ASSERT_TRUE(ours && decrypted);
    EXPECT_TRUE(ours->is_encrypted());
    EXPECT_FALSE(decrypted->is_encrypted());
    expect_same_objects(*ours, *decrypted, f.name);
    EXPECT_EQ(ours->pages, decrypted->pages);
}

// Whichever of the two passwords is given, the decrypted objects must be the same, so the
// comparison is the one used for the user password.
TEST_P(EncryptedFile, OwnerPasswordOpensTheSame) {
    const auto& f = GetParam();
    auto ours = open_file(file(), f.owner);
    auto decrypted = open_file(decrypted_file(), std::nullopt);
    ASSERT_TRUE(ours && decrypted);
    expect_same_objects(*ours, *decrypted, f.name);
}

TEST_P(EncryptedFile, WrongOrMissingPassword) {
    const auto& f = GetParam();
    // This holds for fixtures with an empty user password too: a given password that does not fit
    // is an error even where giving none succeeds.
    auto wrong = load_pdf_document(read_file(fixture_path(file())), std::string("wrong"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind(), PdfErrorKind::WrongPassword);
    EXPECT_EQ(pdf_error_to_string(wrong.error()), "неверный пароль");

    auto none = load_pdf_document(read_file(fixture_path(file())));
    if (f.user.empty()) {
        EXPECT_TRUE(none.has_value()) << "an empty user password opens without a question";
    } else {
        ASSERT_FALSE(none.has_value());
        EXPECT_EQ(none.error().kind(), PdfErrorKind::PasswordRequired);
        EXPECT_EQ(pdf_error_to_string(none.error()), "файл защищён паролем");
    }
}

// Test names may hold only letters, digits and underscores, so hyphens are dropped and "r4-aes"
// becomes "r4aes". The fixture names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Qpdf, EncryptedFile, ::testing::ValuesIn(encrypted_fixtures()), [](const auto& param_info) {
    std::string name = param_info.param.name;
    std::erase(name, '-');
    return name;
});

// The object the trailer's /Encrypt refers to, as stored in the file.
PdfObject stored_object(const PdfDocument& doc, std::uint32_t number) {
    // Reads the object straight from the bytes of the file, past the decryption done by
    // load_object. std::get throws for an entry of another kind, so this works only for objects
    // that have an offset of their own.
    const auto& at = std::get<XrefInFile>(doc.xref().entries.at(number));
    PdfCursor cursor(doc.bytes(), at.offset);
    auto parsed = parse_indirect_object(cursor, {});
    EXPECT_TRUE(parsed.has_value());
    return parsed ? parsed->object : PdfObject{};
}

// In bits the lengths are 40 for revision 2, 128 for revisions 3 and 4, and 256 for revisions 5
// and 6.
TEST(EncryptedFiles, KeyLengthsFollowRevisionAndLength) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {{"r2", 5},      {"r3", 16}, {"r4-rc4", 16},
                                                                    {"r4-aes", 16}, {"r5", 32}, {"r6", 32}};
    for (const auto& [name, length] : cases) {
        auto doc = open_file("enc-" + name + ".pdf", std::string("user"));
        ASSERT_TRUE(doc && doc->crypt());
        EXPECT_EQ(doc->crypt()->file_key.size(), length) << name;
    }
}

TEST(EncryptedFiles, TheEncryptDictionaryAndCrossReferenceStreamsStayAsStored) {
    auto doc = open_file("enc-r6-objstm.pdf", std::string("user"));
    ASSERT_TRUE(doc && doc->crypt());
    const std::uint32_t encrypt = doc->trailer().find("Encrypt")->reference()->number;
    EXPECT_EQ(doc->crypt()->encrypt_dict_number, encrypt);
    auto loaded = load_object(*doc, encrypt, 0);
    ASSERT_OK(loaded);
    EXPECT_EQ(*loaded, stored_object(*doc, encrypt));
    // Decryption would alter the strings of this dictionary, so the equality above says something
    // only if there are strings in it.
    EXPECT_TRUE(loaded->dictionary()->find("Perms")->string());

    // Object 0 heads the list of free objects and is no stream, so 0 can mean "not found". The
    // stream is recognised by its offset, which is the one that startxref gives.
    std::uint32_t xref_stream = 0;
    for (const auto& [number, entry] : doc->xref().entries)
        if (const auto* at = std::get_if<XrefInFile>(&entry); at && at->offset == doc->xref().startxref)
            xref_stream = number;
    ASSERT_NE(xref_stream, 0u);
    auto stream = load_object(*doc, xref_stream, 0);
    ASSERT_OK(stream);
    EXPECT_TRUE(is_stream_of_type(*stream, "XRef"));
    EXPECT_EQ(*stream, stored_object(*doc, xref_stream));
}

TEST(EncryptedFiles, MetadataIsDecryptedUnlessEncryptMetadataIsFalse) {
    for (const auto& [name, stored] : {std::pair{"r4-aes-cleartext-metadata", true}, {"r4-aes", false}}) {
        auto doc = open_file(std::string("enc-") + name + ".pdf", std::string("user"));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->crypt()->encrypt_metadata, !stored) << name;
        auto catalog = resolve_object(*doc, *doc->trailer().find("Root"));
        ASSERT_OK(catalog);
        const std::uint32_t metadata = catalog->dictionary()->find("Metadata")->reference()->number;
        auto loaded = load_object(*doc, metadata, 0);
        ASSERT_OK(loaded);
        // Metadata stored in the clear must load just as stored, and encrypted metadata must
        // differ from its stored form. Comparing the equality with the flag covers both cases.
        EXPECT_EQ(*loaded == stored_object(*doc, metadata), stored) << name;
        auto decoded = decode_stream(*doc, loaded->stream()->dict, loaded->stream()->data);
        ASSERT_OK(decoded);
        EXPECT_TRUE(decoded->data.starts_with("<?xpacket")) << name;
    }
}

// The tails bring the passwords to 36 and 131 bytes, and both must open their file, so the bytes
// past 32 and 127 are ignored. With 126 bytes one that counts is missing, which shows that the
// limit is not lower.
TEST(EncryptedFiles, PasswordsCountWithTheirFirst32Or127Bytes) {
    EXPECT_TRUE(open_file("enc-r3-long-password.pdf", std::string(32, 'p') + "tail"));
    EXPECT_TRUE(open_file("enc-r6-long-password.pdf", std::string(127, 'p') + "tail"));
    auto shorter = load_pdf_document(read_file(fixture_path("enc-r6-long-password.pdf")), std::string(126, 'p'));
    ASSERT_FALSE(shorter.has_value());
    EXPECT_EQ(shorter.error().kind(), PdfErrorKind::WrongPassword);
}

}  // namespace
}  // namespace velkora::pdf
