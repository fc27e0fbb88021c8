#pragma once
// Comparable documents written compactly for the tests: blocks of lines of words, each word with
// a reference to a page word whose id the test gives or the builder counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::ai::testing {

class DocumentBuilder {
public:
    explicit DocumentBuilder(std::string name = "Договор") { document_.name = std::move(name); }

    // A block of one line per entry of `lines`, words split at blanks; words get references on
    // the block's page unless `with_refs` is false or the block has no page.
    DocumentBuilder& block(std::optional<std::uint64_t> page, std::vector<std::string> lines,
                           compare::CompareBlockKind kind = compare::CompareBlockKind::Paragraph,
                           bool with_refs = true) {
        compare::CompareBlock block;
        block.kind = kind;
        block.page = page;
        for (const std::string& text : lines) {
            compare::CompareLine line;
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find(' ', start);
                if (end == std::string::npos) end = text.size();
                if (end > start) {
                    compare::CompareToken token;
                    token.text = text.substr(start, end - start);
                    if (with_refs && page) token.refs.push_back({*page, next_word_id_++, {}});
                    line.tokens.push_back(std::move(token));
                }
                start = end + 1;
            }
            block.lines.push_back(std::move(line));
        }
        document_.blocks.push_back(std::move(block));
        return *this;
    }

    const compare::CompareDocument& document() const { return document_; }

private:
    compare::CompareDocument document_;
    std::uint64_t next_word_id_ = 100;
};

}  // namespace velkora::ai::testing
