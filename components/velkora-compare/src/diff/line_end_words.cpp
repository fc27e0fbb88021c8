#include "line_end_words.hpp"

#include <algorithm>
#include <string>

#include "velkora-compare/text.hpp"

namespace velkora::compare::detail {
namespace {

bool is_hyphen(char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010; }

// A page word that a hyphen broke at a line end: it ends with the hyphen, or the layout joined
// its two halves again.
bool is_broken_page_word(const CompareToken& token) {
    if (token.refs.size() >= 2) return true;
    const std::u32string text = code_points(token.text);
    return !token.refs.empty() && text.size() >= 2 && is_hyphen(text.back());
}

// Whether `next` starts a later line than `previous` ends: on a page, a later page or a word box
// whose top lies below the middle of the previous one (y grows upwards); in a text, another line.
bool breaks_line_between(const CompareToken& previous, const CompareToken& next) {
    if (previous.refs.empty() != next.refs.empty()) return false;
    if (previous.refs.empty()) return next.place.line != previous.place.line;
    const WordRef& before = previous.refs.back();
    const WordRef& after = next.refs.front();
    if (before.page != after.page) return after.page > before.page;
    return after.bbox.y1 < (before.bbox.y0 + before.bbox.y1) / 2.0;
}

// A side's keys run together without their hyphens, and where each break between two of its
// tokens falls in that text.
struct JoinedKeys {
    std::u32string text;
    std::vector<std::size_t> breaks;  // offsets into text, ascending
    std::vector<bool> at_line_end;    // for each break
};

JoinedKeys joined_keys(const std::vector<const CompareToken*>& tokens) {
    JoinedKeys joined;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (k > 0) {
            joined.breaks.push_back(joined.text.size());
            joined.at_line_end.push_back(breaks_line_between(*tokens[k - 1], *tokens[k]));
        }
        for (const char32_t c : code_points(tokens[k]->key))
            if (!is_hyphen(c)) joined.text += c;
    }
    return joined;
}

bool has_break_at(const JoinedKeys& joined, std::size_t offset) {
    return std::binary_search(joined.breaks.begin(), joined.breaks.end(), offset);
}

// Counts the breaks of `side` that `other` lacks into `split`; false when one is not at a line end.
bool own_breaks_at_line_ends(const JoinedKeys& side, const JoinedKeys& other, bool& split) {
    for (std::size_t k = 0; k < side.breaks.size(); ++k) {
        if (has_break_at(other, side.breaks[k])) continue;
        if (!side.at_line_end[k]) return false;
        split = true;
    }
    return true;
}

}  // namespace

bool is_same_words_across_line_ends(const std::vector<const CompareToken*>& a,
                                    const std::vector<const CompareToken*>& b) {
    if (a.empty() || b.empty()) return false;
    const JoinedKeys left = joined_keys(a);
    const JoinedKeys right = joined_keys(b);
    if (left.text != right.text) return false;
    for (const auto* side : {&a, &b})
        for (const CompareToken* token : *side)
            if (is_broken_page_word(*token)) return true;
    bool split = false;
    return own_breaks_at_line_ends(left, right, split) && own_breaks_at_line_ends(right, left, split) && split;
}

}  // namespace velkora::compare::detail
