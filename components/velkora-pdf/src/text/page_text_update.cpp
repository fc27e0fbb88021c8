// The update of a page's interpretation after a change of its content: operations, interpreter
// run and words made again over the changed part only.

#include "velkora-pdf/page_text_update.hpp"

#include <algorithm>
#include <iterator>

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

ByteChange changed_bytes(std::string_view before, std::string_view after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t prefix =
        static_cast<std::size_t>(std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(shorter),
                                               after.begin())
                                     .first -
                                 before.begin());
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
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

bool paints(const ContentOp& op) { return op.operator_name == "Do" || op.operator_name == "BI"; }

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

// Where the interpreter's run over the change ended, in the earlier trace's terms.
struct RunChange {
    ResumePoint from;          // where it started
    std::size_t from_index;    // of `from` in the earlier resume points
    std::optional<std::size_t> joined;  // the earlier resume point it joined, none at the end
    std::size_t old_glyphs_end = 0;
    std::size_t old_rules_end = 0;
    std::size_t old_covers_at = 0;
    std::uint64_t old_work_end = 0;
    std::size_t old_fonts_at = 0;
};

// Words again from the last word before glyph `start` up to the first place at or past
// `old_end` (earlier indexes) where both groupings start a word; the words after it are kept.
void regroup_words(PageTextScan& scan, PageTextTrace& trace, std::size_t start, std::size_t old_end,
                   std::int64_t glyph_delta, std::int64_t op_delta) {
    std::vector<PdfWord>& words = scan.words;
    std::vector<std::uint32_t>& starts = trace.word_starts;
    std::size_t kept = 0;
    while (kept < words.size() && starts[kept] + words[kept].glyphs.size() < start) ++kept;
    const std::size_t first = kept < words.size() ? std::min<std::size_t>(starts[kept], start) : start;

    const std::vector<PositionedGlyph>& glyphs = trace.glyphs;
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

}  // namespace

