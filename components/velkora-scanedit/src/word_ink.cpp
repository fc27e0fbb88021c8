#include "velkora-scanedit/word_ink.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "velkora-image/pixels.hpp"
#include "velkora-pdf/page_geometry.hpp"

#include "pixel_span.hpp"

namespace velkora::scanedit {
namespace {

constexpr std::int64_t kRing = 3;    // the paper ring around the word box
constexpr double kCoreShare = 0.42;  // of the densest row's ink, on a core row
constexpr double kExtension = 0.6;   // of the box height, the farthest column extension

// A sorted sample whose `outside` pixels (beyond the picture) all count 255, the lightest.
struct LumaSample {
    std::vector<double> inside;
    std::int64_t outside = 0;

    std::int64_t size() const { return static_cast<std::int64_t>(inside.size()) + outside; }
    // The k-th lightest-but-one value of the whole sample, k < size().
    double at(std::int64_t k) {
        if (k >= static_cast<std::int64_t>(inside.size())) return 255.0;
        std::nth_element(inside.begin(), inside.begin() + k, inside.end());
        return inside[static_cast<std::size_t>(k)];
    }
};

struct Levels {
    double paper = 255.0;
    double ink = 0.0;
};

Levels sample_levels(const ScanPicture& picture, const PixelRect& box) {
    LumaSample inner, ring;
    const PixelRect outer{box.x0 - kRing, box.y0 - kRing, box.x1 + kRing, box.y1 + kRing};
    const Span rows = clip_rows(picture, outer.y0, outer.y1);
    const Span cols = clip_columns(picture, outer.x0, outer.x1);
    for (std::int64_t y = rows.first; y <= rows.last; ++y)
        for (std::int64_t x = cols.first; x <= cols.last; ++x) {
            const bool in_box = x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
            (in_box ? inner : ring).inside.push_back(pixel_luma(picture, x, y));
        }
    const std::int64_t inner_total = area(box);
    inner.outside = inner_total - static_cast<std::int64_t>(inner.inside.size());
    ring.outside = area(outer) - inner_total - static_cast<std::int64_t>(ring.inside.size());
    Levels levels;
    if (ring.size() > 0) levels.paper = ring.at(ring.size() / 2);
    if (inner.size() > 0) levels.ink = inner.at(inner.size() / 50);
    return levels;
}

// One row's count of pixels darker than `level` over the columns of `cols`, and one column's
// over the rows of `rows`.
std::int64_t dark_in_row(const ScanPicture& picture, std::int64_t y, const Span& cols, double level) {
    return scanedit::dark_in_row(picture, y, cols.first, cols.last, level);
}
std::int64_t dark_in_column(const ScanPicture& picture, std::int64_t x, const Span& rows, double level) {
    return scanedit::dark_in_column(picture, x, rows.first, rows.last, level);
}

// The rows y0 − half .. y1 + half inside the picture, each marked when it is a ruled line: dark
// over most of the widened span, unless it belongs to a thick dark band of heavy rows.
struct RuleRows {
    Span rows;  // the examined rows inside the picture
    std::vector<bool> rule;
    bool is_rule(std::int64_t y) const { return rule[static_cast<std::size_t>(y - rows.first)]; }
};

RuleRows find_rule_rows(const ScanPicture& picture, const PixelRect& box, std::int64_t bh, double paper) {
    const std::int64_t half = bh / 2;
    RuleRows found{clip_rows(picture, box.y0 - half, box.y1 + half), {}};
    const std::int64_t span = box.x1 - box.x0 + 2 * bh + 1;
    const Span cols = clip_columns(picture, box.x0 - bh, box.x1 + bh);
    const auto least = static_cast<std::int64_t>(kRuleShare * static_cast<double>(span));
    const std::int64_t longest_line = std::max<std::int64_t>(bh / 4, 3);
    std::vector<bool> heavy;
    for (std::int64_t y = found.rows.first; y <= found.rows.last; ++y) {
        const std::int64_t c = dark_in_row(picture, y, cols, paper - kDarkBelowPaper);
        found.rule.push_back(c >= least);
        heavy.push_back(2 * c > span - 1);
    }
    for (std::size_t i = 0; i < heavy.size();) {
        std::size_t end = i;
        while (end < heavy.size() && heavy[end]) ++end;
        if (static_cast<std::int64_t>(end - i) > longest_line)
            std::fill(found.rule.begin() + i, found.rule.begin() + end, false);
        i = std::max(end, i + 1);
    }
    return found;
}

struct InkRun {
    std::int64_t start = 0, end = 0, sum = 0;
};

// Runs of rows holding ink, broken by rule rows and by two empty rows in a row.
std::vector<InkRun> ink_runs(const ScanPicture& picture, const PixelRect& box, const RuleRows& rules, double ink) {
    std::vector<InkRun> runs;
    std::optional<InkRun> open;
    std::int64_t gap = 0;
    const Span cols = clip_columns(picture, box.x0, box.x1);
    auto close = [&] {
        if (open) runs.push_back(*open);
        open.reset();
    };
    for (std::int64_t y = rules.rows.first; y <= rules.rows.last; ++y) {
        if (rules.is_rule(y)) {
            ++gap;
            close();
            continue;
        }
        const std::int64_t n = dark_in_row(picture, y, cols, ink);
        if (n > 0) {
            gap = 0;
            if (!open) open = InkRun{y, y, 0};
            open->sum += n;
            open->end = y;
        } else if (++gap >= 2) {
            close();
        }
    }
    close();
    return runs;
}

// The word's run with the marks of its letters: the dots of ё, the breve of й and accents stand
// apart from the letters' bodies by a few empty rows. A run joins when it lies in the box, is at
// most half as high as the word's ink, stands within a third of the box height of it and no
// ruled line lies between them (ink beyond an underline is another line's).
InkRun with_marks(const std::vector<InkRun>& runs, InkRun word, const PixelRect& box, const RuleRows& rules,
                  std::int64_t bh) {
    const std::int64_t reach = std::max<std::int64_t>(bh / 3, 2);
    auto rule_between = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t y = from; y <= to; ++y)
            if (rules.is_rule(y)) return true;
        return false;
    };
    for (bool grown = true; grown;) {
        grown = false;
        for (const InkRun& run : runs) {
            if (run.start >= word.start && run.end <= word.end) continue;
            const bool in_box = run.end >= box.y0 && run.start <= box.y1;
            const bool small = 2 * (run.end - run.start + 1) <= word.end - word.start + 1;
            const bool above = run.end < word.start;
            const std::int64_t from = above ? run.end + 1 : word.end + 1;
            const std::int64_t to = above ? word.start - 1 : run.start - 1;
            if (!in_box || !small || to - from + 1 > reach || rule_between(from, to)) continue;
            word.start = std::min(word.start, run.start);
            word.end = std::max(word.end, run.end);
            word.sum += run.sum;
            grown = true;
        }
    }
    return word;
}

