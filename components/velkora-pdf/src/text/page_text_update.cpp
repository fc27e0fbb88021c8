// The update of a page's interpretation after a change of its content: operations, interpreter
// run and words made again over the changed part only.

#include "velkora-pdf/page_text_update.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ranges>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/limits.hpp"

namespace velkora::pdf {
namespace {

std::uint64_t moved(std::uint64_t value, std::int64_t delta) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value) + delta);
}

// Replaces `items[from, to)` with `replacement`.
template <typename T>
void replace_part(std::vector<T>& items, std::size_t from, std::size_t to, std::vector<T>&& replacement) {
    const auto start = items.begin() + static_cast<std::ptrdiff_t>(from);
    const auto kept = std::min(to - from, replacement.size());
    std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(kept), start);
    if (kept < to - from) {
        items.erase(start + static_cast<std::ptrdiff_t>(kept), items.begin() + static_cast<std::ptrdiff_t>(to));
    } else {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(to),
                     std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(kept)),
                     std::make_move_iterator(replacement.end()));
    }
}

// The bytes that differ: old [start, old_end) became new [start, new_end).
struct ByteChange {
    std::uint64_t start = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_end = 0;
    std::int64_t delta() const { return static_cast<std::int64_t>(new_end) - static_cast<std::int64_t>(old_end); }
};

// Bytes compared a block at a time before the last block is compared byte by byte: a content
// stream of a page is compared at every change of it.
constexpr std::size_t kCompareBlock = 64;

// How many bytes `a` and `b` (each of `n` bytes at least) have in common from their starts.
std::size_t common_prefix(const char* a, const char* b, std::size_t n) {
    std::size_t same = 0;
    while (same + kCompareBlock <= n && std::memcmp(a + same, b + same, kCompareBlock) == 0) same += kCompareBlock;
    while (same < n && a[same] == b[same]) ++same;
    return same;
}

// How many bytes the `n` bytes before `a_end` and before `b_end` have in common from their ends.
std::size_t common_suffix(const char* a_end, const char* b_end, std::size_t n) {
    std::size_t same = 0;
    while (same + kCompareBlock <= n &&
           std::memcmp(a_end - same - kCompareBlock, b_end - same - kCompareBlock, kCompareBlock) == 0)
        same += kCompareBlock;
    while (same < n && a_end[-1 - static_cast<std::ptrdiff_t>(same)] == b_end[-1 - static_cast<std::ptrdiff_t>(same)])
        ++same;
    return same;
}

ByteChange changed_bytes(std::string_view before, std::string_view after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t prefix = common_prefix(before.data(), after.data(), shorter);
    const std::size_t suffix = common_suffix(before.data() + before.size(), after.data() + after.size(),
                                             shorter - prefix);
    return ByteChange{prefix, before.size() - suffix, after.size() - suffix};
}

void move_ranges(ContentOp& op, std::int64_t delta) {
    op.range = ByteRange{moved(op.range.start, delta), moved(op.range.end, delta)};
    for (ContentOperand& operand : op.operands) {
        operand.range = ByteRange{moved(operand.range.start, delta), moved(operand.range.end, delta)};
        for (ByteRange& element : operand.element_ranges)
            element = ByteRange{moved(element.start, delta), moved(element.end, delta)};
    }
}

// Operations [first, first + old_count) of the earlier list became [first, first + new_count).
struct OpsChange {
    std::size_t first = 0;
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    std::int64_t delta() const { return static_cast<std::int64_t>(new_count) - static_cast<std::int64_t>(old_count); }
};

// Makes `ops` those of `content` by tokenizing the changed part again.
OpsChange tokenize_change(std::vector<ContentOp>& ops, std::string_view content, const ByteChange& change) {
    OpsChange result;
    // An operation ending before the change read no changed byte, its delimiter included.
    result.first = static_cast<std::size_t>(
        std::partition_point(ops.begin(), ops.end(), [&](const ContentOp& op) { return op.range.end < change.start; }) -
        ops.begin());
    const std::uint64_t start = result.first == 0 ? 0 : ops[result.first - 1].range.end;
    std::optional<std::size_t> rejoined;  // the earlier operation ending where a new one ends
    const auto stop = [&](std::uint64_t end) {
        if (end < change.new_end) return false;
        const std::uint64_t old_end = moved(end, -change.delta());
        const auto at = std::partition_point(ops.begin() + static_cast<std::ptrdiff_t>(result.first), ops.end(),
                                             [&](const ContentOp& op) { return op.range.end < old_end; });
        if (at == ops.end() || at->range.end != old_end) return false;
        rejoined = static_cast<std::size_t>(at - ops.begin());
        return true;
    };
    std::vector<ContentOp> fresh = parse_content_ops_from(content, start, stop);
    result.old_count = (rejoined ? *rejoined + 1 : ops.size()) - result.first;
    result.new_count = fresh.size();
    for (std::size_t i = result.first + result.old_count; i < ops.size(); ++i) move_ranges(ops[i], change.delta());
    replace_part(ops, result.first, result.first + result.old_count, std::move(fresh));
    return result;
}

