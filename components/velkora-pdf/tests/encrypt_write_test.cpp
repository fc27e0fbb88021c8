/*
 * Checks encryption on writing, from the key material up to whole files. The lower tests take what
 * build_encryption, encrypt_bytes and encrypt_object produce and turn it back with the library's
 * own decryption functions. The ProtectedSave tests write documents and read them again with the
 * library's loader, some of them also with qpdf and pdftotext, so that a mistake shared by writer
 * and loader still shows. An EncryptionSetup carries the file key, the document identifier and the
 * encryption dictionary; it is built first and passed by pointer to write_full_document, which
 * writes in the clear when it gets none.
 */
#include "velkora-pdf/encrypt_write.hpp"

#include <string>

#include <gtest/gtest.h>

#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/writer.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::name;
using testing::open_pdf;
using testing::pdftotext;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::qpdf_page_count;
using testing::read_file;
using testing::ref;
using testing::run_tool;
using testing::TempFolder;

// A failed build is recorded as a test failure and an empty setup is returned, so the caller runs
// on with empty values. The error text is read only when the expectation fails, since a successful
// result holds no error.
EncryptionSetup setup_for(std::string_view user, std::string_view owner = {}) {
    auto setup = build_encryption(user, owner);
    EXPECT_TRUE(setup.has_value()) << pdf_error_to_string(setup.error());
    return setup.value_or(EncryptionSetup{});
}

// Gives an empty string for a missing key or a value of another type, so a size check such as 48
// for /O fails normally instead of dereferencing null.
std::string string_entry(const EncryptionSetup& setup, std::string_view key) {
    const PdfObject* value = dict_get(setup.encrypt_dict, key);
    return value && value->string() ? *value->string() : std::string();
}

TEST(BuildEncryption, DictionaryHasExactlyTheRevision6EntriesInKeyOrder) {
    const EncryptionSetup setup = setup_for("u");
    EXPECT_EQ(setup.file_key.size(), 32u);
    EXPECT_EQ(setup.document_id.size(), 16u);
    std::string keys;
    // Joining the keys in iteration order lets one comparison catch a missing entry, an extra
    // entry and a wrong order.
    for (const auto& entry : setup.encrypt_dict) keys += "/" + entry.key();
    EXPECT_EQ(keys, "/CF/EncryptMetadata/Filter/Length/O/OE/P/Perms/R/StmF/StrF/U/UE/V");
    // A hash of 32 bytes, a validation salt of 8 and a key salt of 8 make 48.
    EXPECT_EQ(string_entry(setup, "O").size(), 48u);
    EXPECT_EQ(string_entry(setup, "U").size(), 48u);
    EXPECT_EQ(string_entry(setup, "OE").size(), 32u);
    EXPECT_EQ(string_entry(setup, "UE").size(), 32u);
    EXPECT_EQ(string_entry(setup, "Perms").size(), 16u);
    // In 32 bits -4 is 0xFFFFFFFC: all bits are set except the lowest two.
    EXPECT_EQ(*dict_get(setup.encrypt_dict, "P"), PdfObject::make_integer(-4));

    std::string cf;
    write_object(*dict_get(setup.encrypt_dict, "CF"), cf);
    EXPECT_EQ(cf, "<</StdCF <</AuthEvent /DocOpen/CFM /AESV3/Length 32>>>>");

    // /Perms decrypts with the file key to -4 in 64 bits, "T" and "adb".
    const std::string perms = aes_decrypt_no_iv(setup.file_key, string_entry(setup, "Perms"));
    // The low byte comes first, so -4 widened to 64 bits is FC and seven times FF; with one byte
    // for "T" and three for "adb" that makes 12. The last four of the 16 bytes are left out of the
    // comparison.
    EXPECT_EQ(perms.substr(0, 12), std::string("\xFC\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                               "Tadb",
                                               12));
    // /UE gives the file key back under the hash of the user password and the user key salt.
    const std::string u = string_entry(setup, "U");
    // The salt at offset 40 leads to the key that unwraps /UE, whereas the one at offset 32 serves
    // to check the password.
    EXPECT_EQ(aes_decrypt_no_iv(hash_r6_password("u", u.substr(40, 8), {}, 6), string_entry(setup, "UE")),
              setup.file_key);
    // Hashing with the salt at offset 32 must give the first 32 bytes of /U again, which is how a
    // reader recognises the user password.
    EXPECT_EQ(hash_r6_password("u", u.substr(32, 8), {}, 6), u.substr(0, 32));
}

// The password is the same both times, so a difference can only come from values drawn anew for
// each setup.
TEST(BuildEncryption, EverySaveDrawsNewKeysSaltsAndIdentifier) {
    const EncryptionSetup a = setup_for("same");
    const EncryptionSetup b = setup_for("same");
    EXPECT_NE(a.file_key, b.file_key);
    EXPECT_NE(a.document_id, b.document_id);
    for (const char* key : {"O", "U", "OE", "UE", "Perms"}) {
        EXPECT_NE(string_entry(a, key), string_entry(b, key)) << key;
    }
}

