#include <cmath>
#include <optional>

#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

#include "hyphenation_patterns.hpp"

namespace velkora::compare {
namespace {

// Of the lines of running text that go on in a lower-case word, the share at least that ends in
// a word broken by a hyphen when the writer hyphenates: a writer that does not breaks only
// compounds at their own hyphens, far fewer.
constexpr std::size_t kHyphenatedShare = 20;  // one in
constexpr std::size_t kLeastHyphenatedLines = 2;

bool is_line_end_hyphen(char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010; }

bool ends_with_hyphen(const std::u32string& text) { return !text.empty() && is_line_end_hyphen(text.back()); }

char32_t first_code_point(const std::string& text) {
    std::size_t offset = 0;
    return text.empty() ? 0 : next_code_point(text, offset);
}

bool starts_with_lower_case(const std::string& text) { return is_lower_case_letter(first_code_point(text)); }

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

// The word of a line end broken by a hyphen without it; none when the token is no such word.
std::optional<std::u32string> broken_stem(const CompareToken& head) {
    std::u32string stem = code_points(head.text);
    if (stem.size() < 2 || !ends_with_hyphen(stem)) return std::nullopt;
    while (!stem.empty() && is_line_end_hyphen(stem.back())) stem.pop_back();
    return stem;
}

// How a line end is joined: P's text with its hyphens, or without them, then N's.
enum class Join { None, KeepHyphen, DropHyphen };

using JoinRule = Join (*)(const CompareToken& head, const std::u32string& stem, const CompareToken& tail,
                          bool hyphenates);

// The block rule: a word broken by a hyphen before a lower-case letter is one word without it.
Join block_join(const CompareToken&, const std::u32string&, const CompareToken& tail, bool) {
    return starts_with_lower_case(tail.text) ? Join::DropHyphen : Join::None;
}

// The cell rule. A soft hyphen is always hyphenation's. A hyphen goes when the writer hyphenates,
// a lower-case letter follows and the patterns allow the break there; otherwise it is the word's
// own (a compound broken at its hyphen, «Офис-» before «120»), and stays.
Join cell_join(const CompareToken& head, const std::u32string& stem, const CompareToken& tail, bool hyphenates) {
    const char32_t next = first_code_point(tail.text);
    const bool word_goes_on = is_letter(next) || (next >= U'0' && next <= U'9');
    if (stem.empty() || !word_goes_on) return Join::None;
    if (code_points(head.text).back() == 0x00AD) return Join::DropHyphen;
    const bool hyphenation = hyphenates && is_lower_case_letter(next) && patterns_allow_break(utf8_of(stem), tail.text);
    return hyphenation ? Join::DropHyphen : Join::KeepHyphen;
}

void join_line_end_hyphens(std::vector<CompareLine>& lines, const LayoutOptions& options, JoinRule rule,
                           bool hyphenates) {
    for (std::size_t k = 1; k < lines.size();) {
        std::vector<CompareToken>& previous = lines[k - 1].tokens;
        std::vector<CompareToken>& current = lines[k].tokens;
        const auto stem = previous.empty() || current.empty() ? std::nullopt : broken_stem(previous.back());
        const Join join = stem ? rule(previous.back(), *stem, current.front(), hyphenates) : Join::None;
        if (join == Join::None) {
            ++k;
            continue;
        }
        CompareToken& head = previous.back();
        const CompareToken& tail = current.front();
        head.text = (join == Join::KeepHyphen ? head.text : utf8_of(*stem)) + tail.text;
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
    join_line_end_hyphens(lines, options, block_join, true);
}

void join_cell_line_ends(std::vector<CompareLine>& lines, const LayoutOptions& options, bool hyphenates) {
    join_line_end_hyphens(lines, options, cell_join, hyphenates);
}

void LineEndHyphens::count(const std::vector<LayoutLine>& lines) {
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const LayoutLine& previous = lines[k - 1];
        const LayoutLine& line = lines[k];
        if (previous.table || line.table || previous.tokens.empty() || line.tokens.empty() ||
            !starts_with_lower_case(line.tokens.front().text))
            continue;
        ++going_on;
        const auto stem = broken_stem(previous.tokens.back());
        hyphenated += stem && !stem->empty() && is_letter(stem->back());
    }
}

bool LineEndHyphens::hyphenates() const {
    return hyphenated >= kLeastHyphenatedLines && hyphenated * kHyphenatedShare >= going_on;
}

}  // namespace velkora::compare
