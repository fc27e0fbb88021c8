#pragma once
// Helpers of the page import and outline tests: fixture documents, written copies checked by
// qpdf, and what the outside tools read back (qpdf --json objects, mutool's outline).

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-test-support/outside_readers.hpp"

#include "external_tool.hpp"
#include "test_support.hpp"

namespace velkora::pdf::testing {

// The indexes first, first + 1, …, end - 1.
inline std::vector<std::uint64_t> page_range(std::uint64_t first, std::uint64_t end) {
    std::vector<std::uint64_t> indices;
    for (std::uint64_t i = first; i < end; ++i) indices.push_back(i);
    return indices;
}

// A value written in PDF syntax.
inline PdfObject parse_value(std::string_view text) {
    PdfCursor cursor(text);
    auto value = parse_next_object(cursor);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : PdfObject();
}

// The entry of a dictionary as stored; null when absent.
inline PdfObject entry(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    return value ? *value : PdfObject();
}

// A value resolved in the document as a dictionary; empty when it is none.
inline PdfDictionary resolved_dictionary(const PdfDocument& doc, const PdfObject& value) {
    auto resolved = resolve_object(doc, value);
    EXPECT_TRUE(resolved && resolved->dictionary());
    return resolved && resolved->dictionary() ? std::move(*resolved->dictionary()) : PdfDictionary{};
}

inline PdfDictionary stored_dictionary(const PdfDocument& doc, ObjectId id) {
    return resolved_dictionary(doc, PdfObject::make_reference(id));
}

// The entry of a dictionary resolved as an array; empty when it is none.
inline PdfArray array_entry(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key) {
    auto resolved = resolve_object(doc, entry(dict, key));
    return resolved && resolved->array() ? std::move(*resolved->array()) : PdfArray{};
}

inline std::unique_ptr<PdfDocument> load_bytes(std::string bytes) {
    auto doc = load_pdf_document(std::move(bytes));
    EXPECT_TRUE(doc.has_value()) << pdf_error_to_string(doc.error());
    return doc ? std::move(*doc) : nullptr;
}

inline std::unique_ptr<PdfDocument> load_fixture(std::string_view name) {
    return load_bytes(read_file(fixture_path(name)));
}

inline std::unique_ptr<PdfDocument> empty_document() { return load_bytes(write_empty_pdf()); }

// Writes the document whole into `folder` and checks the file with qpdf --check and the outside
// readers, which must say `complaints` of it and no more; the path.
inline std::string write_checked(const PdfDocument& doc, const TempFolder& folder, const std::string& name = "out.pdf",
                                 const std::string& complaints = {}) {
    auto bytes = write_full_document(doc);
    EXPECT_TRUE(bytes.has_value()) << pdf_error_to_string(bytes.error());
    const std::string path = folder.write(name, bytes ? *bytes : std::string());
    const ToolResult check = qpdf_check(path);
    EXPECT_TRUE(qpdf_check_is_clean(check)) << check.output;
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path), complaints) << name;
    return path;
}

// qpdf's JSON of a file: its objects by "N G R", the pages' objects in order, the form fields.
class QpdfJson {
public:
    explicit QpdfJson(const std::string& path, const TempFolder& folder) {
        const std::string out = (std::filesystem::path(folder.path()) / "qpdf.json").string();
        const int status = velkora::testing::run_tool_to_file({"qpdf", "--json=2", path}, out);
        EXPECT_EQ(status, 0) << path;
        json_ = nlohmann::json::parse(read_file(out), nullptr, false);
        EXPECT_FALSE(json_.is_discarded()) << path;
        if (json_.is_discarded()) return;
        for (const auto& page : json_["pages"]) pages_.push_back(page["object"]);
        for (const auto& [key, value] : json_["qpdf"][1].items())
            if (key.starts_with("obj:")) objects_[key.substr(4)] = value;
    }

    const std::vector<std::string>& pages() const { return pages_; }

    // The value of an object ("N G R"), a stream's dictionary for a stream; null when unknown.
    nlohmann::json object(const std::string& reference) const {
        const auto found = objects_.find(reference);
        if (found == objects_.end()) return nullptr;
        if (found->second.contains("stream")) return found->second["stream"]["dict"];
        return found->second["value"];
    }
    // A value with a reference followed.
    nlohmann::json resolve(const nlohmann::json& value) const {
        if (value.is_string() && value.get<std::string>().ends_with(" R")) return object(value);
        return value;
    }
    // The annotation dictionaries of page `index`.
    std::vector<nlohmann::json> annotations(std::size_t index) const {
        std::vector<nlohmann::json> out;
        const nlohmann::json page = object(pages_[index]);
        if (!page.contains("/Annots")) return out;
        for (const auto& annotation : resolve(page["/Annots"])) out.push_back(resolve(annotation));
        return out;
    }
    // The distinct full names of the form fields, in qpdf's order.
    std::vector<std::string> field_names() const {
        std::vector<std::string> names;
        for (const auto& field : json_["acroform"]["fields"]) {
            const std::string name = field["fullname"];
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        return names;
    }
    const nlohmann::json& root() const { return json_; }

private:
    nlohmann::json json_;
    std::vector<std::string> pages_;
    std::map<std::string, nlohmann::json> objects_;
};

// One line of `mutool show FILE outline`: depth (0 for the top), title, one-based page (0 when
// the item has none).
struct MutoolOutlineItem {
    int depth = 0;
    std::string title;
    int page = 0;

    friend bool operator==(const MutoolOutlineItem&, const MutoolOutlineItem&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const MutoolOutlineItem& item) {
    return out << item.depth << " \"" << item.title << "\" #" << item.page;
}

inline std::vector<MutoolOutlineItem> mutool_outline(const std::string& path) {
    const ToolResult shown = run_tool({"mutool", "show", path, "outline"});
    EXPECT_EQ(shown.exit_code, 0) << shown.output;
    std::vector<MutoolOutlineItem> items;
    const std::regex line(R"re(^[+|-](\t*)\t"(.*)"\t(?:#page=(\d+)\S*|.*)$)re");
    std::istringstream lines(shown.output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) continue;
        items.push_back({static_cast<int>(match[1].length()), match[2], match[3].matched ? std::stoi(match[3]) : 0});
    }
    return items;
}

}  // namespace velkora::pdf::testing
