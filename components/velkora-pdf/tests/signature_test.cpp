// A file signed by a real signer stays valid after our incremental update.
//
// The test makes an NSS certificate database with a self-signed certificate in its temporary
// folder (certutil), signs a fixture with pdfsig, changes the signed document and appends the
// update, and asks pdfsig to verify the signature again.

#include <string>

#include <gtest/gtest.h>

#include "velkora-pdf/incremental.hpp"
#include "velkora-test-support/test_names.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::fixture_path;
using testing::object_dictionary;
using testing::open_pdf;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::read_file;
using testing::run_tool;
using testing::TempFolder;

// verify() output is searched for this text as a substring, so the comparison depends on pdfsig's
// exact wording.
constexpr const char* kValid = "Signature Validation: Signature is Valid.";

// The parameter is a fixture file name. Each case builds its own certificate database and signed
// copy, so cases share nothing on disk.
class SignedFile : public ::testing::TestWithParam<const char*> {
protected:
    // The order matters: the folder must exist before certutil creates the database, and the
    // certificate before pdfsig can sign with it. A failed ASSERT here makes GoogleTest skip the
    // test body.
    void SetUp() override {
        database_ = "sql:" + (folder_.path() / "nss").string();
        std::filesystem::create_directory(folder_.path() / "nss");
        // Passed to certutil as -z, the seed file for key generation, so that it needs no keyboard
        // input. The fixture name makes the seed differ between cases.
        const std::string noise = folder_.write("noise", std::string(64, '\x5A') + GetParam());
        ASSERT_EQ(run_tool({"certutil", "-N", "-d", database_, "--empty-password"}).exit_code, 0);
        // -x makes the certificate self-signed, and the C trust flags make it a trusted authority
        // in this database.
        const auto made = run_tool(
            {"certutil", "-S", "-d",     database_, "-n",  "signer", "-s",   "CN=Velkora Test Signer",
             "-x",       "-t", "CT,C,C", "-k",      "rsa", "-g",     "2048", "-Z",
             "SHA256",   "-z", noise,    "-v",      "12"});
        ASSERT_EQ(made.exit_code, 0) << made.output;
        signed_path_ = (folder_.path() / "signed.pdf").string();
        const auto signing = run_tool({"pdfsig", "-nssdir", database_, "-add-signature", "-nick", "signer",
                                       fixture_path(GetParam()), signed_path_});
        ASSERT_EQ(signing.exit_code, 0) << signing.output;
    }

    // Returns only the printed report and ignores the exit code, so callers must look for kValid
    // themselves.
    std::string verify(const std::string& path) const {
        return run_tool({"pdfsig", "-nssdir", database_, path}).output;
    }

    TempFolder folder_;
    std::string database_;
    std::string signed_path_;
};

TEST_P(SignedFile, StaysValidAfterAnUpdate) {
    // Checks the signature before any change, so a later failure can be blamed on the update.
    ASSERT_NE(verify(signed_path_).find(kValid), std::string::npos) << verify(signed_path_);
    const std::string signed_bytes = read_file(signed_path_);
    auto doc = open_pdf(signed_bytes);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(document_is_signed(*doc));

    const ObjectId info = testing::info_reference(*doc);
    // Starts from the existing entries, so the new Title is added to the information dictionary
    // instead of replacing it whole.
    PdfDictionary dict = object_dictionary(*doc, info.number);
    dict.insert("Title", PdfObject::make_string("Changed after signing"));
    set_object(*doc, info.number, info.generation, PdfObject::make_dictionary(std::move(dict)));
    auto updated = write_incremental_update(*doc);
    ASSERT_OK(updated);
    // The signature's digest covers bytes of the signed file, so these must stay identical and in
    // place, with the update only after them.
    ASSERT_TRUE(updated->starts_with(signed_bytes));

    const std::string path = folder_.write("updated.pdf", *updated);
    const std::string report = verify(path);
    EXPECT_NE(report.find(kValid), std::string::npos) << report;
    // Shows that a reader really picks up the new title; otherwise an ignored update would also
    // leave the signature valid.
    EXPECT_NE(run_tool({"pdfinfo", path}).output.find("Changed after signing"), std::string::npos);
    const auto check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SignedFile, ::testing::Values("text.pdf", "text-objstm.pdf"),
                         [](const auto& param_info) { return velkora::testing::case_name(param_info.param); });

}  // namespace
}  // namespace velkora::pdf
