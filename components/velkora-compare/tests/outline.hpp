#pragma once
// A short written form of comparable documents for the tests.

#include <string>
#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::compare::testing {

// The token texts of a line joined by one space.
inline std::string line_text(const std::vector<CompareToken>& tokens) {
    std::string out;
    for (const CompareToken& token : tokens) out += (out.empty() ? "" : " ") + token.text;
    return out;
}

// Each block as "kind: line | line".
inline std::vector<std::string> outline(const std::vector<CompareBlock>& blocks) {
    std::vector<std::string> out;
    for (const CompareBlock& block : blocks) {
        std::string text = std::string(block_kind_name(block.kind)) + ":";
        for (std::size_t i = 0; i < block.lines.size(); ++i)
            text += (i ? " | " : " ") + line_text(block.lines[i].tokens);
        out.push_back(text);
    }
    return out;
}

}  // namespace velkora::compare::testing
