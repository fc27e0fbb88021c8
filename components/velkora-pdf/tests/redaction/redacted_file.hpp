#pragma once
// A file redacted the way a save writes it: loaded, areas burnt into pages, written whole.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-test-support/outside_readers.hpp"

#include "external_tool.hpp"
#include "test_support.hpp"

namespace velkora::pdf::testing {

// The whole written bytes of `source` after redact_page with the areas of each page (0-based);
// a failure fails the test and gives empty bytes.
inline std::string redacted_bytes(const std::string& source,
                                  const std::map<std::uint64_t, std::vector<PdfRect>>& areas) {
    auto doc = load_pdf_document(source);
    EXPECT_TRUE(doc) << pdf_error_to_string(doc.error());
    if (!doc) return {};
    for (const auto& [page, page_areas] : areas) {
        auto done = redact_page(**doc, page, page_areas);
        EXPECT_TRUE(done) << pdf_error_to_string(done.error());
        if (!done) return {};
    }
    auto bytes = write_full_document(**doc);
    EXPECT_TRUE(bytes) << pdf_error_to_string(bytes.error());
    return bytes ? *bytes : std::string();
}

// The same, written into `folder` as "redacted.pdf"; answers its path.
inline std::string redacted_file(const TempFolder& folder, const std::string& source_path,
                                 const std::map<std::uint64_t, std::vector<PdfRect>>& areas) {
    const std::string path = folder.write("redacted.pdf", redacted_bytes(read_file(source_path), areas));
    // Every outside reader reads the redacted content as cleanly as the source's.
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path, {source_path, {}}), "");
    return path;
}

}  // namespace velkora::pdf::testing