// The stored size is 16 bytes of vector plus the text with 1 to 16 bytes of padding: 15 bytes
// become 16 + 16 = 32, while 16 bytes already fill a block and get a whole extra one, 16 + 32 =
// 48.
TEST(EncryptBytes, PadsToWholeBlocksBehindARandomVector) {
    const std::string key(32, '\x07');
    // The first element names the pair type so that the type of the list can be deduced; the other
    // braces are converted to it.
    for (const auto& [plain, size] : {std::pair<std::string, std::size_t>{"", 32},
                                      {std::string(15, 'a'), 32},
                                      {std::string(16, 'a'), 48},
                                      {std::string(33, 'a'), 64}}) {
        auto encrypted = encrypt_bytes(key, plain);
        ASSERT_OK(encrypted);
        EXPECT_EQ(encrypted->size(), size);
        EXPECT_EQ(aes_cbc_decrypt(key, *encrypted), plain);
    }
    // Equal text under an equal key must still come out different, because the vector is new in
    // each call.
    EXPECT_NE(*encrypt_bytes(key, "x"), *encrypt_bytes(key, "x"));
    // A key of five bytes is refused with an error result.
    EXPECT_EQ(encrypt_bytes("short", "x").error().kind(), PdfErrorKind::EditFailed);
}

TEST(EncryptObject, EncryptsStringsAndStreamBodiesButNotCrossReferenceStreams) {
    const std::string key(32, '\x01');
    PdfDictionary stream_dict;
    stream_dict.insert("Note", PdfObject::make_string("in dict"));
    PdfDictionary dict;
    dict.insert("S", PdfObject::make_string("secret"));
    // One string sits among a name, an integer and a reference, which must come out unchanged. The
    // reference is compared as it stands and is not followed.
    dict.insert("A",
                PdfObject::make_array({PdfObject::make_string("x"), name("Keep"), PdfObject::make_integer(3), ref(4)}));
    dict.insert("St", PdfObject::make_stream(PdfStream{stream_dict, "body"}));
    PdfObject value = PdfObject::make_dictionary(dict);
    // The value is changed in place, and the call descends through dictionaries, arrays and the
    // dictionary of a nested stream.
    ASSERT_OK(encrypt_object(key, value));

    const PdfDictionary& out = *value.dictionary();
    EXPECT_EQ(aes_cbc_decrypt(key, *dict_get(out, "S")->string()), "secret");
    const PdfArray& items = *dict_get(out, "A")->array();
    EXPECT_EQ(aes_cbc_decrypt(key, *items[0].string()), "x");
    EXPECT_EQ(items[1], name("Keep"));
    EXPECT_EQ(items[2], PdfObject::make_integer(3));
    EXPECT_EQ(items[3], ref(4));
    const PdfStream& stream = *dict_get(out, "St")->stream();
    EXPECT_EQ(aes_cbc_decrypt(key, stream.data), "body");
    EXPECT_EQ(aes_cbc_decrypt(key, *dict_get(stream.dict, "Note")->string()), "in dict");

    PdfDictionary xref_dict;
    xref_dict.insert("Type", name("XRef"));
    xref_dict.insert("ID", PdfObject::make_string("plain"));
    const PdfObject xref = PdfObject::make_stream(PdfStream{xref_dict, "rows"});
    // A reader needs the cross-reference stream before it can find the encryption dictionary, so
    // the whole object has to stay equal to the untouched one, its /ID string included.
    PdfObject xref_copy = xref;
    ASSERT_OK(encrypt_object(key, xref_copy));
    EXPECT_EQ(xref_copy, xref);
}

// The same file in two forms: the bytes go to the loader in this process, the path to the command
// line tools.
struct ProtectedFile {
    std::string bytes;
    std::string path;
};

// text.pdf written whole with a user password.
ProtectedFile protect(const TempFolder& folder, std::string_view user, const std::string& file = "out.pdf") {
    auto doc = open_pdf(read_file(fixture_path("text.pdf")));
    if (!doc) return {};
    // Only a user password is given, so the files made here rely on the default for the owner
    // password.
    const EncryptionSetup setup = setup_for(user);
    auto written = write_full_document(*doc, &setup);
    EXPECT_TRUE(written.has_value()) << pdf_error_to_string(written.error());
    const std::string bytes = written.value_or("");
    return {bytes, folder.write(file, bytes)};
}

