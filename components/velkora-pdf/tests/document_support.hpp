#pragma once
// Helpers of the tests that open, change and write whole documents.

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "external_tool.hpp"
#include "test_support.hpp"

namespace velkora::pdf::testing {

// The document of `bytes`, or null after a test failure naming the error.
inline std::unique_ptr<PdfDocument> open_pdf(std::string bytes, std::optional<std::string> password = std::nullopt) {
    auto doc = load_pdf_document(std::move(bytes), std::move(password));
    if (!doc) {
        ADD_FAILURE() << "the document does not open: " << pdf_error_to_string(doc.error());
        return nullptr;
    }
    return std::move(*doc);
}

// Object `number` as a dictionary (a stream's dictionary for a stream); empty when neither.
inline PdfDictionary object_dictionary(const PdfDocument& doc, std::uint32_t number) {
    auto object = load_object(doc, number, 0);
    if (!object) return {};
    if (const PdfDictionary* dict = object->dictionary()) return *dict;
    if (const PdfStream* stream = object->stream()) return stream->dict;
    return {};
}

// The trailer's /Info reference; (0, 0) after a test failure when it has none.
inline ObjectId info_reference(const PdfDocument& doc) {
    const PdfObject* info = dict_get(doc.trailer(), "Info");
    const ObjectId* id = info ? info->reference() : nullptr;
    if (!id) {
        ADD_FAILURE() << "the trailer has no /Info reference";
        return {};
    }
    return *id;
}

inline PdfObject ref(std::uint32_t number, std::uint16_t generation = 0) {
    return PdfObject::make_reference({number, generation});
}
inline PdfObject name(std::string bytes) { return PdfObject::make_name(std::move(bytes)); }

// The page count qpdf reads, or -1 when it cannot read the file.
inline int qpdf_page_count(const std::string& path, const std::string& password = {}) {
    std::vector<std::string> arguments{"qpdf"};
    if (!password.empty()) arguments.push_back("--password=" + password);
    arguments.push_back("--show-npages");
    arguments.push_back(path);
    // Exit code 3: counted, with warnings about the file on the other lines.
    const ToolResult result = run_tool(arguments);
    if (result.exit_code != 0 && result.exit_code != 3) return -1;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return std::stoi(line);
    }
    return -1;
}

}  // namespace velkora::pdf::testing
