#include "velkora-pdf/page_words.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_verdicts.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_text_update.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/box_math.hpp"
#include "text/painted_operations.hpp"
#include "text/parsed_operations.hpp"
#include "text/reading_work.hpp"
#include "text/text_errors.hpp"

namespace velkora::pdf {

namespace {}  // namespace

bool continues_word(const PositionedGlyph& last, const PositionedGlyph& next) {
    if (last.font_key != next.font_key || last.owner != next.owner) return false;
    if (!(std::abs(last.size - next.size) < 0.01)) return false;
    if (last.invisible != next.invisible || last.covered != next.covered) return false;
    // Distance of the next origin from the last glyph's baseline.
    const double dx = last.end.x - last.start.x, dy = last.end.y - last.start.y;
    const double length = std::hypot(dx, dy);
    const double off_baseline = length > 1e-9 ? std::abs((next.start.y - last.start.y) * dx -
                                                         (next.start.x - last.start.x) * dy) /
                                                    length
                                              : std::abs(next.start.y - last.start.y);
    if (!(off_baseline <= 0.5 * last.size)) return false;
    const double gap = std::hypot(next.start.x - last.end.x, next.start.y - last.end.y);
    return gap <= 0.15 * std::max(last.size, 1.0);
}

namespace {

// The Tf operand behind a font key: the key itself on the page; inside a form, what follows the
// "<number>R<generation>/" prefix, so a name holding a slash comes back whole.
std::string resource_name_of(const std::string& key, const ContentOwner& owner) {
    if (!owner) return key;
    const auto slash = key.find('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Calls `on_word` with the glyphs of each word in showing order (the run is emptied after each
// call): a space glyph ends a word, and so does a glyph that does not join the one before.
template <typename OnWord>
void for_each_word_run(const std::vector<PositionedGlyph>& glyphs, OnWord on_word) {
    std::vector<const PositionedGlyph*> run;
    auto finish = [&] {
        if (run.empty()) return;
        on_word(run);
        run.clear();
    };
    for (const PositionedGlyph& glyph : glyphs) {
        if (glyph.is_space) {
            finish();
            continue;
        }
        if (!run.empty() && !continues_word(*run.back(), glyph)) finish();
        run.push_back(&glyph);
    }
    finish();
}

// The most glyphs whose room an interpretation hands on to the next one of its thread.
constexpr std::size_t kMaxSpareGlyphs = 1 << 15;

// The emptied glyph list of this thread's last page interpretation of a document being edited:
// the next one fills it again, so that a page read after every replayed edit does not grow a new
// list each time. Readings of an unchanged document keep none: a reader of every page (search,
// export, classification) runs on many threads at once, and each would go on holding one.
thread_local std::vector<PositionedGlyph> spare_glyphs;
// The glyphs of this thread's last interpretation whose list went into a trace rather than back
// to spare_glyphs: the next list starts with room for as many.
thread_local std::size_t glyphs_last_traced = 0;

// A page interpreted: its joined content, the operations parsed from it and what the
// interpreter recorded.
struct InterpretedPage {
    JoinedContent content;
    std::vector<ContentOp> ops;
    InterpretContext context;
    bool keeps_spare = false;  // whether the emptied glyph list is left to this thread's next one
    explicit InterpretedPage(const PdfDocument& document)
        : context(document), keeps_spare(has_modified_objects(document)) {
        context.glyphs = std::move(spare_glyphs);
        context.glyphs.clear();
        context.glyphs.reserve(std::min(glyphs_last_traced, kMaxSpareGlyphs));
    }
    ~InterpretedPage() {
        context.glyphs.clear();
        if (keeps_spare && context.glyphs.capacity() <= kMaxSpareGlyphs) spare_glyphs = std::move(context.glyphs);
    }
    InterpretedPage(const InterpretedPage&) = delete;
    InterpretedPage& operator=(const InterpretedPage&) = delete;
};

// The streams of the joined content, in order.
std::vector<ObjectId> content_streams(const JoinedContent& content) {
    std::vector<ObjectId> streams;
    for (const ContentSegment& segment : content.segments) streams.push_back(segment.stream);
    return streams;
}

// Keeps a refusal past a limit for the content under `key`, for every later reader.
void keep_refusal(const PdfDocument& document, const std::string& key, const PdfError& refusal) {
    if (refusal.kind() != PdfErrorKind::TooComplex || !detail::refusal_belongs_to_content()) return;
    keep_content_verdict(document, key, ContentVerdict{refusal, 0}, std::nullopt);
}

}  // namespace

std::expected<PageInputs, PdfError> read_page_inputs(const PdfDocument& document, std::uint64_t page_index,
                                                     std::uint64_t& content_bytes) {
    if (auto refused = kept_page_refusal(document, page_index)) return std::unexpected(std::move(*refused));
    VELKORA_TRY(std::vector<PageContentStream> streams, page_content_streams(document, page_index));
    std::vector<std::pair<ObjectId, std::string>> pairs;
    pairs.reserve(streams.size());
    content_bytes = 0;
    for (auto& stream : streams) {
        content_bytes += stream.content.data.size();
        pairs.emplace_back(stream.id, std::move(stream.content.data));
    }
    if (content_bytes > kMaxPageContentBytes)
        return std::unexpected(PdfError::too_complex(std::string(detail::kContentTooLarge)));
    PageInputs inputs;
    inputs.content = concat_content_streams(std::move(pairs));
    VELKORA_TRY(inputs.resources, page_resources(document, page_index));
    VELKORA_TRY(inputs.dictionaries, resource_fonts_and_xobjects(document, inputs.resources));
    return inputs;
}

namespace {

// The page's inputs as read, with the objects read for them: none when that is not known.
struct ReadInputs {
    std::expected<PageInputs, PdfError> inputs;
    std::optional<std::vector<std::uint32_t>> reads;
};

ReadInputs read_inputs_recorded(const PdfDocument& document, std::uint64_t page_index, std::uint64_t& content_bytes) {
    ObjectReads reads(document);
    auto inputs = read_page_inputs(document, page_index, content_bytes);
    return ReadInputs{std::move(inputs), reads.numbers()};
}

// The bytes of the strings the operations show: no string shows more codes than it has bytes, so
// the glyphs of the operations themselves fit in this many (those of forms they paint may not).
std::size_t shown_string_bytes(const std::vector<ContentOp>& ops) {
    std::size_t bytes = 0;
    for (const ContentOp& op : ops) {
        for (const ContentOperand& operand : op.operands) {
            if (const std::string* text = operand.value.string()) bytes += text->size();
            if (const PdfArray* items = operand.value.array())
                for (const PdfObject& item : *items)
                    if (const std::string* text = item.string()) bytes += text->size();
        }
    }
    return bytes;
}

std::expected<void, PdfError> interpret_page(const PageInputs& inputs, InterpretedPage& page) {
    const PdfDocument& document = *page.context.document;
    auto ops = detail::parse_counted_ops(inputs.content.bytes, page.context.parsed);
    if (!ops) {
        keep_refusal(document, streams_key_of(content_streams(inputs.content)), ops.error());
        return std::unexpected(std::move(ops.error()));
    }
    page.ops = std::move(*ops);
    // Room for the page's glyphs at once: grown one doubling at a time, the list is copied
    // again and again and touches about twice the memory it ends with.
    page.context.glyphs.reserve(std::min(shown_string_bytes(page.ops), kMaxPageGlyphs));
    page.context.page_resources = &inputs.resources;
    page.context.work_check.count_painted = [&] {
        return detail::painted_refusal(
            detail::count_painted_operations(document, page.ops, inputs.dictionaries.xobjects));
    };
    auto interpreted = interpret_content(page.context, page.ops, inputs.dictionaries.fonts,
                                         inputs.dictionaries.xobjects, std::nullopt, Matrix{}, TextState{}, 0);
    page.context.work_check.count_painted = nullptr;
    page.context.page_resources = nullptr;
    if (!interpreted)
        keep_refusal(document, content_key_of(content_streams(inputs.content), inputs.resources), interpreted.error());
    return interpreted;
}

std::expected<void, PdfError> interpret_page(const PdfDocument& document, std::uint64_t page_index,
                                             InterpretedPage& page) {
    VELKORA_TRY(auto inputs, read_page_inputs(document, page_index, page.context.content_bytes));
    VELKORA_TRY_VOID(interpret_page(inputs, page));
    page.content = std::move(inputs.content);
    return {};
}

// About what a kept failure holds: the expected and its message.
constexpr std::size_t kKeptErrorBytes = 256;

// `compute` run once for all pages of one content key (see shared_result); its value is kept for
// later pages when the page's content was large. `Value` is an expected, so failures are shared
// too.
template <typename Value, typename Compute>
std::expected<std::shared_ptr<const Value>, PdfError> shared_page_value(const PdfDocument& document,
                                                                        std::uint64_t page_index, std::string_view kind,
                                                                        Compute compute) {
    // Pages with the same content key give the same words.
    VELKORA_TRY(auto key, page_content_key(document, page_index));
    const auto shared = shared_result(document, std::string(kind) + "|" + key, [&] {
        std::size_t content_bytes = 0, kept_bytes = 0;
        auto value = std::make_shared<const Value>(compute(content_bytes, kept_bytes));
        return SharedResult{value, content_bytes >= kSharedContentMinBytes ? kept_bytes : 0};
    });
    return std::static_pointer_cast<const Value>(shared);
}

template <typename Value, typename Compute>
Value shared_page_result(const PdfDocument& document, std::uint64_t page_index, std::string_view kind,
                         Compute compute) {
    VELKORA_TRY(const auto shared, shared_page_value<Value>(document, page_index, kind, compute));
    return *shared;
}

}  // namespace

void finish_word(const FontCache& fonts, std::vector<const PositionedGlyph*>& run, std::vector<PdfWord>& words) {
    if (run.empty()) return;
    const PositionedGlyph& first = *run.front();
    const PdfFont* font = fonts.find(first.font_key);

    PdfWord word;
    word.bbox = Box{NAN, NAN, NAN, NAN};
    bool text_known = true, one_operation = true;
    word.glyphs.reserve(run.size());
    for (const PositionedGlyph* glyph : run) {
        detail::include_box(word.bbox, glyph->box);
        if (glyph->text) word.text += *glyph->text;
        else text_known = false;
        if (glyph->op_index != first.op_index || glyph->owner != first.owner) one_operation = false;
        word.glyphs.push_back(glyph_location(*glyph));
    }
    if (!text_known) {
        word.text.clear();
        word.not_editable_reason = std::string(kWordTextUnknown);
    } else if (font != nullptr && font->refusal_reason) {
        word.not_editable_reason = font->refusal_reason;
    } else if (!one_operation) {
        word.not_editable_reason = std::string(kWordSplitAcrossOperators);
    }
    if (font != nullptr) {
        word.font_name = to_utf8_lossy(font->name);
        word.font_has_program = font->program.has_value();
    }
    word.font_key = first.font_key;
    word.font_resource_name = resource_name_of(first.font_key, first.owner);
    word.id = static_cast<std::uint32_t>(words.size());
    word.baseline_start = first.start;
    word.baseline_end = run.back()->end;
    word.size = first.size;
    word.font_size = first.font_size;
    word.horizontal_scale = first.horizontal_scale;
    word.char_spacing = first.char_spacing;
    word.owner = first.owner;
    word.invisible = first.invisible;
    word.hidden = first.covered || first.invisible;
    word.editable = !word.not_editable_reason;
    words.push_back(std::move(word));
    run.clear();
}

std::vector<PdfWord> group_words(const FontCache& fonts, const std::vector<PositionedGlyph>& glyphs) {
    std::vector<PdfWord> words;
    for_each_word_run(glyphs, [&](std::vector<const PositionedGlyph*>& run) { finish_word(fonts, run, words); });
    return words;
}

namespace {

PageTextScan scan_of(InterpretedPage& page, std::vector<std::uint32_t>& word_starts) {
    InterpretContext& context = page.context;
    PageTextScan scan;
    scan.content = std::move(page.content);
    scan.ops = std::move(page.ops);
    std::vector<GlyphPlacement> placements;
    placements.reserve(context.glyphs.size());
    for (const PositionedGlyph& glyph : context.glyphs)
        placements.push_back(GlyphPlacement{glyph_location(glyph), glyph.box, glyph.tj_adjustment});
    scan.glyphs = GapVector<GlyphPlacement>(std::move(placements));
    for_each_word_run(context.glyphs, [&](std::vector<const PositionedGlyph*>& run) {
        word_starts.push_back(static_cast<std::uint32_t>(run.front() - context.glyphs.data()));
        finish_word(context.fonts, run, scan.words);
    });
    scan.image_bounds = std::move(context.image_bounds);
    scan.images = std::move(context.images);
    scan.ruled_lines = std::move(context.ruled_lines);
    scan.fonts = std::move(context.fonts);
    scan.forms = std::move(context.forms);
    return scan;
}

bool share_any(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) return true;
        a[i] < b[j] ? ++i : ++j;
    }
    return false;
}

// Interprets `inputs` into `page` and makes `traced` of it.
std::expected<void, PdfError> trace_interpretation(InterpretedPage& page, PageInputs inputs, TracedPageText& traced) {
    PageTextTrace& trace = traced.trace;
    page.context.resume_points = &trace.resume_points;
    VELKORA_TRY_VOID(interpret_page(inputs, page));
    page.context.resume_points = nullptr;
    page.content = std::move(inputs.content);
    trace.covers = page.context.covers;
    trace.work = page.context.work;
    trace.content_bytes = page.context.content_bytes;
    traced.scan = scan_of(page, trace.word_starts);
    trace.glyphs = GapVector<PositionedGlyph>(std::move(page.context.glyphs));
    glyphs_last_traced = trace.glyphs.size();
    trace.resources = std::move(inputs.resources);
    trace.dictionaries = std::move(inputs.dictionaries);
    return {};
}

// The page's interpretation, made afresh and kept, without a trace, for the next reader.
std::expected<std::shared_ptr<const PageTextScan>, PdfError> interpret_and_keep_untraced(const PdfDocument& document,
                                                                                         std::uint64_t page_index,
                                                                                         std::size_t& content_bytes) {
    ObjectReads reads(document);
    InterpretedPage page(document);
    const auto interpreted = interpret_page(document, page_index, page);
    content_bytes = page.context.content_bytes;
    if (!interpreted) return std::unexpected(interpreted.error());
    std::vector<std::uint32_t> word_starts;
    auto scan = std::make_shared<PageTextScan>(scan_of(page, word_starts));
    if (auto numbers = reads.numbers()) keep_page_text(document, page_index, scan, std::move(*numbers));
    return scan;
}

// The page's interpretation, made afresh and kept for the next reader of the page; with the
// bytes of its content streams in `content_bytes`. In a document being edited (one with changed
// objects), or for an editor about to change the page (`use`), it keeps a trace for the next
// reading after a change, when the objects read for the page's content and resources are known
// and none of them is read again by the interpretation itself (a form that is also a content
// stream, say); pages only read keep none.
std::expected<std::shared_ptr<const PageTextScan>, PdfError> interpret_and_keep(
    const PdfDocument& document, std::uint64_t page_index, std::size_t& content_bytes,
    PageTextUse use = PageTextUse::Reading) {
    if (use == PageTextUse::Reading && !has_modified_objects(document))
        return interpret_and_keep_untraced(document, page_index, content_bytes);
    ObjectReads reads(document);
    InterpretedPage page(document);
    ReadInputs inputs = read_inputs_recorded(document, page_index, page.context.content_bytes);
    content_bytes = page.context.content_bytes;
    if (!inputs.inputs) return std::unexpected(inputs.inputs.error());
    TracedPageText traced;
    std::expected<void, PdfError> done;
    std::optional<std::vector<std::uint32_t>> interpretation_reads;
    {
        ObjectReads interpretation(document);
        done = trace_interpretation(page, std::move(*inputs.inputs), traced);
        interpretation_reads = interpretation.numbers();
    }
    content_bytes = page.context.content_bytes;
    if (!done) return std::unexpected(done.error());
    auto scan = std::make_shared<PageTextScan>(std::move(traced.scan));
    const auto numbers = reads.numbers();
    if (!numbers) return scan;
    if (!inputs.reads || !interpretation_reads || share_any(*inputs.reads, *interpretation_reads) ||
        traced.trace.glyphs.size() > kMaxTracedGlyphs) {
        keep_page_text(document, page_index, scan, *numbers);
        return scan;
    }
    keep_page_text(document, page_index, scan, *numbers, std::move(*inputs.reads),
                   std::make_shared<PageTextTrace>(std::move(traced.trace)));
    return scan;
}

// The interpretation kept for the page gone stale, updated over what changed and kept again;
// null when there is none or the update refuses.
std::shared_ptr<const PageTextScan> update_stale_page_text(const PdfDocument& document, std::uint64_t page_index) {
    ObjectReads reads(document);
    std::optional<StalePageText> stale = take_stale_page_text(document, page_index);
    if (!stale || !stale->scan || !stale->trace) return nullptr;
    std::uint64_t content_bytes = 0;
    ReadInputs inputs = read_inputs_recorded(document, page_index, content_bytes);
    if (!inputs.inputs || !inputs.reads) return nullptr;
    // The objects the earlier interpretation itself read must not be among them now.
    std::vector<std::uint32_t> interpretation_reads;
    std::ranges::set_difference(stale->reads, stale->input_reads, std::back_inserter(interpretation_reads));
    if (share_any(*inputs.reads, interpretation_reads)) return nullptr;

    // Taken over when nothing else holds them, else copied.
    auto scan = stale->scan.use_count() == 1 ? std::move(stale->scan) : std::make_shared<PageTextScan>(*stale->scan);
    auto trace = stale->trace.use_count() == 1 ? std::move(stale->trace)
                                               : std::make_shared<PageTextTrace>(*stale->trace);
    std::optional<std::vector<std::uint32_t>> update_reads;
    {
        ObjectReads update(document);
        if (!update_page_text(document, *scan, *trace, std::move(*inputs.inputs))) return nullptr;
        update_reads = update.numbers();
    }
    auto numbers = reads.numbers();
    if (!update_reads || !numbers || share_any(*inputs.reads, *update_reads)) return scan;
    keep_page_text(document, page_index, scan, std::move(*numbers), std::move(*inputs.reads), std::move(trace));
    return scan;
}

// The kept interpretation of the page, or the stale one updated.
std::shared_ptr<const PageTextScan> kept_or_updated(const PdfDocument& document, std::uint64_t page_index) {
    if (auto kept = find_kept_page_text(document, page_index)) return kept;
    return update_stale_page_text(document, page_index);
}

}  // namespace

std::expected<std::shared_ptr<const PageTextScan>, PdfError> shared_page_text(const PdfDocument& document,
                                                                              std::uint64_t page_index,
                                                                              PageTextUse use) {
    if (auto kept = kept_or_updated(document, page_index)) return kept;
    std::size_t content_bytes = 0;
    return interpret_and_keep(document, page_index, content_bytes, use);
}

std::expected<TracedPageText, PdfError> interpret_traced(const PdfDocument& document, std::uint64_t page_index) {
    InterpretedPage page(document);
    VELKORA_TRY(PageInputs inputs, read_page_inputs(document, page_index, page.context.content_bytes));
    TracedPageText traced;
    VELKORA_TRY_VOID(trace_interpretation(page, std::move(inputs), traced));
    return traced;
}

std::expected<PageTextScan, PdfError> extract_page_text(const PdfDocument& document, std::uint64_t page_index) {
    VELKORA_TRY(const std::shared_ptr<const PageTextScan> scan, shared_page_text(document, page_index));
    return *scan;
}

std::expected<PageDrawings, PdfError> extract_page_drawings(const PdfDocument& document, std::uint64_t page_index) {
    InterpretedPage page(document);
    PageDrawings drawn;
    page.context.drawings = &drawn.drawings;
    VELKORA_TRY_VOID(interpret_page(document, page_index, page));
    page.context.drawings = nullptr;
    std::vector<std::uint32_t> word_starts;
    drawn.scan = scan_of(page, word_starts);
    return drawn;
}

std::expected<PageWordBoxes, PdfError> page_word_boxes(const PdfDocument& document, std::uint64_t page_index) {
    using Value = std::expected<PageWordBoxes, PdfError>;
    return shared_page_result<Value>(
        document, page_index, "boxes", [&](std::size_t& content_bytes, std::size_t& kept_bytes) -> Value {
            InterpretedPage page(document);
            const auto interpreted = interpret_page(document, page_index, page);
            content_bytes = page.context.content_bytes;
            kept_bytes = kKeptErrorBytes;
            if (!interpreted) return std::unexpected(interpreted.error());
            PageWordBoxes boxes;
            for_each_word_run(page.context.glyphs, [&](const std::vector<const PositionedGlyph*>& run) {
                PageWordBox word{Box{NAN, NAN, NAN, NAN}, run.front()->invisible};
                for (const PositionedGlyph* glyph : run) detail::include_box(word.bbox, glyph->box);
                boxes.words.push_back(word);
            });
            boxes.image_bounds = std::move(page.context.image_bounds);
            kept_bytes = sizeof(boxes) + boxes.words.size() * sizeof(PageWordBox) +
                         boxes.image_bounds.size() * sizeof(Box);
            return boxes;
        });
}

namespace {

using SharedWordsValue = std::expected<std::vector<PdfWord>, PdfError>;

// The words of a fresh interpretation, kept by the document, with the bytes they hold.
SharedWordsValue interpreted_words(const PdfDocument& document, std::uint64_t page_index, std::size_t& content_bytes,
                                   std::size_t& kept_bytes) {
    kept_bytes = kKeptErrorBytes;
    VELKORA_TRY(const std::shared_ptr<const PageTextScan> scan,
                interpret_and_keep(document, page_index, content_bytes));
    kept_bytes = sizeof(scan->words);
    for (const PdfWord& word : scan->words) {
        kept_bytes += sizeof(PdfWord) + word.text.size() + word.font_name.size() + word.font_key.size() +
                      word.font_resource_name.size() + word.glyphs.size() * sizeof(GlyphLocation);
    }
    return scan->words;
}

}  // namespace

std::expected<SharedPageWords, PdfError> shared_page_words(const PdfDocument& document, std::uint64_t page_index) {
    if (auto kept = kept_or_updated(document, page_index)) return SharedPageWords(kept, &kept->words);
    VELKORA_TRY(const auto shared,
                shared_page_value<SharedWordsValue>(
                    document, page_index, "words", [&](std::size_t& content_bytes, std::size_t& kept_bytes) {
                        return interpreted_words(document, page_index, content_bytes, kept_bytes);
                    }));
    if (!*shared) return std::unexpected(shared->error());
    return SharedPageWords(shared, &**shared);
}

std::expected<std::vector<PdfWord>, PdfError> page_words(const PdfDocument& document, std::uint64_t page_index) {
    VELKORA_TRY(const SharedPageWords words, shared_page_words(document, page_index));
    return *words;
}

}  // namespace velkora::pdf
