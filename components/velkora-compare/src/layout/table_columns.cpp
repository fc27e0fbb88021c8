// The columns of a table from where its lines' cells start.

#include <algorithm>

#include "ordering.hpp"
#include "table_layout.hpp"

namespace velkora::compare::table_detail {
namespace {

using layout_detail::total_less;

// How far a word may stand from a column's edge and still run across it, in points: the edges of
// left-aligned cells agree to a fraction of a point.
constexpr double kCrossingMargin = 1.0;

struct Cluster {
    double low = 0.0;
    double high = 0.0;
};

// The left edges of the lines' cells, those closer than `tolerance` to the next joined.
std::vector<Cluster> cell_edge_clusters(std::span<const LayoutLine> lines, double tolerance) {
    std::vector<double> edges;
    for (const LayoutLine& line : lines)
        for (const LineCell& cell : line.cells) edges.push_back(cell.box.x0);
    std::stable_sort(edges.begin(), edges.end(), total_less);
    std::vector<Cluster> clusters;
    for (const double x : edges) {
        if (!clusters.empty() && x - clusters.back().high <= tolerance) {
            clusters.back().high = x;
        } else {
            clusters.push_back({x, x});
        }
    }
    return clusters;
}

bool any_token(const LayoutLine& line, auto test) {
    return std::any_of(line.tokens.begin(), line.tokens.end(),
                       [&](const CompareToken& token) { return !token.refs.empty() && test(token_box(token)); });
}

// How many lines have a word starting at the cluster, and how many one running across its edge.
std::pair<std::size_t, std::size_t> starts_and_crossings(std::span<const LayoutLine> lines, const Cluster& cluster,
                                                         double tolerance) {
    std::size_t starts = 0, crossings = 0;
    for (const LayoutLine& line : lines) {
        starts += any_token(line, [&](const CompareBox& box) {
            return box.x0 >= cluster.low - tolerance && box.x0 <= cluster.high + tolerance;
        });
        crossings += any_token(line, [&](const CompareBox& box) { return crosses(box, cluster.low, kCrossingMargin); });
    }
    return {starts, crossings};
}

}  // namespace

std::vector<double> aligned_column_starts(std::span<const LayoutLine> lines, double tolerance) {
    std::vector<double> starts;
    for (const Cluster& cluster : cell_edge_clusters(lines, tolerance)) {
        const auto [started, crossed] = starts_and_crossings(lines, cluster, tolerance);
        if (started > crossed) starts.push_back(cluster.low);
    }
    return starts;
}

bool runs_across_columns(const LayoutLine& line, std::span<const LayoutLine> lines, double tolerance) {
    if (line.cells.size() > 1) return false;
    for (const Cluster& cluster : cell_edge_clusters(lines, tolerance)) {
        const auto [started, crossed] = starts_and_crossings(lines, cluster, tolerance);
        if (started >= 2 && started > crossed &&
            any_token(line, [&](const CompareBox& box) { return crosses(box, cluster.low, kCrossingMargin); }))
            return true;
    }
    return false;
}

}  // namespace velkora::compare::table_detail
