// Whole rewrites of every document the loader's own tests open: page trees, the PDFs Debian ships
// (with their object-stream rewrites) and the files qpdf encrypts in each supported way.

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document_writer.hpp"

#include "document_support.hpp"

namespace velkora::pdf {
namespace {

using testing::open_pdf;
using testing::pdftotext;
using testing::qpdf_check;
using testing::qpdf_check_is_clean;
using testing::qpdf_page_count;
using testing::read_file;
using testing::TempFolder;

std::string corpus_path(const std::string& name) {
    return std::string(VELKORA_PDF_DOCUMENT_FIXTURE_DIR) + "/" + name + ".pdf";
}

struct CorpusFile {
    std::string name;
    std::string password;   // empty: none; the user password, or the owner's when the user's is empty
    std::string reference;  // the file whose pages and text the rewrite must have
};

std::vector<CorpusFile> corpus() {
    std::vector<CorpusFile> files;
    std::ifstream pages(std::string(VELKORA_PDF_DOCUMENT_FIXTURE_DIR) + "/page-files.txt");
    for (std::string name; std::getline(pages, name);) {
        if (!name.empty()) files.push_back({name, "", corpus_path(name)});
    }
    std::ifstream encrypted(std::string(VELKORA_PDF_DOCUMENT_FIXTURE_DIR) + "/encrypted.txt");
    for (std::string line; std::getline(encrypted, line);) {
        std::istringstream fields(line);
        std::string name, user, owner;
        if (!(fields >> name >> user >> owner)) continue;
        const std::string file = "enc-" + name;
        files.push_back({file, user == "-" ? owner : user,
                         std::string(VELKORA_PDF_DOCUMENT_FIXTURE_DIR) + "/" + file + ".decrypted.pdf"});
    }
    return files;
}

class CorpusRewrite : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusRewrite, PassesQpdfWithTheSourcesPagesAndText) {
    const CorpusFile& file = GetParam();
    auto doc = open_pdf(read_file(corpus_path(file.name)),
                        file.password.empty() ? std::nullopt : std::optional(file.password));
    ASSERT_TRUE(doc);
    auto written = write_full_document(*doc);
    ASSERT_OK(written);
    auto again = write_full_document(*doc);
    ASSERT_OK(again);
    EXPECT_TRUE(*again == *written) << "two writes of one document differ";

    TempFolder folder;
    const std::string out = folder.write("out.pdf", *written);
    const auto check = qpdf_check(out);
    // A source that qpdf already warns about (a page without /Type) keeps its fault; anything
    // else must come out clean.
    if (qpdf_check_is_clean(qpdf_check(file.reference))) {
        EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    } else {
        EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << check.output;
    }
    EXPECT_EQ(qpdf_page_count(out), qpdf_page_count(file.reference));
    EXPECT_EQ(pdftotext(out), pdftotext(file.reference));
}

std::string test_name(const ::testing::TestParamInfo<CorpusFile>& param) {
    std::string name;
    for (const char c : param.param.name) {
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, CorpusRewrite, ::testing::ValuesIn(corpus()), test_name);

}  // namespace
}  // namespace velkora::pdf
