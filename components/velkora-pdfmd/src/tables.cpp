/*
 * Finds tables by their ruled lines and writes them as pipe tables. find_table_grids splits rules
 * into horizontal and vertical segments, joins touching pieces, gathers lines that meet into
 * connected sets and reduces each set to column and row edges. take_table_cells then moves runs
 * out of the caller's list into the cells holding their centres, and pipe_table writes the
 * resulting texts. Grids and their cell texts are matched by index, and y grows upwards, so row
 * edges run from high to low.
 */
#include "tables.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "escape.hpp"
#include "lines.hpp"

namespace velkora::pdfmd::detail {

namespace {

// Lines whose ends or crossings are this close, in points, meet.
constexpr float kMeetTolerance = 2.0f;
// Parallel lines this close lie on one row or column edge.
constexpr float kEdgeTolerance = 1.5f;

struct Segment {
    float at;        // y of a horizontal line, x of a vertical one
    float from, to;  // its extent along the other axis
};

// Collinear pieces that overlap or touch become one segment.
std::vector<Segment> join_collinear(std::vector<Segment> pieces) {
    std::ranges::sort(pieces, [](const Segment& a, const Segment& b) {
        if (std::abs(a.at - b.at) > kEdgeTolerance) return a.at < b.at;
        return a.from < b.from;
    });
    std::vector<Segment> joined;
    for (const Segment& piece : pieces) {
        if (!joined.empty()) {
            Segment& last = joined.back();
            if (std::abs(last.at - piece.at) <= kEdgeTolerance && piece.from <= last.to + kMeetTolerance) {
                // The larger end is kept because a piece may lie wholly inside the one before: 0
                // to 100 followed by 20 to 60 stays 0 to 100.
                last.to = std::max(last.to, piece.to);
                continue;
            }
        }
        joined.push_back(piece);
    }
    return joined;
}

bool meet(const Segment& horizontal, const Segment& vertical) {
    return vertical.at >= horizontal.from - kMeetTolerance && vertical.at <= horizontal.to + kMeetTolerance &&
           horizontal.at >= vertical.from - kMeetTolerance && horizontal.at <= vertical.to + kMeetTolerance;
}

// Walks up to the root that stands for the set of i, pointing visited entries at their
// grandparents on the way, so later lookups are shorter.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Positions closer than kEdgeTolerance become one edge (their mean), ascending.
std::vector<float> edges(std::vector<float> positions) {
    std::ranges::sort(positions);
    std::vector<float> out;
    std::size_t start = 0;
    // Runs one step past the last position so that the last group is closed too. Each position is
    // compared with the one before it: 100, 101, 200 give 100.5 and 200.
    for (std::size_t i = 1; i <= positions.size(); ++i) {
        if (i < positions.size() && positions[i] - positions[i - 1] <= kEdgeTolerance) continue;
        const float sum = std::accumulate(positions.begin() + static_cast<std::ptrdiff_t>(start),
                                          positions.begin() + static_cast<std::ptrdiff_t>(i), 0.0f);
        out.push_back(sum / static_cast<float>(i - start));
        start = i;
    }
    return out;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> TableGrid::cell_at(float x, float y) const {
    // Needs both edge lists filled, as they are in the grids of find_table_grids; the negated test
    // also turns away NaN.
    if (!(x >= xs.front() && x <= xs.back() && y <= ys.front() && y >= ys.back())) return std::nullopt;
    // A point on an inner edge stays in the left or upper cell: with xs 0, 50, 100, x = 50 gives
    // column 0 and x = 51 column 1. The + 2 bound stops the search at the last cell.
    std::size_t column = 0, row = 0;
    while (column + 2 < xs.size() && x > xs[column + 1]) ++column;
    while (row + 2 < ys.size() && y < ys[row + 1]) ++row;
    return std::pair{row, column};
}

std::vector<TableGrid> find_table_grids(const std::vector<RuleRect>& rules) {
    std::vector<Segment> horizontal_pieces, vertical_pieces;
    for (const RuleRect& rule : rules) {
        // Extents may be negative, so they are compared by magnitude and the ends put in order. A
        // square rule counts as vertical.
        if (std::abs(rule.width) > std::abs(rule.height))
            horizontal_pieces.push_back({rule.y + rule.height / 2, std::min(rule.x, rule.x + rule.width),
                                         std::max(rule.x, rule.x + rule.width)});
        else
            vertical_pieces.push_back({rule.x + rule.width / 2, std::min(rule.y, rule.y + rule.height),
                                       std::max(rule.y, rule.y + rule.height)});
    }
    const std::vector<Segment> horizontal = join_collinear(std::move(horizontal_pieces));
    const std::vector<Segment> vertical = join_collinear(std::move(vertical_pieces));

    // Connected sets of lines: horizontal ones first, then vertical ones.
    const std::size_t h = horizontal.size();
    std::vector<std::size_t> parent(h + vertical.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    // Only lines of different kinds are tested; parallel lines land in one set through a line that
    // meets both.
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < vertical.size(); ++j)
            if (meet(horizontal[i], vertical[j])) parent[find_root(parent, i)] = find_root(parent, h + j);

    std::vector<TableGrid> grids;
    std::vector<bool> done(parent.size(), false);
    for (std::size_t root = 0; root < parent.size(); ++root) {
        const std::size_t r = find_root(parent, root);
        if (done[r]) continue;
        done[r] = true;
        std::vector<float> xs, ys;
        for (std::size_t i = 0; i < parent.size(); ++i) {
            if (find_root(parent, i) != r) continue;
            if (i < h) ys.push_back(horizontal[i].at);
            else xs.push_back(vertical[i - h].at);
        }
        TableGrid grid{edges(std::move(xs)), edges(std::move(ys))};
        std::ranges::reverse(grid.ys);
        // Three column edges make two columns, so a plain frame round text, which has two, is no
        // table, nor is a lone line.
        if (grid.xs.size() >= 3 && grid.ys.size() >= 2) grids.push_back(std::move(grid));
    }
    // page_markdown walks the grids with one forward cursor, which needs them from the top down.
    std::ranges::sort(grids, [](const TableGrid& a, const TableGrid& b) { return a.top() > b.top(); });
    return grids;
}

std::vector<TableCells> take_table_cells(const std::vector<TableGrid>& grids, std::vector<TextRun>& runs) {
    std::vector<std::vector<std::vector<std::vector<TextRun>>>> placed(grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g)
        placed[g].assign(grids[g].ys.size() - 1, std::vector<std::vector<TextRun>>(grids[g].xs.size() - 1));
    std::vector<TextRun> outside;
    for (TextRun& run : runs) {
        bool taken = false;
        for (std::size_t g = 0; g < grids.size() && !taken; ++g) {
            // The centre decides, so a run that sticks out over a border still gets just one cell;
            // where grids overlap, the first in order takes it.
            if (const auto cell = grids[g].cell_at(run.x + run.width / 2, run.y + run.height / 2)) {
                placed[g][cell->first][cell->second].push_back(std::move(run));
                taken = true;
            }
        }
        if (!taken) outside.push_back(std::move(run));
    }
    runs = std::move(outside);

    std::vector<TableCells> tables(grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g) {
        for (auto& row : placed[g]) {
            std::vector<std::string>& texts = tables[g].emplace_back();
            for (auto& cell : row) {
                std::string text;
                // The lines of a cell are joined by blanks, since a pipe table row cannot hold a
                // line break.
                for (const TextLine& line : group_lines(std::move(cell))) text += (text.empty() ? "" : " ") + line.text;
                texts.push_back(std::move(text));
            }
        }
    }
    return tables;
}

std::string pipe_table(const TableCells& cells) {
    std::string out;
    bool header = true;
    for (const std::vector<std::string>& row : cells) {
        if (std::ranges::none_of(row, [](const std::string& cell) { return has_text(cell); })) continue;
        out += '|';
        for (const std::string& cell : row) out += ' ' + escape_cell(cell) + " |";
        out += '\n';
        // The separator follows the first row written, not the first row given, as rows without
        // text are skipped above; two cells give | --- | --- |.
        if (header) {
            out += '|';
            for (std::size_t i = 0; i < row.size(); ++i) out += " --- |";
            out += '\n';
            header = false;
        }
    }
    return out;
}

}  // namespace velkora::pdfmd::detail
