// The security handler on /Encrypt dictionaries: what is refused, which ciphers apply, and the
// key length rules, on dictionaries taken from qpdf's files and changed one entry at a time.

#include "velkora-pdf/security.hpp"

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"

#include "test_pdf_builder.hpp"
#include "test_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::read_file;

PdfObject name(std::string bytes) { return PdfObject::make_name(std::move(bytes)); }
PdfObject integer(std::int64_t value) { return PdfObject::make_integer(value); }

PdfDictionary dict(std::initializer_list<std::pair<std::string, PdfObject>> entries) {
    PdfDictionary d;
    for (const auto& [key, value] : entries) d.insert(key, value);
    return d;
}

// The handler and version are judged before any password. A /Filter that is missing or not a name
// is reported as "?", and a /V that is missing or not an integer as V0.
TEST(ReadEncryption, RefusesOtherHandlersAndVersions) {
    struct Case {
        PdfDictionary encrypt;
        std::string text;
    };
    // The near misses matter here: "Standard" as a string is not the name /Standard, and a real
    // 2.5 is not rounded to a version.
    const std::vector<Case> cases = {
        {dict({{"Filter", name("Adobe.PubSec")}, {"V", integer(4)}}),
         "шифрование не поддерживается: шифрование Adobe.PubSec (поддерживается стандартное, паролем)"},
        {dict({{"V", integer(2)}}), "шифрование не поддерживается: шифрование ? (поддерживается стандартное, паролем)"},
        {dict({{"Filter", PdfObject::make_string("Standard")}}),
         "шифрование не поддерживается: шифрование ? (поддерживается стандартное, паролем)"},
        {dict({{"Filter", name("Standard")}, {"V", integer(3)}}), "шифрование не поддерживается: шифрование V3"},
        {dict({{"Filter", name("Standard")}}), "шифрование не поддерживается: шифрование V0"},
        {dict({{"Filter", name("Standard")}, {"V", PdfObject::make_real(2.5)}}),
         "шифрование не поддерживается: шифрование V0"},
    };
    for (const Case& c : cases) {
        // The ID and the password are empty on purpose, since the refusal must not depend on them.
        auto opened = read_encryption(c.encrypt, "", "", std::nullopt);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), PdfErrorKind::UnsupportedEncryption);
        EXPECT_EQ(pdf_error_to_string(opened.error()), c.text);
    }
}

// Revision 6 keeps 48 bytes in /U and in /O: a 32-byte hash and two 8-byte salts. Only /U is one
// byte short here, and the result must be a damaged file, not a wrong password.
TEST(ReadEncryption, ShortHashesOfRevisionSixAreCorrupt) {
    const PdfDictionary encrypt = dict({{"Filter", name("Standard")},
                                        {"V", integer(5)},
                                        {"R", integer(6)},
                                        {"U", PdfObject::make_string(std::string(47, 'u'))},
                                        {"O", PdfObject::make_string(std::string(48, 'o'))}});
    auto opened = read_encryption(encrypt, "", "", std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(pdf_error_to_string(opened.error()), "файл повреждён: словарь шифрования повреждён");
}

// The filter name is looked up in the /CF dictionary and its /CFM gives the cipher. Whatever gives
// none falls back to Identity: no /CFM (E), an entry that is no dictionary (F), an unknown name
// (G) or no name at all. The name Identity is reserved, so the AESV3 entry defined under it is
// ignored.
TEST(FindCryptFilterMethod, ByCfmAndName) {
    const PdfDictionary filters = dict({{"A", PdfObject::make_dictionary(dict({{"CFM", name("V2")}}))},
                                        {"B", PdfObject::make_dictionary(dict({{"CFM", name("AESV2")}}))},
                                        {"C", PdfObject::make_dictionary(dict({{"CFM", name("AESV3")}}))},
                                        {"D", PdfObject::make_dictionary(dict({{"CFM", name("None")}}))},
                                        {"E", PdfObject::make_dictionary(dict({}))},
                                        {"F", integer(1)},
                                        {"Identity", PdfObject::make_dictionary(dict({{"CFM", name("AESV3")}}))}});
    const std::vector<std::pair<std::optional<std::string_view>, CryptMethod>> cases = {
        {"A", CryptMethod::Rc4},
        {"B", CryptMethod::AesV2},
        {"C", CryptMethod::AesV3},
        {"D", CryptMethod::Identity},
        {"E", CryptMethod::Identity},
        {"F", CryptMethod::Identity},
        {"G", CryptMethod::Identity},
        {std::nullopt, CryptMethod::Identity},
        {"Identity", CryptMethod::Identity}};
    for (const auto& [filter, method] : cases)
        EXPECT_EQ(find_crypt_filter_method(filters, filter), method) << filter.value_or("(none)");
}

// Undecryptable data gives an empty string, not an error. The 16 bytes for AESV2 are used up by
// the initialization vector, leaving no block to decrypt; AESV3 has one block after its vector,
// but needs a 32-byte key and gets 16.
TEST(DecryptBytes, AesDataThatCannotBeDecryptedIsEmpty) {
    const std::string key(16, 'k');
    EXPECT_EQ(decrypt_bytes(key, CryptMethod::AesV2, 4, 0, std::string(16, 'x')), "");
    EXPECT_EQ(decrypt_bytes(key, CryptMethod::AesV3, 4, 0, std::string(32, 'x')), "");
    EXPECT_EQ(decrypt_bytes(key, CryptMethod::Identity, 4, 0, "as stored"), "as stored");
}

// The /Encrypt dictionary of a qpdf file, with the /ID string its keys depend on.
struct StoredEncryption {
    PdfDictionary encrypt;
    // The first string of the trailer's /ID array, which goes into the key up to revision 4.
    std::string first_id;
};

// Takes the middle of a fixture's name, so "r2" opens enc-r2.pdf, with the user password. The
// results are copies that outlive the document, and each test may change its own.
StoredEncryption stored_encryption(const std::string& name) {
    auto doc = load_pdf_document(read_file(fixture_path("enc-" + name + ".pdf")), std::string("user"));
    EXPECT_TRUE(doc.has_value());
    if (!doc) return {};
    // The trailer may hold a reference to the dictionary, so it is resolved first. The fixture
    // must have both /Encrypt and /ID, as neither lookup is checked.
    auto encrypt = resolve_object(**doc, *(*doc)->trailer().find("Encrypt"));
    EXPECT_TRUE(encrypt.has_value());
    return {*encrypt->dictionary(), *(*doc)->trailer().find("ID")->array()->front().string()};
}

TEST(ReadEncryption, KeyLengthRules) {
    // Revision 2 keeps 5-byte keys whatever /Length says.
    StoredEncryption r2 = stored_encryption("r2");
    // 128 bits would make a 16-byte key. That the file still opens shows the key was really
    // derived with 5 bytes, not merely cut afterwards.
    r2.encrypt.insert("Length", integer(128));
    auto opened = read_encryption(r2.encrypt, r2.first_id, "user", std::nullopt);
    ASSERT_OK(opened);
    EXPECT_EQ(opened->file_key.size(), 5u);

    // A /Length above 128 bits is cut to 16 bytes.
    StoredEncryption r4 = stored_encryption("r4-aes");
    // 256 bits would be 32 bytes; the limit brings it back to the 16 the file was made with, so
    // the password still fits.
    r4.encrypt.insert("Length", integer(256));
    opened = read_encryption(r4.encrypt, r4.first_id, "user", std::nullopt);
    ASSERT_OK(opened);
    EXPECT_EQ(opened->file_key.size(), 16u);

    // Revision 3 without /Length means 5 bytes, which this 128-bit file does not open with.
    StoredEncryption r3 = stored_encryption("r3");
    // Without the entry the default of 40 bits applies. The key derived from it does not match the
    // stored check value, which looks just like a wrong password.
    r3.encrypt.erase("Length");
    opened = read_encryption(r3.encrypt, r3.first_id, "user", std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), PdfErrorKind::WrongPassword);
}