bool update_page_text(const PdfDocument& document, PageTextScan& scan, PageTextTrace& trace, PageInputs now) {
    if (!same_resources(scan, trace, now) || trace.resume_points.empty()) return false;
    const ByteChange change = changed_bytes(scan.content.bytes, now.content.bytes);
    const std::uint64_t content_bytes = moved(trace.content_bytes, change.delta());
    if (content_bytes > kMaxPageContentBytes) return false;

    // The first painting operation at or after the resume point, in the earlier list.
    std::vector<ResumePoint>& points = trace.resume_points;
    const std::size_t first_changed = static_cast<std::size_t>(
        std::partition_point(scan.ops.begin(), scan.ops.end(),
                             [&](const ContentOp& op) { return op.range.end < change.start; }) -
        scan.ops.begin());
    RunChange run;
    run.from_index = static_cast<std::size_t>(
        std::ranges::upper_bound(points, first_changed, {}, &ResumePoint::ops_done) - points.begin() - 1);
    run.from = points[run.from_index];
    const auto painting = std::find_if(scan.ops.begin() + run.from.ops_done, scan.ops.end(), paints);
    const std::size_t first_painting = static_cast<std::size_t>(painting - scan.ops.begin());

    const OpsChange ops_change = tokenize_change(scan.ops, now.content.bytes, change);
    const std::int64_t op_delta = ops_change.delta();
    const std::uint64_t changed_end = ops_change.first + ops_change.new_count;

    InterpretContext context(document);
    std::vector<ResumePoint> region_points;
    context.resume_points = &region_points;
    for (std::size_t i = 0; i < run.from.fonts_loaded; ++i) {
        const std::string& key = scan.fonts.load_order[i];
        const auto& font = scan.fonts.fonts.at(key);
        context.fonts.fonts.emplace(key, font);
        context.fonts.load_order.push_back(key);
        context.fonts.table_entries += font->table_entries();
    }
    bool hopeless = false;
    const auto joins = [&](std::uint32_t ops_done, const InterpreterState& state) {
        if (ops_done < changed_end) return false;
        const std::uint64_t old_done = moved(ops_done, -op_delta);
        if (first_painting < old_done) return hopeless = true;
        const auto at = std::ranges::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(run.from_index) + 1,
                                                 points.end(), old_done, {}, &ResumePoint::ops_done);
        if (at == points.end() || at->ops_done != old_done || !same_state(state, at->state)) return false;
        if (!same_loads(context.fonts.load_order, scan.fonts.load_order, run.from.fonts_loaded, at->fonts_loaded))
            return false;
        run.joined = static_cast<std::size_t>(at - points.begin());
        return true;
    };
    auto ended = resume_page_content(context, scan.ops, now.dictionaries.fonts, now.dictionaries.xobjects, run.from, joins);
    if (!ended || ended->refused || hopeless) return false;
    if (!run.joined && first_painting < scan.ops.size() - static_cast<std::size_t>(op_delta)) return false;
    if (!context.images.empty() || !context.covers.empty() || !context.forms.empty()) return false;

    const ResumePoint* joined = run.joined ? &points[*run.joined] : nullptr;
    run.old_glyphs_end = joined ? joined->glyphs : trace.glyphs.size();
    run.old_rules_end = joined ? joined->ruled_lines : scan.ruled_lines.size();
    run.old_covers_at = joined ? joined->covers : trace.covers.size();
    run.old_work_end = joined ? joined->work : trace.work;
    if (joined && (joined->images != run.from.images || joined->covers != run.from.covers)) return false;

    const std::int64_t glyph_delta = static_cast<std::int64_t>(context.glyphs.size()) -
                                     static_cast<std::int64_t>(run.old_glyphs_end - run.from.glyphs);
    const std::int64_t rules_delta = static_cast<std::int64_t>(context.ruled_lines.size()) -
                                     static_cast<std::int64_t>(run.old_rules_end - run.from.ruled_lines);
    const std::int64_t region_work = static_cast<std::int64_t>(context.work) - static_cast<std::int64_t>(run.old_work_end);
    const std::int64_t tail_covers = static_cast<std::int64_t>(trace.covers.size() - run.old_covers_at);
    const std::int64_t work = static_cast<std::int64_t>(trace.work) + region_work + glyph_delta * tail_covers;
    const std::size_t glyph_total = moved(trace.glyphs.size(), glyph_delta);
    const std::size_t rules_total = moved(scan.ruled_lines.size(), rules_delta);
    if (glyph_total > kMaxPageGlyphs || glyph_total > kMaxTracedGlyphs || work < 0 ||
        static_cast<std::uint64_t>(work) > kMaxInterpretWork || scan.ruled_lines.size() >= kMaxPageRuledLines ||
        rules_total >= kMaxPageRuledLines)
        return false;

    // Glyphs of the changed part hidden by the opaque images painted after it.
    for (PositionedGlyph& glyph : context.glyphs)
        for (std::size_t k = run.old_covers_at; k < trace.covers.size() && !glyph.covered; ++k)
            if (lies_within(glyph.box, trace.covers[k])) glyph.covered = true;

    for (std::size_t i = run.old_glyphs_end; i < trace.glyphs.size(); ++i) {
        move_op_index(trace.glyphs[i].op_index, trace.glyphs[i].owner, op_delta);
        move_op_index(scan.glyphs[i].location.op_index, scan.glyphs[i].location.owner, op_delta);
    }
    std::vector<GlyphPlacement> placements;
    placements.reserve(context.glyphs.size());
    for (const PositionedGlyph& glyph : context.glyphs)
        placements.push_back(GlyphPlacement{glyph_location(glyph), glyph.box, glyph.tj_adjustment});
    replace_part(scan.glyphs, run.from.glyphs, run.old_glyphs_end, std::move(placements));
    replace_part(trace.glyphs, run.from.glyphs, run.old_glyphs_end, std::move(context.glyphs));
    replace_part(scan.ruled_lines, run.from.ruled_lines, run.old_rules_end, std::move(context.ruled_lines));
    for (std::size_t i = run.from.images; i < scan.images.size(); ++i)
        move_op_index(scan.images[i].op_index, scan.images[i].owner, op_delta);

    // The fonts: all loaded again at the end; else the earlier ones, in the new load order.
    if (joined) {
        std::vector<std::string> order = std::move(context.fonts.load_order);
        order.insert(order.end(), scan.fonts.load_order.begin() + static_cast<std::ptrdiff_t>(joined->fonts_loaded),
                     scan.fonts.load_order.end());
        scan.fonts.load_order = std::move(order);
    } else {
        scan.fonts = std::move(context.fonts);
    }

    // Resume points: those before the change, those of the run, the earlier ones after it moved.
    std::vector<ResumePoint> merged(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(run.from_index) + 1);
    for (ResumePoint& point : region_points) {
        point.glyphs += run.from.glyphs;
        point.ruled_lines += run.from.ruled_lines;
        point.images = run.from.images;
        point.image_bounds = run.from.image_bounds;
        point.covers = run.from.covers;
        merged.push_back(std::move(point));
    }
    if (joined) {
        for (std::size_t k = *run.joined; k < points.size(); ++k) {
            ResumePoint& point = points[k];
            point.ops_done = static_cast<std::uint32_t>(moved(point.ops_done, op_delta));
            point.glyphs = moved(point.glyphs, glyph_delta);
            point.ruled_lines = moved(point.ruled_lines, rules_delta);
            point.work = moved(point.work, region_work + glyph_delta * static_cast<std::int64_t>(point.covers - run.old_covers_at));
            merged.push_back(std::move(point));
        }
    }
    points = std::move(merged);

    regroup_words(scan, trace, run.from.glyphs, run.old_glyphs_end, glyph_delta, op_delta);
    scan.content = std::move(now.content);
    trace.resources = std::move(now.resources);
    trace.dictionaries = std::move(now.dictionaries);
    trace.work = static_cast<std::uint64_t>(work);
    trace.content_bytes = content_bytes;
    return true;
}

}  // namespace velkora::pdf
