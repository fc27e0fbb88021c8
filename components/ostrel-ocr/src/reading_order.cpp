/*
 * Puts detected polygons into the order their texts are read in. Text types that read "seal" in
 * any letter case are ordered by top edge alone; everything else is first sorted by top and left
 * edge and then regrouped into lines. Both sorts work on a copy and are stable, so polygons with
 * equal keys keep the detector's order.
 */
#include <algorithm>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ostrel-ocr/records.hpp"

namespace ostrel::ocr {
namespace {

// The smallest y and x, NaN passed over; 0 for a polygon without points.
float top(const Polygon& p) { return p.empty() ? 0.0f : extent_of(p).min_y; }
float left(const Polygon& p) { return p.empty() ? 0.0f : extent_of(p).min_x; }

}  // namespace

// Lowers with the root locale, so the result does not depend on the language settings of the
// machine.
std::string unicode_lower(std::string_view text) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

std::vector<Polygon> sort_regions_by_top(const std::vector<Polygon>& polygons) {
    std::vector<Polygon> sorted = polygons;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Polygon& a, const Polygon& b) { return top(a) < top(b); });
    return sorted;
}

std::vector<Polygon> sort_regions_by_lines(const std::vector<Polygon>& polygons) {
    std::vector<Polygon> sorted = polygons;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Polygon& a, const Polygon& b) {
        const float ta = top(a), tb = top(b);
        if (ta != tb) return ta < tb;
        return left(a) < left(b);
    });
    const auto n = static_cast<std::ptrdiff_t>(sorted.size());
    // Each region moves left past neighbours whose tops differ by less than 10 and that start
    // further right. With tops 100 and 104 and left edges 300 and 20, the second region goes
    // first; a top difference of exactly 10 keeps them apart.
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        for (std::ptrdiff_t j = i; j >= 0; --j) {
            const Polygon& here = sorted[static_cast<std::size_t>(j)];
            const Polygon& next = sorted[static_cast<std::size_t>(j + 1)];
            if (!(std::fabs(top(next) - top(here)) < 10.0f && left(here) > left(next))) break;
            std::swap(sorted[static_cast<std::size_t>(j)], sorted[static_cast<std::size_t>(j + 1)]);
        }
    }
    return sorted;
}

std::vector<Polygon> sort_regions_reading_order(const std::optional<std::string>& text_type,
                                                const std::vector<Polygon>& polygons) {
    if (polygons.empty()) return {};
    if (text_type && unicode_lower(*text_type) == "seal") return sort_regions_by_top(polygons);
    return sort_regions_by_lines(polygons);
}

}  // namespace ostrel::ocr
