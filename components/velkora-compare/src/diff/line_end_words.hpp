#pragma once
// Words that only a line end made different: a word broken at a line end with or without a
// hyphen, or joined again after a hyphen, against the same word whole.

#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::compare::detail {

// Whether the tokens of one side of a change are those of the other once hyphens and the breaks
// between tokens are left aside, and every break that only one side has stands at a line end of
// that side (or a page word broken by a hyphen is among them). A PDF cannot tell a hyphen of
// hyphenation from a word's own hyphen at a line end, so either reading counts; a narrow table
// cell breaks a long word without any hyphen.
bool is_same_words_across_line_ends(const std::vector<const CompareToken*>& a,
                                    const std::vector<const CompareToken*>& b);

}  // namespace velkora::compare::detail
