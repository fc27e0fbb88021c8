#include <cmath>

#include "hyphenation_patterns.hpp"
#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

namespace velkora::compare {
namespace {

bool is_line_end_hyphen(char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010; }

bool ends_with_hyphen(const std::u32string& text) { return !text.empty() && is_line_end_hyphen(text.back()); }

bool starts_with_lower_case(const std::string& text) {
    if (text.empty()) return false;
    std::size_t offset = 0;
    return is_lower_case_letter(next_code_point(text, offset));
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

// Joins the pairs that `allowed` (none: every pair) lets through: P's text without its hyphens,
// and N's text.
void join_line_end_hyphens(std::vector<CompareLine>& lines, const LayoutOptions& options,
                           bool (*allowed)(std::string_view head, std::string_view tail)) {
    for (std::size_t k = 1; k < lines.size();) {
        std::vector<CompareToken>& previous = lines[k - 1].tokens;
        std::vector<CompareToken>& current = lines[k].tokens;
        if (previous.empty() || current.empty()) {
            ++k;
            continue;
        }
        CompareToken& head = previous.back();
        const CompareToken& tail = current.front();
        const std::u32string head_text = code_points(head.text);
        if (!ends_with_hyphen(head_text) || head_text.size() < 2 || !starts_with_lower_case(tail.text)) {
            ++k;
            continue;
        }
        std::u32string stem = head_text;
        while (!stem.empty() && is_line_end_hyphen(stem.back())) stem.pop_back();
        const std::string stem_text = utf8_of(stem);
        if (allowed != nullptr && !allowed(stem_text, tail.text)) {
            ++k;
            continue;
        }
        head.text = stem_text + tail.text;
        head.key = token_key(head.text, options.ignore_case, options.ignore_punct);
        head.refs.insert(head.refs.end(), tail.refs.begin(), tail.refs.end());
        head.confidence = std::fmin(head.confidence, tail.confidence);
        current.erase(current.begin());
        if (current.empty()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
}

}  // namespace

void join_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options) {
    join_line_end_hyphens(lines, options, nullptr);
}

void join_pattern_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options) {
    join_line_end_hyphens(lines, options, patterns_allow_break);
}

}  // namespace velkora::compare
