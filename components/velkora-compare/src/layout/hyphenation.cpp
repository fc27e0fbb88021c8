#include <cmath>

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

// P's text without its trailing hyphens, followed by N's.
std::string joined_text(std::u32string head, const std::string& tail) {
    while (!head.empty() && is_line_end_hyphen(head.back())) head.pop_back();
    std::string out;
    for (const char32_t c : head) append_utf8(out, c);
    return out + tail;
}

}  // namespace

void join_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options) {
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
        head.text = joined_text(head_text, tail.text);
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

}  // namespace velkora::compare