TEST(ReadEncryption, VersionFourTakesTheKeyLengthOfItsCryptFilter) {
    // /Length only in the crypt filter, in bytes (16) as writers put it, or absent for AESV2.
    StoredEncryption r4 = stored_encryption("r4-aes");
    // With the outer entry gone, the length can only come from the crypt filter or from the cipher
    // itself.
    r4.encrypt.erase("Length");
    auto opened = read_encryption(r4.encrypt, r4.first_id, "user", std::nullopt);
    ASSERT_OK(opened);
    EXPECT_EQ(opened->file_key.size(), 16u);

    // A reference into r4, not a copy, so the erase below changes the dictionary that the next
    // call reads.
    PdfDictionary& std_cf = *r4.encrypt.find("CF")->dictionary()->find("StdCF")->dictionary();
    std_cf.erase("Length");
    // With no length left anywhere, AESV2 still implies 16 bytes. The owner password is used here,
    // so that way in is covered too.
    EXPECT_TRUE(read_encryption(r4.encrypt, r4.first_id, "owner", std::nullopt).has_value());

    // RC4 under /V 4 with the length in bits in its filter.
    StoredEncryption rc4 = stored_encryption("r4-rc4");
    rc4.encrypt.erase("Length");
    // The same entry is met in bytes and in bits: 16 and 128 must both lead to a key of 16 bytes.
    rc4.encrypt.find("CF")->dictionary()->find("StdCF")->dictionary()->insert("Length", integer(128));
    opened = read_encryption(rc4.encrypt, rc4.first_id, "user", std::nullopt);
    ASSERT_OK(opened);
    EXPECT_EQ(opened->file_key.size(), 16u);
    EXPECT_EQ(opened->stream_method, CryptMethod::Rc4);
}

// Strings and streams choose their filters separately: without /StrF strings fall back to
// Identity, while /StmF keeps streams on AESV2.
TEST(ReadEncryption, MissingStringFilterLeavesStringsAsStored) {
    StoredEncryption r4 = stored_encryption("r4-aes");
    r4.encrypt.erase("StrF");
    auto opened = read_encryption(r4.encrypt, r4.first_id, "user", 7);
    ASSERT_OK(opened);
    EXPECT_EQ(opened->string_method, CryptMethod::Identity);
    EXPECT_EQ(opened->stream_method, CryptMethod::AesV2);
    // The 7 passed in above is handed back unchanged as the object number of the encryption
    // dictionary.
    EXPECT_EQ(opened->encrypt_dict_number, 7u);
}

// /Encrypt leads to object 3, the bare number 12. Loading must stop with an error there and not
// treat the file as unencrypted.
TEST(LoadPdfDocument, EncryptThatIsNoDictionaryIsCorrupt) {
    const std::string file = testing::TestPdf()
                                 .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                                 .object(2, "<</Type/Pages/Kids[]>>")
                                 .object(3, "12")
                                 .with_table("/Root 1 0 R/Encrypt 3 0 R");
    auto doc = load_pdf_document(file);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(pdf_error_to_string(doc.error()), "файл повреждён: словарь шифрования не словарь");
}

}  // namespace
}  // namespace velkora::pdf
