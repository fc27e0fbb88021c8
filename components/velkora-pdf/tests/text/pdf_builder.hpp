#pragma once
// Small in-memory PDF files for the text tests: numbered objects written as text, a classic
// cross-reference table, loaded with load_pdf_document.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"

#include "test_support.hpp"

namespace velkora::pdf::testing {

class PdfBuilder {
public:
    // Object `number` with the given body ("<< ... >>", "[ ... ]", ...).
    PdfBuilder& object(std::uint32_t number, std::string body) {
        objects_[number] = std::move(body);
        return *this;
    }
    // A stream object with an extra dictionary text and its (unencoded) data.
    PdfBuilder& stream(std::uint32_t number, std::string_view dict, std::string_view data) {
        return object(number, fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", dict, data.size(), data));
    }

    // A one-page-per-content file: the catalog is 1, the page tree 2; `pages` lists the page
    // object numbers, which the caller adds.
    PdfBuilder& pages(std::initializer_list<std::uint32_t> kids) {
        std::string list;
        for (const auto kid : kids) list += fmt::format("{} 0 R ", kid);
        object(1, "<</Type/Catalog/Pages 2 0 R>>");
        object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", list, kids.size()));
        return *this;
    }

    std::string bytes() const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<std::uint32_t, std::size_t> offsets;
        for (const auto& [number, body] : objects_) {
            offsets[number] = out.size();
            out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
        }
        const std::uint32_t size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
        const std::size_t xref = out.size();
        out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
        for (std::uint32_t n = 1; n < size; ++n) {
            const auto it = offsets.find(n);
            out += it == offsets.end() ? "0000000000 00000 f \n" : fmt::format("{:010} 00000 n \n", it->second);
        }
        out += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", size, xref);
        return out;
    }

    std::unique_ptr<PdfDocument> load() const {
        auto document = load_pdf_document(bytes());
        EXPECT_TRUE(document.has_value()) << pdf_error_to_string(document.error());
        return document ? std::move(*document) : nullptr;
    }

private:
    std::map<std::uint32_t, std::string> objects_;
};

// A file of one page (object 3) with the given content (object 4) and resources text.
inline PdfBuilder one_page(std::string_view content, std::string_view resources) {
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                                  "/Resources {}>>",
                                  resources));
    builder.stream(4, "", content);
    return builder;
}

}  // namespace velkora::pdf::testing