// The columns of the ink rows: extended over inked columns beside the box, then trimmed of
// columns without ink and of ruled lines.
struct ColumnTest {
    ScanPicture picture;
    Span ink_rows, rule_rows;
    double ink, dark;
    std::int64_t least;

    bool usable(std::int64_t x) const {
        if (x < 0 || x >= static_cast<std::int64_t>(picture.width)) return false;
        return dark_in_column(picture, x, ink_rows, ink) > 0 && dark_in_column(picture, x, rule_rows, dark) < least;
    }
};

std::optional<Span> ink_columns(const ColumnTest& test, const PixelRect& box, std::int64_t bh) {
    const auto ext = static_cast<std::int64_t>(kExtension * static_cast<double>(bh));
    std::int64_t left = box.x0, right = box.x1;
    for (std::int64_t step = 0; step < ext && test.usable(left - 1); ++step) --left;
    for (std::int64_t step = 0; step < ext && test.usable(right + 1); ++step) ++right;
    const std::int64_t last_column = static_cast<std::int64_t>(test.picture.width) - 1;
    left = std::min(std::max<std::int64_t>(left, 0), right);  // columns beyond the picture hold no ink
    while (left < right && !test.usable(left)) ++left;
    right = std::max(std::min(right, last_column), left);
    while (right > left && !test.usable(right)) --right;
    if (right <= left) return std::nullopt;
    return Span{left, right};
}

// The longest run of rows carrying at least 42 % of the densest row's ink, one weak row bridged;
// `counts` holds the ink of each row of `rows`.
Span core_run(const std::vector<std::int64_t>& counts, const Span& rows) {
    const std::int64_t densest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    const auto least = static_cast<std::int64_t>(kCoreShare * static_cast<double>(densest));
    std::optional<Span> best, open;
    int weak = 0;
    auto close = [&] {
        if (open && (!best || open->last - open->first > best->last - best->first)) best = open;
        open.reset();
    };
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        const std::int64_t n = counts[static_cast<std::size_t>(y - rows.first)];
        if (n >= least && n >= 1) {
            if (!open) open = Span{y, y};
            open->last = y;
            weak = 0;
        } else if (open && ++weak >= 2) {
            close();
        }
    }
    close();
    return best.value_or(rows);
}

Span core_band(const ScanPicture& picture, const Span& rows, const Span& cols, double ink) {
    std::vector<std::int64_t> counts;
    for (std::int64_t y = rows.first; y <= rows.last; ++y) counts.push_back(dark_in_row(picture, y, cols, ink));
    return core_run(counts, rows);
}

bool usable_box(const pdf::PdfRect& box) {
    for (double v : {box.x0, box.y0, box.x1, box.y1})
        if (!std::isfinite(v)) return false;
    return box.x1 != box.x0 && box.y1 != box.y0;
}

}  // namespace