// Whether the operation paints an image or a form ("Do", or "BI" for an inline image); asked of
// every operation after a change, so told by the name's two letters.
bool paints(const ContentOp& op) {
    const std::string& name = op.operator_name;
    return name.size() == 2 && ((name[0] == 'D' && name[1] == 'o') || (name[0] == 'B' && name[1] == 'I'));
}

// Whether the fonts loaded after `from` in `region` are those loaded in `earlier` between the
// two counts.
bool same_loads(const std::vector<std::string>& region, const std::vector<std::string>& earlier, std::size_t from,
                std::size_t to) {
    if (region.size() != to || earlier.size() < to) return false;
    std::vector<std::string> a(region.begin() + static_cast<std::ptrdiff_t>(from), region.end());
    std::vector<std::string> b(earlier.begin() + static_cast<std::ptrdiff_t>(from),
                               earlier.begin() + static_cast<std::ptrdiff_t>(to));
    std::ranges::sort(a);
    std::ranges::sort(b);
    return a == b;
}

// Whether the resources the earlier interpretation read still say the same.
bool same_resources(const PageTextScan& scan, const PageTextTrace& trace, const PageInputs& now) {
    if (!scan.forms.empty() && now.resources != trace.resources) return false;
    if (now.dictionaries.xobjects != trace.dictionaries.xobjects) return false;
    for (const auto& [key, font] : scan.fonts.fonts) {
        const PdfObject* before = trace.dictionaries.fonts.find(key);
        const PdfObject* after = now.dictionaries.fonts.find(key);
        if ((before == nullptr) != (after == nullptr) || (before != nullptr && *before != *after)) return false;
    }
    return true;
}

void move_op_index(std::uint32_t& op_index, const ContentOwner& owner, std::int64_t delta) {
    if (!owner) op_index = static_cast<std::uint32_t>(static_cast<std::int64_t>(op_index) + delta);
}

// Words again from the last word before glyph `start` up to the first place at or past
// `old_end` (earlier indexes) where both groupings start a word; the words after it are kept.
void regroup_words(PageTextScan& scan, PageTextTrace& trace, std::size_t start, std::size_t old_end,
                   std::int64_t glyph_delta, std::int64_t op_delta) {
    std::vector<PdfWord>& words = scan.words;
    std::vector<std::uint32_t>& starts = trace.word_starts;
    // The words that end before the glyph before `start`, which the change did not reach.
    const auto ends_before = [&](std::size_t k) { return starts[k] + words[k].glyphs.size() < start; };
    const std::size_t kept = *std::ranges::partition_point(std::views::iota(std::size_t{0}, words.size()), ends_before);
    const std::size_t first = kept < words.size() ? std::min<std::size_t>(starts[kept], start) : start;

    const GapVector<PositionedGlyph>& glyphs = trace.glyphs;
    const std::size_t tail = moved(old_end, glyph_delta);
    const auto later_starts = std::ranges::subrange(starts.begin() + static_cast<std::ptrdiff_t>(kept), starts.end());
    std::vector<PdfWord> fresh;
    std::vector<std::uint32_t> fresh_starts;
    std::vector<const PositionedGlyph*> run;
    std::size_t run_start = first;
    const auto finish = [&] {
        if (run.empty()) return;
        fresh_starts.push_back(static_cast<std::uint32_t>(run_start));
        finish_word(scan.fonts, run, fresh);
    };
    std::optional<std::size_t> rejoin;  // the first earlier word kept again
    for (std::size_t i = first; i < glyphs.size(); ++i) {
        const PositionedGlyph& glyph = glyphs[i];
        if (i >= tail) {
            const auto old_index = static_cast<std::uint32_t>(moved(i, -glyph_delta));
            const auto at = std::ranges::lower_bound(later_starts, old_index);
            if (glyph.is_space)
                rejoin = static_cast<std::size_t>(std::ranges::upper_bound(later_starts, old_index) - starts.begin());
            else if (at != starts.end() && *at == old_index && (run.empty() || !continues_word(*run.back(), glyph)))
                rejoin = static_cast<std::size_t>(at - starts.begin());
            if (rejoin) break;
        }
        if (glyph.is_space) {
            finish();
            continue;
        }
        if (!run.empty() && !continues_word(*run.back(), glyph)) finish();
        if (run.empty()) run_start = i;
        run.push_back(&glyph);
    }
    finish();
    const std::size_t replaced_end = rejoin.value_or(words.size());
    for (std::size_t k = replaced_end; k < words.size(); ++k) {
        if (op_delta != 0)
            for (GlyphLocation& location : words[k].glyphs) move_op_index(location.op_index, location.owner, op_delta);
        starts[k] = static_cast<std::uint32_t>(moved(starts[k], glyph_delta));
    }
    const bool same_count = fresh.size() == replaced_end - kept;
    replace_part(words, kept, replaced_end, std::move(fresh));
    replace_part(starts, kept, replaced_end, std::move(fresh_starts));
    for (std::size_t k = kept; k < (same_count ? kept + (replaced_end - kept) : words.size()); ++k)
        words[k].id = static_cast<std::uint32_t>(k);
}

