// Rows of tables whose cells wrap: the lines of a row gathered into one line, cell by cell.

#include <algorithm>
#include <limits>
#include <optional>

#include "hyphenation_patterns.hpp"
#include "velkora-compare/layout.hpp"

namespace velkora::compare {
namespace {

// How far a continuation may stand left of its column's first cell, in line sizes.
constexpr double kColumnSlack = 0.5;
// The largest empty band between two lines of one table, in line sizes.
constexpr double kRowGap = 1.0;

struct Column {
    double x0 = 0.0;
    double limit = 0.0;  // where the next column starts
};

// The columns of a table, from the cells of its first line.
std::vector<Column> columns_of(const LayoutLine& first) {
    std::vector<Column> columns;
    for (std::size_t k = 0; k < first.cells.size(); ++k) {
        const double limit = k + 1 < first.cells.size() ? first.cells[k + 1].box.x0
                                                        : std::numeric_limits<double>::infinity();
        columns.push_back({first.cells[k].box.x0, limit});
    }
    return columns;
}

// The column that holds the whole cell; none when it crosses a column's edge.
std::optional<std::size_t> column_of(const std::vector<Column>& columns, const CompareBox& cell, double size) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (cell.x0 >= columns[k].x0 - kColumnSlack * size && cell.x1 <= columns[k].limit) return k;
        if (cell.x0 < columns[k].limit) return std::nullopt;
    }
    return std::nullopt;
}

// The column of each cell of the line; none when a cell fits no column or the line has no cells.
std::optional<std::vector<std::size_t>> columns_of_cells(const std::vector<Column>& columns, const LayoutLine& line) {
    if (line.cells.empty()) return std::nullopt;
    std::vector<std::size_t> out;
    for (const LineCell& cell : line.cells) {
        const auto column = column_of(columns, cell.box, line.size);
        if (!column || (!out.empty() && *column <= out.back())) return std::nullopt;
        out.push_back(*column);
    }
    return out;
}

// The tokens of one cell of a line.
std::vector<CompareToken> cell_tokens(const LayoutLine& line, std::size_t cell) {
    const std::size_t from = line.cells[cell].first_token;
    const std::size_t to = cell + 1 < line.cells.size() ? line.cells[cell + 1].first_token : line.tokens.size();
    return {line.tokens.begin() + static_cast<std::ptrdiff_t>(from), line.tokens.begin() + static_cast<std::ptrdiff_t>(to)};
}

struct CellLine {
    std::vector<CompareToken> tokens;
    CompareBox box;
};

struct Row {
    std::size_t first_line = 0;  // index into the page's lines
    std::vector<std::vector<CellLine>> columns;
};

// The row's tokens: its columns left to right, each top to bottom with the words joined that a
// hyphen broke where the patterns allow it. A line end without a hyphen always parts two words:
// a cell that narrow breaks a long word without one, but its next line as often starts a word.
std::vector<CompareToken> row_tokens(Row& row, const LayoutOptions& options) {
    std::vector<CompareToken> tokens;
    for (std::vector<CellLine>& column : row.columns) {
        std::vector<CompareLine> lines;
        for (CellLine& line : column) lines.push_back({std::move(line.tokens), line.box, std::nullopt});
        join_pattern_hyphenated_tokens(lines, options);
        for (CompareLine& line : lines)
            for (CompareToken& token : line.tokens) tokens.push_back(std::move(token));
    }
    return tokens;
}

void add_cells(Row& row, const LayoutLine& line, const std::vector<std::size_t>& columns) {
    for (std::size_t cell = 0; cell < line.cells.size(); ++cell)
        row.columns[columns[cell]].push_back({cell_tokens(line, cell), line.cells[cell].box});
}

// The line of a gathered row: the first line's place, every line's words.
LayoutLine row_line(Row& row, const std::vector<LayoutLine>& lines, std::size_t end, const LayoutOptions& options) {
    LayoutLine out = lines[row.first_line];
    out.tokens = row_tokens(row, options);
    for (std::size_t i = row.first_line + 1; i < end; ++i)
        if (lines[i].bbox && out.bbox) out.bbox = box_union(*out.bbox, *lines[i].bbox);
    const CompareToken* first = lines[row.first_line].tokens.empty() ? nullptr : &lines[row.first_line].tokens.front();
    for (CompareToken& token : out.tokens)
        if (first != nullptr) token.place = first->place;
    out.table = true;
    out.cells.clear();
    return out;
}

// The lines that follow lines[start] in its table; the rows they make.
std::size_t table_end(const std::vector<LayoutLine>& lines, std::size_t start, const std::vector<Column>& columns,
                      std::vector<std::pair<std::size_t, std::vector<std::size_t>>>& placed) {
    std::size_t end = start + 1;
    for (; end < lines.size(); ++end) {
        const LayoutLine& line = lines[end];
        const LayoutLine& above = lines[end - 1];
        if (!line.bbox || !above.bbox || above.bbox->y0 - line.bbox->y1 > kRowGap * line.size) break;
        auto columns_here = columns_of_cells(columns, line);
        if (!columns_here) break;
        placed.emplace_back(end, std::move(*columns_here));
    }
    return end;
}

}  // namespace

void gather_table_rows(std::vector<LayoutLine>& lines, const LayoutOptions& options) {
    std::vector<LayoutLine> out;
    for (std::size_t start = 0; start < lines.size();) {
        const LayoutLine& first = lines[start];
        if (!first.table || first.cells.size() < 2 || !first.bbox) {
            out.push_back(std::move(lines[start++]));
            continue;
        }
        const std::vector<Column> columns = columns_of(first);
        std::vector<std::pair<std::size_t, std::vector<std::size_t>>> placed;
        std::vector<std::size_t> first_columns(first.cells.size());
        for (std::size_t k = 0; k < first_columns.size(); ++k) first_columns[k] = k;
        placed.emplace_back(start, std::move(first_columns));
        const std::size_t end = table_end(lines, start, columns, placed);

        std::vector<LayoutLine> rows;
        Row row;
        for (const auto& [index, line_columns] : placed) {
            const bool new_row = index == start || line_columns.front() == 0 || line_columns.size() >= 2;
            if (new_row) {
                if (index != start) rows.push_back(row_line(row, lines, index, options));
                row = Row{index, std::vector<std::vector<CellLine>>(columns.size())};
            }
            add_cells(row, lines[index], line_columns);
        }
        rows.push_back(row_line(row, lines, end, options));
        for (LayoutLine& line : rows) out.push_back(std::move(line));
        start = end;
    }
    lines = std::move(out);
}

}  // namespace velkora::compare