ScanCanvas make_scan_canvas(const ScanPicture& picture, const pdf::PageEntry& page) {
    const pdf::PageSize size = pdf::page_box_size(page);
    return ScanCanvas{picture, page, picture.width / std::max(size.width, 1.0),
                      picture.height / std::max(size.height, 1.0), size.height};
}

std::int64_t saturate_to_i64(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // 2^63, as a double
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

PixelRect pixel_box(const ScanCanvas& canvas, const pdf::PdfRect& user_box) {
    const pdf::PdfRect v = pdf::page_box_to_view(canvas.page, user_box);
    return {saturate_to_i64(std::floor(v.x0 * canvas.sx)),
            saturate_to_i64(std::floor((canvas.view_height - v.y1) * canvas.sy)),
            saturate_to_i64(std::ceil(v.x1 * canvas.sx)),
            saturate_to_i64(std::ceil((canvas.view_height - v.y0) * canvas.sy))};
}

pdf::PdfRect pixel_rect_to_page(const ScanCanvas& canvas, const PixelRect& rect) {
    const double ax = static_cast<double>(rect.x0) / canvas.sx;
    const double bx = static_cast<double>(rect.x1 + 1) / canvas.sx;
    const double ay = canvas.view_height - static_cast<double>(rect.y1 + 1) / canvas.sy;
    const double by = canvas.view_height - static_cast<double>(rect.y0) / canvas.sy;
    return pdf::view_box_to_page(canvas.page, {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)});
}

std::optional<InkBox> measure_word_ink(const ScanCanvas& canvas, const pdf::PdfRect& user_box) {
    if (!usable_box(user_box)) return std::nullopt;
    const ScanPicture& picture = canvas.picture;
    const PixelRect box = bounded(pixel_box(canvas, user_box));
    const std::int64_t bh = std::max<std::int64_t>(box.y1 - box.y0, 1);

    const Levels levels = sample_levels(picture, box);
    const double paper = levels.paper;
    if (levels.ink > paper - kDarkBelowPaper) return std::nullopt;
    const RuleRows rules = find_rule_rows(picture, box, bh, paper);
    const double ink = (levels.ink + paper) / 2;

    const std::vector<InkRun> runs = ink_runs(picture, box, rules, ink);
    std::optional<InkRun> word;
    for (const InkRun& run : runs)
        if (run.end >= box.y0 && run.start <= box.y1 && (!word || run.sum >= word->sum)) word = run;
    if (!word) return std::nullopt;
    word = with_marks(runs, *word, box, rules, bh);

    const std::int64_t least_rule = static_cast<std::int64_t>(
        kRuleShare * static_cast<double>((word->end + bh) - (word->start - bh) + 1));
    const ColumnTest test{picture,
                          clip_rows(picture, word->start, word->end),
                          clip_rows(picture, word->start - bh, word->end + bh),
                          ink,
                          paper - kDarkBelowPaper,
                          least_rule};
    const auto cols = ink_columns(test, box, bh);
    if (!cols) return std::nullopt;
    const Span core = core_band(picture, Span{word->start, word->end}, *cols, ink);
    return InkBox{cols->first, cols->last, word->start, word->end, core.first, core.last, ink, paper};
}

InkBox level_ink(const ScanCanvas& canvas, const InkBox& ink, double tilt) {
    const double slope = std::tan(tilt * std::numbers::pi / 180.0);
    if (!std::isfinite(slope) || std::abs(slope) < 1e-4 || ink.x1 <= ink.x0) return ink;
    const double middle = 0.5 * static_cast<double>(ink.x0 + ink.x1);
    // The rise from the middle column to either end, in rows: level rows reach that far beyond
    // the ink's own rows.
    const auto rise = saturate_to_i64(std::ceil(std::abs(slope) * (static_cast<double>(ink.x1) - middle))) + 1;
    const Span rows{ink.y0 - rise, ink.y1 + rise};
    std::vector<std::int64_t> counts;
    std::optional<Span> inked;
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        std::int64_t n = 0;
        for (std::int64_t x = ink.x0; x <= ink.x1; ++x) {
            // A counter-clockwise line rises to the right: its row there lies above the middle's.
            const std::int64_t at = y - saturate_to_i64(std::lround(slope * (static_cast<double>(x) - middle)));
            if (at >= ink.y0 && at <= ink.y1 && pixel_luma(canvas.picture, x, at) < ink.threshold) ++n;
        }
        counts.push_back(n);
        if (n > 0) inked = Span{inked ? inked->first : y, y};
    }
    if (!inked) return ink;
    const Span core = core_run(counts, rows);
    InkBox level = ink;
    level.y0 = inked->first;
    level.y1 = inked->last;
    level.core_top = core.first;
    level.core_bottom = core.last;
    return level;
}

}  // namespace velkora::scanedit