TEST(ProtectedSave, OutsideToolsOpenItWithTheUserPasswordAsRevision6Aes256) {
    TempFolder folder;
    const ProtectedFile file = protect(folder, "u");
    const auto check = qpdf_check(file.path, "u");
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    const auto shown = run_tool({"qpdf", "--password=u", "--show-encryption", file.path});
    EXPECT_NE(shown.output.find("R = 6"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("stream encryption method: AESv3"), std::string::npos);
    EXPECT_NE(shown.output.find("string encryption method: AESv3"), std::string::npos);
    const std::string source = fixture_path("text.pdf");
    // Text and page count are compared with those of the unencrypted source, so no expected
    // content has to be written down here.
    EXPECT_EQ(pdftotext(file.path, "u"), pdftotext(source));
    EXPECT_EQ(qpdf_page_count(file.path, "u"), qpdf_page_count(source));
    EXPECT_NE(run_tool({"qpdf", "--password=wrong", "--check", file.path}).exit_code, 0);
    // Text of the file is nowhere in the clear.
    EXPECT_EQ(file.bytes.find("Writer fixture"), std::string::npos);
}

TEST(ProtectedSave, OurLoaderOpensItWithTheUserPasswordOnly) {
    TempFolder folder;
    const ProtectedFile file = protect(folder, "u");
    auto opened = load_pdf_document(file.bytes, "u");
    ASSERT_OK(opened);
    EXPECT_TRUE((*opened)->is_encrypted());
    EXPECT_EQ((*opened)->pages.size(), 3u);
    // Written in the clear again, it still carries the text.
    auto clear = write_full_document(**opened);
    ASSERT_OK(clear);
    EXPECT_EQ(pdftotext(folder.write("clear.pdf", *clear)), pdftotext(fixture_path("text.pdf")));

    // No owner password was given when the file was made, so "o" is simply a wrong one. Giving
    // none at all is a separate kind of error, which lets a caller tell when to ask for a
    // password.
    EXPECT_EQ(load_pdf_document(file.bytes, "o").error().kind(), PdfErrorKind::WrongPassword);
    EXPECT_EQ(load_pdf_document(file.bytes).error().kind(), PdfErrorKind::PasswordRequired);
}

TEST(ProtectedSave, EncryptLastWithIdTwiceAndNewBytesEachTime) {
    TempFolder folder;
    const ProtectedFile a = protect(folder, "u", "a.pdf");
    const ProtectedFile b = protect(folder, "u", "b.pdf");
    EXPECT_NE(a.bytes, b.bytes);
    auto doc = open_pdf(a.bytes, "u");
    ASSERT_TRUE(doc);
    const PdfObject* size = dict_get(doc->trailer(), "Size");
    const PdfObject* encrypt = dict_get(doc->trailer(), "Encrypt");
    ASSERT_TRUE(size && encrypt && encrypt->reference());
    // /Size is one more than the highest object number, so this says that the encryption
    // dictionary has the last number: if it is object 12, /Size is 13.
    EXPECT_EQ(*size, PdfObject::make_integer(encrypt->reference()->number + 1));
    const PdfArray* id = dict_get(doc->trailer(), "ID")->array();
    ASSERT_TRUE(id && id->size() == 2);
    // A file written whole starts with its first identifier, so both halves are the same 16 bytes.
    EXPECT_EQ((*id)[0], (*id)[1]);
    EXPECT_EQ((*id)[0].string()->size(), 16u);
}

TEST(ProtectedSave, EmptyAndOverlongUserPasswords) {
    TempFolder folder;
    const ProtectedFile open_file = protect(folder, "", "empty.pdf");
    // With an empty user password the loader must get in without being given one.
    auto opened = load_pdf_document(open_file.bytes);
    ASSERT_OK(opened);
    EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(open_file.path)));

    const std::string long_password(200, 'p');
    const ProtectedFile long_file = protect(folder, long_password, "long.pdf");
    EXPECT_TRUE(load_pdf_document(long_file.bytes, long_password).has_value());
    // Only the first 127 bytes of a password count: 200 letters and 127 letters both open the
    // file, 126 do not.
    EXPECT_TRUE(load_pdf_document(long_file.bytes, long_password.substr(0, 127)).has_value());
    EXPECT_EQ(load_pdf_document(long_file.bytes, long_password.substr(0, 126)).error().kind(),
              PdfErrorKind::WrongPassword);
}

TEST(ProtectedSave, CrossReferenceStreamsReachedFromTheCatalogStayInTheClear) {
    auto doc = open_pdf(write_empty_pdf());
    ASSERT_TRUE(doc);
    PdfDictionary xref_dict;
    xref_dict.insert("Type", name("XRef"));
    set_object(*doc, 3, 0, PdfObject::make_stream(PdfStream{xref_dict, "clear rows"}));
    auto catalog = load_object(*doc, 1, 0);
    ASSERT_OK(catalog);
    // The new entry makes object 3 reachable from the catalog. The changed catalog is then stored
    // again, so that the writer sees the entry.
    catalog->dictionary()->insert("Old", ref(3));
    set_object(*doc, 1, 0, *catalog);
    const EncryptionSetup setup = setup_for("u");
    auto written = write_full_document(*doc, &setup);
    ASSERT_OK(written);
    // The body has to appear byte for byte, which rules out that it was encrypted.
    EXPECT_NE(written->find("stream\nclear rows\nendstream"), std::string::npos);
}

}  // namespace
}  // namespace velkora::pdf