// The interpreter's run over the changed operations: where it started, where it joined the
// earlier reading (the earlier resume point, or none at the end of the list) and what it recorded.
struct RegionRun {
    std::size_t from_index = 0;  // of the start among the earlier resume points
    ResumePoint from;
    std::optional<std::size_t> joined;
    InterpretContext context;
    std::vector<ResumePoint> points;

    explicit RegionRun(const PdfDocument& document) : context(document) {}
};

// Glyphs a run over a changed part makes room for beyond those of the part it replaces.
constexpr std::size_t kSpareRunGlyphs = 32;

// The fonts loaded before `from`, as the run starts with them.
void load_prefix_fonts(const FontCache& earlier, std::size_t count, FontCache& fonts) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& key = earlier.load_order[i];
        const auto& font = earlier.fonts.at(key);
        fonts.fonts.emplace(key, font);
        fonts.load_order.push_back(key);
        fonts.table_entries += font->table_entries();
    }
}

// Interprets the changed operations of `scan.ops` (already the new list) from the last resume
// point before them until the interpreter holds what the earlier reading held at one of its
// resume points. False when the run fails or cannot be joined to the earlier reading: a painting
// operation in the earlier or the new changed part.
bool run_region(const PageTextScan& scan, const PageTextTrace& trace, const PageInputs& now, const OpsChange& ops,
                std::size_t first_painting, RegionRun& run) {
    const std::vector<ResumePoint>& points = trace.resume_points;
    const std::uint64_t changed_end = ops.first + ops.new_count;
    run.context.resume_points = &run.points;
    // Room for the glyphs of the earlier part up to the first resume point past the change and
    // a few more, so that recording the run's glyphs seldom moves them.
    const auto past = std::ranges::upper_bound(points.begin() + static_cast<std::ptrdiff_t>(run.from_index),
                                               points.end(), ops.first + ops.old_count, {}, &ResumePoint::ops_done);
    const std::size_t old_glyphs = (past == points.end() ? trace.glyphs.size() : past->glyphs) - run.from.glyphs;
    run.context.glyphs.reserve(old_glyphs + kSpareRunGlyphs);
    load_prefix_fonts(scan.fonts, run.from.fonts_loaded, run.context.fonts);
    bool hopeless = false;
    const auto joins = [&](std::uint32_t ops_done, const InterpreterState& state) {
        if (ops_done < changed_end) return false;
        const std::uint64_t old_done = moved(ops_done, -ops.delta());
        if (first_painting < old_done) return hopeless = true;
        const auto at = std::ranges::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(run.from_index) + 1,
                                                 points.end(), old_done, {}, &ResumePoint::ops_done);
        if (at == points.end() || at->ops_done != old_done || !same_state(state, at->state)) return false;
        if (!same_loads(run.context.fonts.load_order, scan.fonts.load_order, run.from.fonts_loaded, at->fonts_loaded))
            return false;
        run.joined = static_cast<std::size_t>(at - points.begin());
        return true;
    };
    const auto ended = resume_page_content(run.context, scan.ops, now.dictionaries.fonts, now.dictionaries.xobjects,
                                           run.from, joins);
    if (!ended || ended->refused || hopeless) return false;
    const std::size_t old_ops = static_cast<std::size_t>(moved(scan.ops.size(), -ops.delta()));
    if (!run.joined && first_painting < old_ops) return false;
    const ResumePoint* joined = run.joined ? &points[*run.joined] : nullptr;
    return !joined || (joined->images == run.from.images && joined->covers == run.from.covers);
}

