#pragma once
// The parts of reading a table on a page: where its columns start, which ruled lines box it, and
// in which cell of its row each word stands. A table is a run of the page's lines (table_rows.cpp).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "velkora-compare/layout.hpp"

namespace velkora::compare::table_detail {

// The box of a token of a page line: its page word's.
inline const CompareBox& token_box(const CompareToken& token) { return token.refs.front().bbox; }

inline double middle_x(const CompareBox& box) { return (box.x0 + box.x1) / 2.0; }
inline double middle_y(const CompareBox& box) { return (box.y0 + box.y1) / 2.0; }

// Whether a word runs across x: it starts more than `margin` left of it and ends more than
// `margin` right of it.
inline bool crosses(const CompareBox& box, double x, double margin) {
    return box.x0 < x - margin && box.x1 > x + margin;
}

// The left edges of a table's columns, left to right, from the left edges of its lines' cells
// (those closer than `tolerance` are one column, which starts at the leftmost of them). An edge
// stands when more of the lines have a word starting at it than a word running across it: a
// merged header cell runs across the edge of the columns under it, and a number centred in its
// cell starts at an edge of its own that the wider numbers above and below it run across.
std::vector<double> aligned_column_starts(std::span<const LayoutLine> lines, double tolerance);

// Whether a line of one cell runs across an edge that two or more lines of the table start at: a
// paragraph after the table.
bool runs_across_columns(const LayoutLine& line, std::span<const LayoutLine> lines, double tolerance);

// The ruled lines near a table, each kind sorted.
struct TableRules {
    std::vector<CompareBox> vertical;    // by x
    std::vector<CompareBox> horizontal;  // by y, top first
};

// The page's ruled lines beside a table's `area` widened by `margin`: the thin ones taller than
// wide across its height, and those wider than tall across it.
TableRules rules_near(const std::vector<CompareBox>& rules, const CompareBox& area, double margin);

// The x of the vertical rules that run across the middle of a line, left to right, each once.
std::vector<double> vertical_edges(const TableRules& rules, const LayoutLine& line);

// Whether vertical rules run across the middle of the line left and right of its words.
bool between_rules(const TableRules& rules, const LayoutLine& line);

// Whether the line is a row of a ruled grid: between vertical rules, with one more between its words.
bool boxed(const TableRules& rules, const LayoutLine& line);

// Whether a ruled line between two lines parts them into two rows: it runs under words of the
// lower line, between the middles of the two, and either reaches a vertical rule at an end or
// spans half the table (an underline does neither).
bool rule_between(const TableRules& rules, const LayoutLine& above, const LayoutLine& below, double table_width);

}  // namespace velkora::compare::table_detail
