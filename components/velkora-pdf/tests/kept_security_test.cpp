// Saves that keep a file's protection: every file qpdf encrypts, opened with its user and with its
// owner password, written whole with its own security handler, must open in qpdf with the same
// passwords, revision, ciphers and permissions, and read as the original.

#include "velkora-pdf/kept_security.hpp"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/security.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::open_pdf;
using testing::pdftotext;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::read_file;
using testing::run_tool;
using testing::TempFolder;

std::string document_fixture(const std::string& name) {
    return std::string(VELKORA_PDF_DOCUMENT_FIXTURE_DIR) + "/" + name;
}

struct Protected {
    std::string name;  // enc-NAME.pdf
    std::string user;  // empty: opens without a password
    std::string owner;
    bool with_owner = false;  // opened with the owner password rather than the user's
};

void PrintTo(const Protected& file, std::ostream* out) {
    *out << file.name << (file.with_owner ? " (owner)" : " (user)");
}

std::vector<Protected> protected_files() {
    std::vector<Protected> files;
    std::ifstream list(document_fixture("encrypted.txt"));
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        Protected file;
        if (!(fields >> file.name >> file.user >> file.owner)) continue;
        if (file.user == "-") file.user.clear();
        files.push_back(file);
        file.with_owner = true;
        files.push_back(file);
    }
    return files;
}

// qpdf's account of a file's protection, without the lines that differ from one save to
// another or with the password that opened it: the revision, /P, the ciphers and what the
// user may do.
std::string shown_protection(const std::string& path, const std::string& password) {
    const auto shown = run_tool({"qpdf", "--password=" + password, "--show-encryption", path});
    std::istringstream lines(shown.output);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("User password") || line.starts_with("Supplied password")) continue;
        kept += line + "\n";
    }
    return kept;
}

class KeptSecurity : public ::testing::TestWithParam<Protected> {
protected:
    std::string source() const { return document_fixture("enc-" + GetParam().name + ".pdf"); }
    std::string password() const { return GetParam().with_owner ? GetParam().owner : GetParam().user; }
};

TEST_P(KeptSecurity, AWholeWriteOpensWithTheSamePasswordsAndPermissions) {
    const Protected& file = GetParam();
    auto doc = open_pdf(read_file(source()), password());
    ASSERT_TRUE(doc);
    auto kept = kept_encryption(*doc);
    ASSERT_OK(kept);
    ASSERT_TRUE(kept->has_value());
    auto written = write_full_document(*doc, &**kept);
    ASSERT_OK(written);

    TempFolder folder;
    const std::string out = folder.write("kept.pdf", *written);
    for (const std::string& given : {file.user, file.owner}) {
        const auto check = qpdf_check(out, given);
        EXPECT_TRUE(qpdf_check_is_clean(check)) << "password «" << given << "»\n" << check.output;
        EXPECT_EQ(shown_protection(out, given), shown_protection(source(), given)) << given;
    }
    if (!file.user.empty()) {
        EXPECT_EQ(run_tool({"qpdf", "--password=wrong", "--check", out}).exit_code, 2);
    }
    const std::string decrypted = document_fixture("enc-" + file.name + ".decrypted.pdf");
    // Through the owner password: poppler takes user passwords of 32 bytes at most.
    EXPECT_EQ(run_tool({"pdftotext", "-q", "-layout", "-opw", file.owner, out, "-"}).output, pdftotext(decrypted));

    // Our loader opens it again with either password, and knows which is the owner's.
    for (const std::string& given : {file.user, file.owner}) {
        auto again = load_pdf_document(*written, given);
        ASSERT_OK(again);
        EXPECT_TRUE(undecryptable_streams(**again).empty());
    }
}

TEST_P(KeptSecurity, TheOwnerPasswordIsKnownAsTheOwners) {
    const Protected& file = GetParam();
    auto doc = open_pdf(read_file(source()), password());
    ASSERT_TRUE(doc);
    const PdfObject* encrypt = dict_get(doc->trailer(), "Encrypt");
    ASSERT_TRUE(encrypt);
    auto dict = resolve_object(*doc, *encrypt);
    ASSERT_OK(dict);
    ASSERT_TRUE(dict->dictionary());
    auto kept = kept_encryption(*doc);
    ASSERT_OK(kept);
    const std::string& id = (*kept)->document_id;
    EXPECT_TRUE(is_owner_password(*dict->dictionary(), id, file.owner));
    EXPECT_FALSE(is_owner_password(*dict->dictionary(), id, file.user));
    EXPECT_FALSE(is_owner_password(*dict->dictionary(), id, "wrong"));
}

std::string test_name(const ::testing::TestParamInfo<Protected>& param) {
    std::string name;
    for (const char c : param.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
    }
    return name + (param.param.with_owner ? "Owner" : "User");
}

INSTANTIATE_TEST_SUITE_P(Qpdf, KeptSecurity, ::testing::ValuesIn(protected_files()), test_name);

TEST(KeptSecurityPermissions, OnlyMissingUserBitsWithholdAnything) {
    EXPECT_FALSE(withholds_permissions(kAllPermissions, 6));
    EXPECT_FALSE(withholds_permissions(-4, 2));
    // Printing withheld (bit 3).
    EXPECT_TRUE(withholds_permissions(-4 & ~0x4, 6));
    // Assembling pages withheld (bit 11) counts from revision 3 on.
    EXPECT_TRUE(withholds_permissions(-4 & ~0x400, 3));
    EXPECT_FALSE(withholds_permissions(-4 & ~0x400, 2));
}

// An AES stream whose stored body is not whole blocks cannot be decrypted; the document names it
// rather than letting a save write it empty.
TEST(UndecryptableStreams, AStreamOfBrokenBlocksIsNamed) {
    auto doc = open_pdf(read_file(document_fixture("enc-r6.pdf")), "user");
    ASSERT_TRUE(doc);
    const ObjectId first_content = [&] {
        auto page = load_object(*doc, doc->pages.front().object_id.number, doc->pages.front().object_id.generation);
        const PdfObject* contents = page ? dict_get(*page->dictionary(), "Contents") : nullptr;
        return contents && contents->reference() ? *contents->reference() : ObjectId{};
    }();
    ASSERT_NE(first_content.number, 0u);
    EXPECT_TRUE(undecryptable_streams(*doc).empty());

    // The same file with that stream's body cut by five bytes, /Length following.
    std::string bytes = read_file(document_fixture("enc-r6.pdf"));
    const std::string head = std::to_string(first_content.number) + " 0 obj";
    const std::size_t at = bytes.find(head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t body = bytes.find("stream\n", at) + 7;
    const std::size_t end = bytes.find("endstream", body);
    ASSERT_NE(end, std::string::npos);
    bytes.replace(end - 6, 5, "     ");  // the body is 5 bytes shorter, padded out with blanks
    const std::size_t length_at = bytes.find("/Length ", at);
    ASSERT_LT(length_at, body);
    const std::size_t digits = length_at + 8;
    const std::size_t digits_end = bytes.find_first_not_of("0123456789", digits);
    const long length = std::stol(bytes.substr(digits, digits_end - digits));
    std::string shorter = std::to_string(length - 5);
    shorter.resize(digits_end - digits, ' ');
    bytes.replace(digits, digits_end - digits, shorter);

    auto damaged = open_pdf(bytes, "user");
    ASSERT_TRUE(damaged);
    ASSERT_OK(load_object(*damaged, first_content.number, 0));
    EXPECT_EQ(undecryptable_streams(*damaged), std::vector<std::uint32_t>{first_content.number});
}

}  // namespace
}  // namespace velkora::pdf