// How the run's part differs from the part of the earlier reading it replaces.
struct RegionChange {
    std::size_t old_glyphs_end = 0;  // earlier glyphs [from.glyphs, old_glyphs_end) replaced
    std::size_t old_rules_end = 0;
    std::size_t old_covers_at = 0;  // the opaque images painted after the part
    std::int64_t glyph_delta = 0;
    std::int64_t rules_delta = 0;
    std::int64_t op_delta = 0;
    std::int64_t region_work = 0;  // work of the new part less that of the earlier one
    std::int64_t work = 0;         // of the whole page
};

RegionChange measure_change(const PageTextScan& scan, const PageTextTrace& trace, const RegionRun& run,
                            std::int64_t op_delta) {
    const ResumePoint* joined = run.joined ? &trace.resume_points[*run.joined] : nullptr;
    RegionChange change;
    change.old_glyphs_end = joined ? joined->glyphs : trace.glyphs.size();
    change.old_rules_end = joined ? joined->ruled_lines : scan.ruled_lines.size();
    change.old_covers_at = joined ? joined->covers : trace.covers.size();
    const std::uint64_t old_work_end = joined ? joined->work : trace.work;
    change.glyph_delta = static_cast<std::int64_t>(run.context.glyphs.size()) -
                         static_cast<std::int64_t>(change.old_glyphs_end - run.from.glyphs);
    change.rules_delta = static_cast<std::int64_t>(run.context.ruled_lines.size()) -
                         static_cast<std::int64_t>(change.old_rules_end - run.from.ruled_lines);
    change.op_delta = op_delta;
    change.region_work = static_cast<std::int64_t>(run.context.work) - static_cast<std::int64_t>(old_work_end);
    const auto later_covers = static_cast<std::int64_t>(trace.covers.size() - change.old_covers_at);
    change.work = static_cast<std::int64_t>(trace.work) + change.region_work + change.glyph_delta * later_covers;
    return change;
}

// Whether a fresh reading of the changed page stays within every limit, so that it records all
// the update does and fails nowhere.
bool within_limits(const PageTextScan& scan, const PageTextTrace& trace, const RegionChange& change) {
    std::size_t operations = scan.ops.size();
    for (const auto& [id, form] : scan.forms) operations += form.ops.size();
    if (operations > kMaxPageOperations) return false;
    const std::size_t glyphs = moved(trace.glyphs.size(), change.glyph_delta);
    const std::size_t rules = moved(scan.ruled_lines.size(), change.rules_delta);
    return glyphs <= kMaxPageGlyphs && glyphs <= kMaxTracedGlyphs && change.work >= 0 &&
           static_cast<std::uint64_t>(change.work) <= kMaxInterpretWork &&
           scan.ruled_lines.size() < kMaxPageRuledLines && rules < kMaxPageRuledLines;
}

// Marks the glyphs of the run hidden by the opaque images painted after its part.
void mark_covered(RegionRun& run, const PageTextTrace& trace, const RegionChange& change) {
    for (PositionedGlyph& glyph : run.context.glyphs)
        for (std::size_t k = change.old_covers_at; k < trace.covers.size() && !glyph.covered; ++k)
            if (lies_within(glyph.box, trace.covers[k])) glyph.covered = true;
}

// How many of the run's first glyphs the earlier part recorded as they are: the operations
// before a change in the middle of a line show what they showed.
std::size_t unchanged_head(const PageTextTrace& trace, const RegionRun& run, const RegionChange& change) {
    const std::vector<PositionedGlyph>& fresh = run.context.glyphs;
    const std::size_t earlier = change.old_glyphs_end - run.from.glyphs;
    std::size_t same = 0;
    while (same < fresh.size() && same < earlier && same_glyph(fresh[same], trace.glyphs[run.from.glyphs + same]))
        ++same;
    return same;
}

// The glyphs, ruled lines and images of the run put in place of the earlier part's, those
// after it with their operation indexes moved.
void splice_recorded(PageTextScan& scan, PageTextTrace& trace, RegionRun& run, const RegionChange& change) {
    if (change.op_delta != 0) {
        trace.glyphs.for_each_from(change.old_glyphs_end, [&](PositionedGlyph& glyph) {
            move_op_index(glyph.op_index, glyph.owner, change.op_delta);
        });
        scan.glyphs.for_each_from(change.old_glyphs_end, [&](GlyphPlacement& glyph) {
            move_op_index(glyph.location.op_index, glyph.location.owner, change.op_delta);
        });
    }
    std::vector<GlyphPlacement> placements;
    placements.reserve(run.context.glyphs.size());
    for (const PositionedGlyph& glyph : run.context.glyphs)
        placements.push_back(GlyphPlacement{glyph_location(glyph), glyph.box, glyph.tj_adjustment});
    scan.glyphs.replace(run.from.glyphs, change.old_glyphs_end, std::move(placements));
    trace.glyphs.replace(run.from.glyphs, change.old_glyphs_end, std::move(run.context.glyphs));
    replace_part(scan.ruled_lines, run.from.ruled_lines, change.old_rules_end, std::move(run.context.ruled_lines));
    for (std::size_t i = run.from.images; i < scan.images.size(); ++i)
        move_op_index(scan.images[i].op_index, scan.images[i].owner, change.op_delta);
}

