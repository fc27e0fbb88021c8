// Anchors: places of the two sides whose tokens matched, thinned for synchronised viewing.

#include <cmath>

#include "velkora-compare/diff.hpp"

namespace velkora::compare {
namespace {

constexpr double kAnchorSpacing = 12.0;  // points between anchors on one page

// Whether a place stands too close to the last selected one: on the same page and less than
// 12 points higher or lower, or, off pages, on the same line.
bool too_close(const TokenPlace& place, const TokenPlace& last) {
    if (place.page && last.page) return *place.page == *last.page && std::abs(place.y - last.y) < kAnchorSpacing;
    return place.line == last.line;
}

// Reading order of B places: a place without a page before any with one, then by page, then
// by line.
bool comes_before(const TokenPlace& place, const TokenPlace& other) {
    if (place.page.has_value() != other.page.has_value()) return !place.page.has_value();
    if (place.page && *place.page != *other.page) return *place.page < *other.page;
    return place.line < other.line;
}

}  // namespace

std::vector<CompareAnchor> thin_anchors(std::span<const CompareToken* const> a, std::span<const CompareToken* const> b,
                                        std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    std::vector<CompareAnchor> selected;
    std::optional<std::uint64_t> last_line;
    for (const auto& [ia, ib] : pairs) {
        if (ia >= a.size() || ib >= b.size()) continue;
        const TokenPlace& place_a = a[ia]->place;
        const TokenPlace& place_b = b[ib]->place;
        if (last_line && *last_line == place_a.line) continue;
        last_line = place_a.line;
        if (!selected.empty() && (too_close(place_a, selected.back().a) || too_close(place_b, selected.back().b)))
            continue;
        selected.push_back({place_a, place_b});
    }
    std::vector<CompareAnchor> anchors;
    for (const CompareAnchor& anchor : selected)
        if (anchors.empty() || !comes_before(anchor.b, anchors.back().b)) anchors.push_back(anchor);
    return anchors;
}

}  // namespace velkora::compare
