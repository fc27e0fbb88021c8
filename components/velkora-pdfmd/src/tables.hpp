#pragma once
// Tables of one page: grids found in its ruled lines, and the runs placed in their cells.

#include <optional>
#include <string>
#include <vector>

#include "velkora-pdfmd/markdown.hpp"

namespace velkora::pdfmd::detail {

// A grid of ruled lines: column edges left to right, row edges top to bottom; at least two
// columns and one row.
struct TableGrid {
    std::vector<float> xs;
    std::vector<float> ys;

    float top() const { return ys.front(); }
    // The cell (row, column) whose area holds the point, or none outside the grid.
    std::optional<std::pair<std::size_t, std::size_t>> cell_at(float x, float y) const;
};

// The grids that the page's rules form. Rules are horizontal when wider than tall; collinear
// pieces that touch are joined, and lines that cross or touch (within 2 pt) form one grid.
std::vector<TableGrid> find_table_grids(const std::vector<RuleRect>& rules);

// The text of each cell of a grid, rows by columns.
using TableCells = std::vector<std::vector<std::string>>;

// Moves the runs whose centre lies in a grid out of `runs` into that grid's cells (one list per
// grid, in the order of `grids`).
std::vector<TableCells> take_table_cells(const std::vector<TableGrid>& grids, std::vector<TextRun>& runs);

// The pipe table of the cells: the first row that holds text is the header. Rows without text
// are left out; empty when no cell holds text.
std::string pipe_table(const TableCells& cells);

}  // namespace velkora::pdfmd::detail
