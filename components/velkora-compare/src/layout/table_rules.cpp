// The ruled lines a page draws around and inside a table: the borders of its cells.

#include <algorithm>
#include <cmath>

#include "ordering.hpp"
#include "table_layout.hpp"

namespace velkora::compare::table_detail {
namespace {

using layout_detail::total_less;

// A ruled line is at least this many times longer than thick.
constexpr double kRuleAspect = 4.0;
// Rules closer than this, in points, are one edge; a rule reaches another this close to it.
constexpr double kEdgeMargin = 1.5;
// A rule that parts rows without reaching a vertical one spans this share of the table.
constexpr double kRowRuleShare = 0.5;

double width(const CompareBox& box) { return box.x1 - box.x0; }
double height(const CompareBox& box) { return box.y1 - box.y0; }

bool overlaps(double a0, double a1, double b0, double b1) { return a0 <= b1 && b0 <= a1; }

// The words' extent of a line; its box when it has no words.
CompareBox words_box(const LayoutLine& line) {
    std::optional<CompareBox> box;
    for (const CompareToken& token : line.tokens)
        if (!token.refs.empty()) box = box ? box_union(*box, token_box(token)) : token_box(token);
    return box.value_or(line.bbox.value_or(CompareBox{}));
}

bool reaches_vertical_rule(const TableRules& rules, const CompareBox& rule) {
    return std::any_of(rules.vertical.begin(), rules.vertical.end(), [&](const CompareBox& v) {
        const double x = middle_x(v);
        const bool at_end = std::fabs(x - rule.x0) <= kEdgeMargin || std::fabs(x - rule.x1) <= kEdgeMargin;
        return at_end && v.y0 - kEdgeMargin <= rule.y1 && rule.y0 <= v.y1 + kEdgeMargin;
    });
}

// How many edges across the line stand left of its words' start, and how many left of their end.
struct EdgesAround {
    std::size_t count = 0;
    std::size_t before_start = 0;
    std::size_t before_end = 0;
};

EdgesAround edges_around(const TableRules& rules, const LayoutLine& line) {
    const CompareBox words = words_box(line);
    const std::vector<double> edges = vertical_edges(rules, line);
    EdgesAround around{edges.size(), 0, 0};
    for (const double x : edges) {
        around.before_start += x <= words.x0 + kEdgeMargin;
        around.before_end += x < words.x1 - kEdgeMargin;
    }
    return around;
}

}  // namespace

TableRules rules_near(const std::vector<CompareBox>& rules, const CompareBox& area, double margin) {
    TableRules near;
    for (const CompareBox& rule : rules) {
        if (!overlaps(rule.y0, rule.y1, area.y0 - margin, area.y1 + margin)) continue;
        // A cell may be far wider than its text: the rule right of it counts wherever it stands.
        if (height(rule) >= kRuleAspect * width(rule)) near.vertical.push_back(rule);
        else if (width(rule) >= kRuleAspect * height(rule) &&
                 overlaps(rule.x0, rule.x1, area.x0 - margin, area.x1 + margin))
            near.horizontal.push_back(rule);
    }
    std::stable_sort(near.vertical.begin(), near.vertical.end(),
                     [](const CompareBox& a, const CompareBox& b) { return total_less(middle_x(a), middle_x(b)); });
    std::stable_sort(near.horizontal.begin(), near.horizontal.end(),
                     [](const CompareBox& a, const CompareBox& b) { return total_less(middle_y(b), middle_y(a)); });
    return near;
}

std::vector<double> vertical_edges(const TableRules& rules, const LayoutLine& line) {
    std::vector<double> edges;
    const double y = middle_y(words_box(line));
    for (const CompareBox& rule : rules.vertical) {
        if (!(rule.y0 <= y && y <= rule.y1)) continue;
        const double x = middle_x(rule);
        if (edges.empty() || x - edges.back() > kEdgeMargin) edges.push_back(x);
    }
    return edges;
}

bool between_rules(const TableRules& rules, const LayoutLine& line) {
    const EdgesAround around = edges_around(rules, line);
    return around.before_start > 0 && around.before_end < around.count;
}

bool boxed(const TableRules& rules, const LayoutLine& line) {
    const EdgesAround around = edges_around(rules, line);
    return around.before_start > 0 && around.before_end < around.count && around.before_end > around.before_start;
}

bool rule_between(const TableRules& rules, const LayoutLine& above, const LayoutLine& below, double table_width) {
    const CompareBox upper = words_box(above);
    const CompareBox lower = words_box(below);
    const double top = middle_y(upper), bottom = middle_y(lower);
    return std::any_of(rules.horizontal.begin(), rules.horizontal.end(), [&](const CompareBox& rule) {
        const double y = middle_y(rule);
        if (!(y < top && y > bottom)) return false;
        const bool under_words = std::any_of(below.tokens.begin(), below.tokens.end(), [&](const CompareToken& token) {
            return !token.refs.empty() && overlaps(rule.x0, rule.x1, token_box(token).x0, token_box(token).x1);
        });
        return under_words && (reaches_vertical_rule(rules, rule) || width(rule) >= kRowRuleShare * table_width);
    });
}

}  // namespace velkora::compare::table_detail
