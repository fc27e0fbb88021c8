/*
 * Turns a page's words and ruled lines into runs and rules that read left to right. Words are
 * grouped by the whole-degree direction of their baselines, each group is rotated to the
 * horizontal, and the groups after the largest are moved below those before them, so text of
 * different directions does not share a y range. Rules are rotated with the largest group, which
 * is not moved, so they still match its text.
 */
#include "page_runs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace velkora::pdfmd::detail {

namespace {

// Room left between the text of one direction and the next, in points.
constexpr double kDirectionGap = 100.0;

// A turn by whole degrees: the frame in which a baseline of that direction runs left to right.
struct Direction {
    int degrees = 0;

    pdf::Point to_frame(pdf::Point p) const {
        // Turning by minus the direction lays its baseline along x: at 90 degrees (x, y) becomes
        // (y, -x), so a baseline going up, (0, 1), becomes (1, 0).
        const double a = -degrees * std::numbers::pi / 180.0;
        return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
    }
    pdf::Box to_frame(const pdf::Box& box) const {
        if (degrees == 0) return box;
        const pdf::Point corners[] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
        pdf::Box out{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        // A turn changes which corner is lowest or leftmost, so all four are turned and the
        // upright box round them is taken.
        for (const pdf::Point& corner : corners) {
            const pdf::Point p = to_frame(corner);
            out = {std::min(out.x0, p.x), std::min(out.y0, p.y), std::max(out.x1, p.x), std::max(out.y1, p.y)};
        }
        return out;
    }
};

int word_degrees(const pdf::PdfWord& word) {
    const double dx = word.baseline_end.x - word.baseline_start.x;
    const double dy = word.baseline_end.y - word.baseline_start.y;
    // A baseline without length, or with NaN ends, has no angle and counts as horizontal; the test
    // is negated because comparisons with NaN are false.
    if (!(std::hypot(dx, dy) > 1e-6)) return 0;
    const int degrees = static_cast<int>(std::lround(std::atan2(dy, dx) * 180.0 / std::numbers::pi));
    // atan2 can give either end of its range for text running right to left; one value keeps such
    // words in one group.
    return degrees == -180 ? 180 : degrees;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return std::ranges::search(text, word, [](char a, char b) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           }).begin() != text.end();
}

// An infinite or NaN edge would spoil the top and bottom of its whole group, so page_runs drops
// such words.
bool finite(const pdf::Box& box) {
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

}  // namespace

bool is_bold_font_name(std::string_view name) {
    for (const std::string_view word : {"bold", "black", "heavy", "semibold", "demi"})
        if (contains_ignoring_case(name, word)) return true;
    // Embedded font subsets carry a tag before the name, as in ABCDEF+CMBX10, which would defeat
    // the prefix tests.
    const auto plus = name.find('+');
    const std::string_view base = plus == std::string_view::npos ? name : name.substr(plus + 1);
    return base.starts_with("CMBX") || base.starts_with("SFBX");
}

PageRuns page_runs(const pdf::PageTextScan& scan, std::uint32_t page) {
    // Words by direction; the direction most words share keeps its place, the others follow it.
    std::map<int, std::vector<const pdf::PdfWord*>> by_direction;
    for (const pdf::PdfWord& word : scan.words)
        if (finite(word.bbox)) by_direction[word_degrees(word)].push_back(&word);
    std::vector<std::pair<int, std::vector<const pdf::PdfWord*>>> groups(by_direction.begin(), by_direction.end());
    // Stable, so directions with equal word counts stay in ascending degrees, as the map gave
    // them.
    std::ranges::stable_sort(groups, [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });

    PageRuns out;
    double floor = std::numeric_limits<double>::infinity();
    for (const auto& [degrees, words] : groups) {
        const Direction direction{degrees};
        std::vector<pdf::Box> boxes;
        boxes.reserve(words.size());
        double top = -std::numeric_limits<double>::infinity(), bottom = std::numeric_limits<double>::infinity();
        for (const pdf::PdfWord* word : words) {
            boxes.push_back(direction.to_frame(word->bbox));
            top = std::max(top, boxes.back().y1);
            bottom = std::min(bottom, boxes.back().y0);
        }
        // The first group stays put. With floor 50 and a group spanning 20 to 300, shift is 50 -
        // 100 - 300 = -350: the group lands at -330 to -50, and floor becomes -330.
        const double shift = std::isfinite(floor) ? floor - kDirectionGap - top : 0.0;
        floor = std::isfinite(floor) ? std::min(floor, bottom + shift) : bottom;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const pdf::Box& box = boxes[i];
            out.runs.push_back(TextRun{words[i]->text, words[i]->font_name, static_cast<float>(box.x0),
                                       static_cast<float>(box.y0 + shift), static_cast<float>(box.x1 - box.x0),
                                       static_cast<float>(box.y1 - box.y0), static_cast<float>(words[i]->size), page,
                                       is_bold_font_name(words[i]->font_name)});
        }
    }

    const Direction main{groups.empty() ? 0 : groups.front().first};
    for (const pdf::Box& line : scan.ruled_lines) {
        const pdf::Box box = main.to_frame(line);
        out.rules.push_back(RuleRect{static_cast<float>(box.x0), static_cast<float>(box.y0),
                                     static_cast<float>(box.x1 - box.x0), static_cast<float>(box.y1 - box.y0), page});
    }
    return out;
}

}  // namespace velkora::pdfmd::detail
