/*
 * Turns loose positioned runs into blocks and lines of text. cut_blocks splits runs recursively at
 * wide empty gaps, columns before bands, and yields the blocks in reading order. group_lines sorts
 * runs from the top, gathers those of nearly equal y, has make_line measure each group and
 * join_runs build its text, then folds sub- and superscript lines into their neighbours. Runs are
 * moved from step to step, and a line keeps its own, so that a merge can measure it afresh.
 */
#include "lines.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>

namespace velkora::pdfmd::detail {

namespace {

// The arguments are swapped for y, so larger y, which is higher on the page, comes first.
// strong_order is total even for NaN, which a plain "<" is not, and sorting needs a consistent
// order.
bool above_then_left(const TextRun& a, const TextRun& b) {
    const auto by_y = std::strong_order(b.y, a.y);
    if (by_y != 0) return by_y < 0;
    return std::strong_order(a.x, b.x) < 0;
}

bool left_of(const TextRun& a, const TextRun& b) { return std::strong_order(a.x, b.x) < 0; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Needs at least one run. The line's y is that of the first run as passed in, read before the sort
// by x can put another run in front.
TextLine make_line(std::vector<TextRun> runs) {
    TextLine line;
    line.y = runs.front().y;
    std::ranges::stable_sort(runs, left_of);
    line.x0 = runs.front().x;
    line.x1 = runs.front().x + runs.front().width;
    line.top = runs.front().y + runs.front().height;
    std::map<float, std::size_t> characters_by_size;
    bool bold = true, any_text = false;
    for (const TextRun& run : runs) {
        line.x0 = std::min(line.x0, run.x);
        line.x1 = std::max(line.x1, run.x + run.width);
        line.top = std::max(line.top, run.y + run.height);
        // Weighted by bytes of text, so a short superscript does not set the line's size. On a tie
        // the smaller size wins, as the map ascends and max_element keeps the first.
        characters_by_size[round_to_half(run.font_size)] += run.text.size();
        if (has_text(run.text)) {
            any_text = true;
            // Blank runs have no say in boldness.
            bold = bold && run.bold;
        }
    }
    line.size = std::ranges::max_element(characters_by_size, {}, [](const auto& e) { return e.second; })->first;
    line.bold = any_text && bold;
    line.text = join_runs(runs);
    // Kept for the paragraph rule in blocks.cpp, which asks whether this leftmost run would have
    // fitted on the line before.
    line.first_width = runs.front().width;
    line.runs = std::move(runs);
    return line;
}

namespace {

bool overlaps_vertically(const TextLine& a, const TextLine& b) { return a.y < b.top && b.y < a.top; }

// Whether `small` is a sub- or superscript line of `line`.
bool is_raised_part_of(const TextLine& small, const TextLine& line) {
    // Every run must be small: beside a 10 pt line, none above 8 pt. The sideways slack below is
    // one line size at either end.
    const bool smaller = std::ranges::all_of(small.runs,
                                             [&](const TextRun& run) { return run.font_size <= 0.8f * line.size; });
    return smaller && overlaps_vertically(small, line) && small.x0 >= line.x0 - line.size &&
           small.x1 <= line.x1 + line.size;
}

}  // namespace

void join_raised_lines(std::vector<TextLine>& lines) {
    for (std::size_t i = 0; i < lines.size();) {
        const bool before = i > 0 && is_raised_part_of(lines[i], lines[i - 1]);
        // The line above is preferred; the one below is tried only when that fails.
        const bool after = !before && i + 1 < lines.size() && is_raised_part_of(lines[i], lines[i + 1]);
        if (!before && !after) {
            ++i;
            continue;
        }
        TextLine& target = lines[before ? i - 1 : i + 1];
        std::vector<TextRun> runs = std::move(target.runs);
        for (TextRun& run : lines[i].runs) runs.push_back(std::move(run));
        // make_line would take y from the leftmost run, which may be a raised one after an earlier
        // merge; the line keeps its own baseline.
        const float y = target.y;
        target = make_line(std::move(runs));
        target.y = y;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        // The merged line is now at i - 1, or at i if it was the one below. Either way it is
        // looked at again with its new extent; each merge removes a line, so the loop ends.
        if (before) --i;
    }
}

namespace {

// Bounds the recursion; at this depth the remaining runs stay together as one block.
constexpr int kMaxCutDepth = 16;

// Where the spans leave gaps of at least `min_gap`: the middle of each gap, ascending.
std::vector<float> gap_cuts(std::vector<std::pair<float, float>> spans, float min_gap) {
    std::ranges::sort(spans);
    std::vector<float> cuts;
    float reach = spans.empty() ? 0.0f : spans.front().second;
    for (const auto& [from, to] : spans) {
        if (from - reach >= min_gap) cuts.push_back((from + reach) / 2);
        // The furthest end so far, not the last span's end, as a long span may cover later ones.
        // Spans 0–30, 5–10 and 50–60 with a minimum gap of 15 give one cut, at 40.
        reach = std::max(reach, to);
    }
    return cuts;
}

// The runs by the cut their centre falls after; empty parts left out.
template <class Centre>
std::vector<std::vector<TextRun>> split_at(std::vector<TextRun> runs, const std::vector<float>& cuts, Centre centre) {
    std::vector<std::vector<TextRun>> parts(cuts.size() + 1);
    for (TextRun& run : runs) {
        const auto part = static_cast<std::size_t>(std::ranges::upper_bound(cuts, centre(run)) - cuts.begin());
        parts[part].push_back(std::move(run));
    }
    std::erase_if(parts, [](const std::vector<TextRun>& part) { return part.empty(); });
    return parts;
}

void cut_into(std::vector<TextRun> runs, float column_gap, float band_gap, int depth,
              std::vector<std::vector<TextRun>>& blocks) {
    std::vector<std::pair<float, float>> across, down;
    for (const TextRun& run : runs) {
        across.emplace_back(run.x, run.x + run.width);
        // Negated so that ascending order runs down the page, and the parts come out top first.
        down.emplace_back(-(run.y + run.height), -run.y);
    }
    std::vector<std::vector<TextRun>> parts;
    if (depth < kMaxCutDepth) {
        // Columns are tried first, so side-by-side text is not sliced into bands across both. The
        // runs are moved only in the branch that cuts, so without a cut they are still whole for
        // the block below.
        if (const std::vector<float> columns = gap_cuts(std::move(across), column_gap); !columns.empty())
            parts = split_at(std::move(runs), columns, [](const TextRun& r) { return r.x + r.width / 2; });
        else if (const std::vector<float> bands = gap_cuts(std::move(down), band_gap); !bands.empty())
            parts = split_at(std::move(runs), bands, [](const TextRun& r) { return -(r.y + r.height / 2); });
    }
    if (parts.empty()) {
        if (!runs.empty()) blocks.push_back(std::move(runs));
        return;
    }
    // Each part is finished before the next, which keeps the blocks in reading order; a column may
    // be cut into bands and those into columns again.
    for (std::vector<TextRun>& part : parts) cut_into(std::move(part), column_gap, band_gap, depth + 1, blocks);
}

}  // namespace

std::vector<std::vector<TextRun>> cut_blocks(std::vector<TextRun> runs, float column_gap, float band_gap) {
    std::vector<std::vector<TextRun>> blocks;
    cut_into(std::move(runs), column_gap, band_gap, 0, blocks);
    return blocks;
}

// 10.2 becomes 10 and 10.3 becomes 10.5, so tiny differences in size do not make distinct sizes.
float round_to_half(float size) { return std::round(size * 2.0f) / 2.0f; }

bool has_text(const std::string& text) {
    return std::ranges::any_of(text, [](char c) { return !is_blank(c); });
}

std::string trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string join_runs(const std::vector<TextRun>& runs) {
    std::string text;
    const TextRun* previous = nullptr;
    for (const TextRun& run : runs) {
        const std::string piece = trim(run.text);
        if (piece.empty()) continue;
        if (previous != nullptr) {
            const float gap = run.x - (previous->x + previous->width);
            const float size = std::max(std::min(run.font_size, previous->font_size), 1.0f);
            // At size 10, pieces less than 1 apart are glued into one word. A larger overlap also
            // gets a blank, and so does a NaN gap, for which the negated test holds.
            if (!(std::abs(gap) < 0.1f * size)) text += ' ';
        }
        text += piece;
        previous = &run;
    }
    return text;
}

std::vector<TextLine> group_lines(std::vector<TextRun> runs) {
    std::ranges::stable_sort(runs, above_then_left);
    std::vector<TextLine> lines;
    std::vector<TextRun> current;
    float line_y = 0.0f, line_height = 0.0f;
    const auto flush = [&] {
        if (!current.empty()) {
            TextLine line = make_line(std::move(current));
            if (!line.text.empty()) lines.push_back(std::move(line));
        }
        current.clear();
    };
    for (TextRun& run : runs) {
        // Compared with the line's first run, not the latest, so a slow drift in y cannot chain
        // lines together. With heights 10 and 12, a run up to 6 away joins.
        if (!current.empty() && std::max(line_height, run.height) * 0.5f >= std::abs(run.y - line_y)) {
            current.push_back(std::move(run));
            continue;
        }
        flush();
        line_y = run.y;
        line_height = run.height;
        current.push_back(std::move(run));
    }
    flush();
    // Runs last, as it compares whole neighbouring lines with their measured sizes and extents.
    join_raised_lines(lines);
    return lines;
}

}  // namespace velkora::pdfmd::detail