// The fonts: all of them loaded again by a run to the end; else the earlier ones, in the new
// load order.
void splice_fonts(PageTextScan& scan, const PageTextTrace& trace, RegionRun& run) {
    if (!run.joined) {
        scan.fonts = std::move(run.context.fonts);
        return;
    }
    std::vector<std::string> order = std::move(run.context.fonts.load_order);
    const std::size_t later = trace.resume_points[*run.joined].fonts_loaded;
    order.insert(order.end(), scan.fonts.load_order.begin() + static_cast<std::ptrdiff_t>(later),
                 scan.fonts.load_order.end());
    scan.fonts.load_order = std::move(order);
}

// Resume points: those before the change, those of the run, the earlier ones after it moved.
void splice_resume_points(PageTextTrace& trace, RegionRun& run, const RegionChange& change) {
    std::vector<ResumePoint>& points = trace.resume_points;
    for (ResumePoint& point : run.points) {
        point.glyphs += run.from.glyphs;
        point.ruled_lines += run.from.ruled_lines;
        point.images = run.from.images;
        point.image_bounds = run.from.image_bounds;
        point.covers = run.from.covers;
    }
    const std::size_t later = run.joined.value_or(points.size());
    for (std::size_t k = later; k < points.size(); ++k) {
        ResumePoint& point = points[k];
        const auto later_covers = static_cast<std::int64_t>(point.covers - change.old_covers_at);
        point.ops_done = static_cast<std::uint32_t>(moved(point.ops_done, change.op_delta));
        point.glyphs = moved(point.glyphs, change.glyph_delta);
        point.ruled_lines = moved(point.ruled_lines, change.rules_delta);
        point.work = moved(point.work, change.region_work + change.glyph_delta * later_covers);
    }
    replace_part(points, run.from_index + 1, later, std::move(run.points));
}

}  // namespace

bool update_page_text(const PdfDocument& document, PageTextScan& scan, PageTextTrace& trace, PageInputs now) {
    if (!same_resources(scan, trace, now) || trace.resume_points.empty()) return false;
    const ByteChange bytes = changed_bytes(scan.content.bytes, now.content.bytes);
    const std::uint64_t content_bytes = moved(trace.content_bytes, bytes.delta());
    if (content_bytes > kMaxPageContentBytes) return false;

    // The run starts at the last resume point before the first changed operation; the earlier
    // list's first painting operation from there bounds where it can join.
    const std::vector<ResumePoint>& points = trace.resume_points;
    const std::size_t first_changed = static_cast<std::size_t>(
        std::partition_point(scan.ops.begin(), scan.ops.end(),
                             [&](const ContentOp& op) { return op.range.end < bytes.start; }) -
        scan.ops.begin());
    RegionRun run(document);
    run.from_index = static_cast<std::size_t>(
        std::ranges::upper_bound(points, first_changed, {}, &ResumePoint::ops_done) - points.begin() - 1);
    run.from = points[run.from_index];
    const std::size_t first_painting = static_cast<std::size_t>(
        std::find_if(scan.ops.begin() + run.from.ops_done, scan.ops.end(), paints) - scan.ops.begin());

    const OpsChange ops = tokenize_change(scan.ops, now.content.bytes, bytes);
    if (!run_region(scan, trace, now, ops, first_painting, run)) return false;
    const RegionChange change = measure_change(scan, trace, run, ops.delta());
    if (!within_limits(scan, trace, change)) return false;

    mark_covered(run, trace, change);
    const std::size_t regroup_from = run.from.glyphs + unchanged_head(trace, run, change);
    splice_recorded(scan, trace, run, change);
    splice_fonts(scan, trace, run);
    splice_resume_points(trace, run, change);
    regroup_words(scan, trace, regroup_from, change.old_glyphs_end, change.glyph_delta, change.op_delta);
    scan.content = std::move(now.content);
    trace.resources = std::move(now.resources);
    trace.dictionaries = std::move(now.dictionaries);
    trace.work = static_cast<std::uint64_t>(change.work);
    trace.content_bytes = content_bytes;
    return true;
}

}  // namespace velkora::pdf
