// Rows of tables whose cells wrap: the lines of a row gathered into one line, cell by cell.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>

#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

#include "hyphenation_patterns.hpp"
#include "table_layout.hpp"

namespace velkora::compare {
namespace {

using namespace table_detail;

// The largest empty band between two lines of one table, in line sizes.
constexpr double kRowGap = 1.0;
// Cell edges closer than this, in line sizes, are the edge of one column.
constexpr double kColumnTolerance = 0.5;
// A cell's line has no room left for the next word's first letter when less than this many of
// that word's letters (its mean width) stay before the cell's text edge.
constexpr double kRoomLetters = 1.3;

// A table: the page's lines start..end, and how its rows and cells are told apart.
struct Table {
    std::size_t start = 0;
    std::size_t end = 0;
    TableRules rules;
    bool grid = false;                // its lines stand in a ruled grid, whose vertical rules part its cells
    bool ruled_rows = false;          // ruled lines part its rows
    std::vector<double> columns;      // where its columns start, from the lines' cells
    std::vector<double> column_ends;  // the rightmost end of each column's words
    double width = 0.0;
};

std::span<const LayoutLine> part(const std::vector<LayoutLine>& lines, std::size_t from, std::size_t to) {
    return std::span<const LayoutLine>(lines).subspan(from, to - from);
}

CompareBox lines_box(std::span<const LayoutLine> lines) {
    CompareBox box = *lines.front().bbox;
    for (const LayoutLine& line : lines) box = box_union(box, *line.bbox);
    return box;
}

// The end of the lines after lines[start] that follow each other downwards without a wider gap
// than a line.
std::size_t close_lines_end(const std::vector<LayoutLine>& lines, std::size_t start) {
    std::size_t end = start + 1;
    for (; end < lines.size(); ++end) {
        const LayoutLine& line = lines[end];
        const LayoutLine& above = lines[end - 1];
        if (!line.bbox || line.tokens.empty()) break;
        if (above.bbox->y0 - line.bbox->y1 > kRowGap * line.size || line.bbox->y1 > middle_y(*above.bbox)) break;
    }
    return end;
}

bool any_rule_inside(const TableRules& rules, const CompareBox& area) {
    return std::any_of(rules.horizontal.begin(), rules.horizontal.end(),
                       [&](const CompareBox& rule) { return middle_y(rule) < area.y1 && middle_y(rule) > area.y0; });
}

// How many of the edges stand left of the word's middle: which cell of its row holds it.
std::size_t cell_of(const std::vector<double>& edges, const CompareToken& token) {
    const double x = middle_x(token_box(token));
    return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
}

// The table that starts at lines[start]: a line of several cells, or a row of a ruled grid, and
// the lines below it that stay in the grid, or that do not run across its columns.
std::optional<Table> table_at(const std::vector<LayoutLine>& lines, std::size_t start,
                              const std::vector<CompareBox>& page_rules) {
    const LayoutLine& first = lines[start];
    if (!first.bbox || first.tokens.empty()) return std::nullopt;
    Table table;
    table.start = start;
    table.end = close_lines_end(lines, start);
    const double tolerance = kColumnTolerance * first.size;
    table.rules = rules_near(page_rules, lines_box(part(lines, start, table.end)), first.size);
    table.grid = boxed(table.rules, first);
    if (!table.grid && (!first.table || first.cells.size() < 2)) return std::nullopt;
    for (std::size_t i = start + 1; i < table.end; ++i) {
        const bool outside = table.grid ? !between_rules(table.rules, lines[i])
                                        : runs_across_columns(lines[i], part(lines, start, i), tolerance);
        if (outside) {
            table.end = i;
            break;
        }
    }
    const CompareBox area = lines_box(part(lines, start, table.end));
    table.width = area.x1 - area.x0;
    table.ruled_rows = table.grid && any_rule_inside(table.rules, area);
    table.columns = aligned_column_starts(part(lines, start, table.end), tolerance);
    if (!table.grid && table.columns.size() < 2) return std::nullopt;
    table.column_ends.assign(table.columns.size() + 1, -std::numeric_limits<double>::infinity());
    for (const LayoutLine& line : part(lines, start, table.end))
        for (const CompareToken& token : line.tokens) {
            double& end = table.column_ends[cell_of(table.columns, token)];
            end = std::max(end, token_box(token).x1);
        }
    return table;
}

// The columns a line has words in, ascending, each once.
std::vector<std::size_t> columns_of(const Table& table, const LayoutLine& line) {
    std::vector<std::size_t> columns;
    for (const CompareToken& token : line.tokens) {
        const std::size_t column = cell_of(table.columns, token);
        columns.push_back(column > 0 ? column - 1 : 0);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// Whether a line starts a new row of the table. Where ruled lines part the rows they decide;
// else a line with a word in the first column, or in a column that the line above leaves empty,
// starts one, and any other goes on with the cells of the row above.
bool starts_row(const Table& table, const LayoutLine& above, const LayoutLine& line) {
    if (rule_between(table.rules, above, line, table.width)) return true;
    if (table.ruled_rows) return false;
    const std::vector<std::size_t> here = columns_of(table, line);
    const std::vector<std::size_t> there = columns_of(table, above);
    return here.empty() || here.front() == 0 || !std::includes(there.begin(), there.end(), here.begin(), here.end());
}

// The edges of the cells of one row: the vertical rules across its lines in a grid, else the
// column starts that none of its words runs across (a merged cell has none inside it).
std::vector<double> row_edges(const Table& table, std::span<const LayoutLine> row) {
    std::vector<double> edges;
    if (table.grid) {
        for (const LayoutLine& line : row)
            for (const double x : vertical_edges(table.rules, line)) edges.push_back(x);
        std::sort(edges.begin(), edges.end());
        return edges;
    }
    for (const double x : table.columns) {
        const bool crossed = std::any_of(row.begin(), row.end(), [&](const LayoutLine& line) {
            return std::any_of(line.tokens.begin(), line.tokens.end(),
                               [&](const CompareToken& token) { return crosses(token_box(token), x, 1.0); });
        });
        if (!crossed) edges.push_back(x);
    }
    return edges;
}

// The lines of one cell of a row, top to bottom, with the index of the table line of the last.
struct CellLines {
    std::vector<CompareLine> lines;
    std::size_t last = 0;
};

double letter_width(const CompareToken& token) {
    const CompareBox& box = token_box(token);
    return (box.x1 - box.x0) / static_cast<double>(std::max<std::size_t>(code_point_count(token.text), 1));
}

// Where the text of a row's cell ends: in a grid the rule right of it less the room its text
// leaves at the left rule, else the rightmost end of its column's words; none outside the rules.
std::optional<double> text_edge(const Table& table, const std::vector<double>& edges, std::size_t cell,
                                const std::vector<CompareLine>& lines) {
    if (!table.grid) return table.column_ends[cell_of(table.columns, lines.front().tokens.back())];
    if (cell == 0 || cell >= edges.size()) return std::nullopt;
    double start = std::numeric_limits<double>::infinity();
    for (const CompareLine& line : lines) start = std::min(start, token_box(line.tokens.front()).x0);
    return edges[cell] - (start - edges[cell - 1]);
}

// Marks the line ends of a cell that no hyphen broke, before a lower-case letter: whether the
// line had room left for that letter.
void mark_line_ends(std::vector<CompareLine>& lines, std::optional<double> edge) {
    for (std::size_t k = 1; k < lines.size(); ++k) {
        CompareToken& head = lines[k - 1].tokens.back();
        const CompareToken& tail = lines[k].tokens.front();
        const std::u32string text = code_points(head.text);
        std::size_t offset = 0;
        if (text.empty() || !is_letter(text.back()) || !is_lower_case_letter(next_code_point(tail.text, offset)))
            continue;
        const double room = edge ? *edge - head.refs.back().bbox.x1 : std::numeric_limits<double>::infinity();
        head.cell_line_end = room < kRoomLetters * letter_width(tail) ? CellLineEnd::Full : CellLineEnd::Room;
    }
}

// The line of a gathered row: the first line's place, the words of every cell, left to right,
// each cell read top to bottom with its line ends joined (join_cell_line_ends) and marked.
LayoutLine row_line(std::span<const LayoutLine> row, const Table& table, bool hyphenates,
                    const LayoutOptions& options) {
    const std::vector<double> edges = row_edges(table, row);
    std::map<std::size_t, CellLines> cells;
    for (std::size_t i = 0; i < row.size(); ++i) {
        for (const CompareToken& token : row[i].tokens) {
            CellLines& cell = cells[cell_of(edges, token)];
            if (cell.lines.empty() || cell.last != i) cell.lines.push_back({{}, row[i].bbox, row[i].page});
            cell.last = i;
            cell.lines.back().tokens.push_back(token);
        }
    }
    LayoutLine out = row.front();
    out.tokens.clear();
    for (auto& [cell, parts] : cells) {
        join_cell_line_ends(parts.lines, options, hyphenates);
        mark_line_ends(parts.lines, text_edge(table, edges, cell, parts.lines));
        for (CompareLine& line : parts.lines)
            for (CompareToken& token : line.tokens) out.tokens.push_back(std::move(token));
    }
    const TokenPlace place = row.front().tokens.front().place;
    for (CompareToken& token : out.tokens) token.place = place;
    out.bbox = lines_box(row);
    out.table = true;
    out.cells.clear();
    return out;
}

}  // namespace

void gather_table_rows(std::vector<LayoutLine>& lines, const std::vector<CompareBox>& rules, bool hyphenates,
                       const LayoutOptions& options) {
    std::vector<LayoutLine> out;
    for (std::size_t start = 0; start < lines.size();) {
        const std::optional<Table> table = table_at(lines, start, rules);
        if (!table) {
            out.push_back(std::move(lines[start++]));
            continue;
        }
        std::size_t row = table->start;
        for (std::size_t i = table->start + 1; i <= table->end; ++i) {
            if (i < table->end && !starts_row(*table, lines[i - 1], lines[i])) continue;
            out.push_back(row_line(part(lines, row, i), *table, hyphenates, options));
            row = i;
        }
        start = table->end;
    }
    lines = std::move(out);
}

}  // namespace velkora::compare
