// Rewriting one word of a page: the checks, the encoding in the word's font or a face of the
// set, and the splice of the rewritten operation into its stream.

#include "velkora-pdf/word_rewrite.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/font_embedding.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "text/glued_run.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {
namespace {

constexpr double kNoScale = 1e-9;
// Forms nested deeper than the interpreter goes are never searched for their painter.
constexpr std::uint64_t kMaxPainterDepth = 12;

bool shows_text(const std::string& name) { return name == "Tj" || name == "TJ" || name == "'" || name == "\""; }

// The content that shows the word: the page's or its form's.
struct WordContent {
    const std::vector<ContentOp>* ops;
    const JoinedContent* content;
};

std::expected<WordContent, PdfError> word_content(const PageTextScan& scan, const PdfWord& word) {
    if (!word.owner) return WordContent{&scan.ops, &scan.content};
    const auto form = scan.forms.find(*word.owner);
    if (form == scan.forms.end()) return std::unexpected(PdfError::edit_failed(std::string(kWordFormNotParsed)));
    return WordContent{&form->second.ops, &form->second.content};
}

// Searches `ops`, painted with `resources`, for a Do that paints `form`; the resources in force
// there, or none.
std::optional<PdfDictionary> painter_resources(const PdfDocument& doc, const PageTextScan& scan,
                                               const std::vector<ContentOp>& ops, const PdfDictionary& resources,
                                               ObjectId form, std::uint64_t depth,
                                               std::unordered_set<ObjectId>& visited) {
    if (depth > kMaxPainterDepth) return std::nullopt;
    const auto xobjects = dict_get_resolved(doc, resources, "XObject");
    if (!xobjects || !*xobjects || !(*xobjects)->dictionary()) return std::nullopt;
    for (const ContentOp& op : ops) {
        if (op.operator_name != "Do" || op.operands.empty() || !op.operands[0].value.name()) continue;
        const PdfObject* entry = (*xobjects)->dictionary()->find(*op.operands[0].value.name());
        const ObjectId* painted = entry != nullptr ? entry->reference() : nullptr;
        if (painted == nullptr) continue;
        if (*painted == form) return resources;
        const auto parsed = scan.forms.find(*painted);
        if (parsed == scan.forms.end() || !visited.insert(*painted).second) continue;
        PdfDictionary inner = resources;
        if (auto object = load_object(doc, painted->number, painted->generation); object && object->stream())
            if (auto own = dict_get_resolved(doc, object->stream()->dict, "Resources");
                own && *own && (*own)->dictionary())
                inner = *(*own)->dictionary();
        if (auto found = painter_resources(doc, scan, parsed->second.ops, inner, form, depth + 1, visited))
            return found;
    }
    return std::nullopt;
}

// The resources in force where the page paints `form`, directly or through other forms; the
// page's resources when the painter is not found.
std::expected<PdfDictionary, PdfError> form_painting_resources(const PdfDocument& doc, std::uint64_t page_index,
                                                               const PageTextScan& scan, ObjectId form) {
    VELKORA_TRY(PdfDictionary page, page_resources(doc, page_index));
    std::unordered_set<ObjectId> visited;
    if (auto found = painter_resources(doc, scan, scan.ops, page, form, 0, visited)) return std::move(*found);
    return page;
}

// The new text encoded as the mode asks, and the face used when it is not the word's own font.
struct Encoding {
    EncodedText text;
    const FontFace* face = nullptr;
};

// The face of the set standing in for `font`, matched once per document and font.
const FontFace* substitute_face(PdfDocument& doc, const std::shared_ptr<const PdfFont>& font, const FontSet& set) {
    if (const auto known = doc.substitute_faces.find(font, set)) return *known;
    const FontFace* face = resolve_font_family(*font, set);
    doc.substitute_faces.insert(font, set, face);
    return face;
}

// The new text at horizontal scale `scale` (a fraction).
std::expected<Encoding, PdfError> encode_new_text(PdfDocument& doc, const PdfWord& word,
                                                  const std::shared_ptr<const PdfFont>& shared_font,
                                                  std::string_view text, const EditFont& choice, double scale) {
    const PdfFont& font = *shared_font;
    const double size = word.font_size, spacing = word.char_spacing;
    if (choice.mode == EditFontMode::GivenFace) {
        if (choice.face == nullptr) return std::unexpected(PdfError::edit_failed("начертание не задано"));
        VELKORA_TRY(EncodedText encoded, encode_word_in_face(*choice.face, text, size, scale, spacing));
        return Encoding{std::move(encoded), choice.face};
    }
    auto own = encode_word_in_pdf_font(font, text, size, scale, spacing);
    if (own) return Encoding{std::move(*own), nullptr};
    if (choice.mode != EditFontMode::OwnFontOrSubstitute || own.error().kind() != PdfErrorKind::MissingGlyph)
        return std::unexpected(std::move(own).error());
    const FontFace* face = choice.set != nullptr ? substitute_face(doc, shared_font, *choice.set) : nullptr;
    if (face == nullptr) return std::unexpected(PdfError::edit_failed(std::string(kNoSubstituteFace)));
    VELKORA_TRY(EncodedText encoded, encode_word_in_face(*face, text, size, scale, spacing));
    return Encoding{std::move(encoded), face};
}

// Embeds the face and registers it where the word's content looks fonts up.
std::expected<FontSwitch, PdfError> register_face(PdfDocument& doc, std::uint64_t page_index, const PageTextScan& scan,
                                                  const PdfWord& word, const FontFace& face) {
    VELKORA_TRY(EmbeddedFont embedded, embed_font(doc, face));
    const PdfObject font = PdfObject::make_reference(embedded.font);
    if (word.owner) {
        VELKORA_TRY(PdfDictionary painted_with, form_painting_resources(doc, page_index, scan, *word.owner));
        VELKORA_TRY_VOID(ensure_font_resource(doc, *word.owner, embedded.resource_name, font, painted_with));
    } else {
        VELKORA_TRY_VOID(add_page_resource(doc, page_index, "Font", embedded.resource_name, font));
    }
    return FontSwitch{embedded.resource_name, word.font_resource_name, word.font_size};
}

// The narrowest a new word is condensed to, of its own horizontal scale.
constexpr double kMinCondensing = 0.6;
// A space where the font has none, of the font size.
constexpr double kSpaceOfEm = 0.25;

// How a new word of `width` (text space units) fits before the next word on its line: the
// factor its horizontal scale is condensed by, and the excess that still does not fit, which
// the rest of the operation moves right by.
struct LineFit {
    double factor = 1.0;
    double excess = 0.0;
};

// The start of the nearest word to the right of `word` on its line, for left-to-right text, past
// the punctuation glued to it.
std::optional<double> next_word_start(const PageTextScan& scan, const PdfWord& word, const PdfWord* glued) {
    const double height = word.bbox.y1 - word.bbox.y0;
    std::optional<double> nearest;
    for (const PdfWord& other : scan.words) {
        if (other.id == word.id || &other == glued || other.invisible) continue;
        if (std::abs(other.baseline_start.y - word.baseline_start.y) > height / 2) continue;
        if (other.bbox.x0 < word.bbox.x1 - height / 4) continue;
        if (!nearest || other.bbox.x0 < *nearest) nearest = other.bbox.x0;
    }
    return nearest;
}

// `width` is the new word's at horizontal scale `scale`; the punctuation glued to the word, if
// any, moves with its end and needs its room too.
LineFit fit_to_line(const PageTextScan& scan, const PdfWord& word, const PdfFont& font, double width, double old_width,
                    double scale, const PdfWord* glued) {
    const double run = word.baseline_end.x - word.baseline_start.x;
    const bool horizontal = std::abs(word.baseline_end.y - word.baseline_start.y) < std::abs(run) / 100;
    if (width <= old_width || old_width <= 0 || run <= 0 || !horizontal) return {};
    const std::optional<double> next = next_word_start(scan, word, glued);
    if (!next) return {};
    const double page_per_unit = run / old_width;
    const auto space = encode_word_in_pdf_font(font, " ", word.font_size, scale, word.char_spacing);
    const double space_width = space && space->width > 0 ? space->width : kSpaceOfEm * word.font_size * scale;
    const double glued_width = glued ? (glued->baseline_end.x - glued->baseline_start.x) / page_per_unit : 0.0;
    const double room = std::max(old_width,
                                 (*next - word.baseline_start.x) / page_per_unit - space_width - glued_width);
    if (width <= room) return {};
    const double factor = std::max(kMinCondensing, room / width);
    return LineFit{factor, std::max(0.0, width * factor - room)};
}

// A word that an earlier correction squeezed to end before the next word is shown alone in its
// operation, between a Tz that squeezes it and a wider Tz after it that gives the rest of its line
// back its scale. A new word is set at the scale of its line, not at the old word's squeeze, and
// both Tz operators go with the old word.
struct OwnSqueeze {
    ByteRange range;          // from the Tz before the word's operation to the end of the Tz after it
    double line_scale = 1.0;  // the Tz after it, a fraction
    // The advance of the TJ numbers after the word at scale 1 (text space): they were shown at
    // the squeeze and are shown at the line's scale after the new word.
    double trailing = 0.0;
};

std::optional<double> tz_operand(const ContentOp& op) {
    if (op.operator_name != "Tz" || op.operands.size() != 1) return std::nullopt;
    return object_as_number(op.operands[0].value);
}

// The advance at scale 1 of the numbers of a TJ after the word's last element.
double trailing_advance(const ContentOp& op, const PdfWord& word) {
    const PdfArray* items = op.operands.empty() ? nullptr : op.operands[0].value.array();
    if (items == nullptr) return 0.0;
    double advance = 0.0;
    for (std::size_t i = word.glyphs.back().tj_element.value_or(0) + 1; i < items->size(); ++i)
        if (const std::optional<double> number = object_as_number((*items)[i]))
            advance += *number / -1000.0 * word.font_size;
    return advance;
}

// Whether every glyph that the word's operation shows is one of the word's.
bool shows_only(const PageTextScan& scan, const PdfWord& word) {
    const GlyphLocation& first = word.glyphs.front();
    std::size_t shown = 0;
    for (std::size_t i = 0; i < scan.glyphs.size(); ++i) {
        const GlyphLocation& glyph = scan.glyphs[i].location;
        if (glyph.op_index == first.op_index && glyph.owner == first.owner) ++shown;
    }
    return shown == word.glyphs.size();
}

std::optional<OwnSqueeze> own_squeeze(const PageTextScan& scan, const std::vector<ContentOp>& ops,
                                      std::uint32_t op_index, const PdfWord& word) {
    if (op_index == 0 || op_index + 1 >= ops.size()) return std::nullopt;
    const std::string& name = ops[op_index].operator_name;
    if (name != "Tj" && name != "TJ") return std::nullopt;
    const std::optional<double> after = tz_operand(ops[op_index + 1]);
    if (!tz_operand(ops[op_index - 1]) || !after || !(*after / 100.0 > word.horizontal_scale + kNoScale))
        return std::nullopt;
    // Nothing before the word in its operation, so that nothing there changes its scale.
    if (word.glyphs.front().tj_element.value_or(0) != 0 || !shows_only(scan, word)) return std::nullopt;
    return OwnSqueeze{ByteRange{ops[op_index - 1].range.start, ops[op_index + 1].range.end}, *after / 100.0,
                      trailing_advance(ops[op_index], word)};
}

// Whether the glued run's advance and its TJ numbers can be measured: a font, a size, a scale and
// a width that are not zero.
bool measurable_run(const PageTextScan& scan, const ContentOp& run_op, detail::GluedRun& glued) {
    const PdfWord& run = *glued.word;
    if (std::abs(run.font_size) < kNoScale || std::abs(run.horizontal_scale) < kNoScale) return false;
    const auto font = scan.fonts.fonts.find(run.font_key);
    if (font == scan.fonts.fonts.end() || !font->second) return false;
    const auto width = measure_word_width(run_op, run, *font->second);
    if (!width || std::abs(*width) < kNoScale) return false;
    glued.width = *width;
    return true;
}

// How many text space units of the glued run one text space unit of the word is along their
// baseline: their operations may be placed in different text objects.
double glued_run_units(const PdfWord& word, double old_width, const detail::GluedRun& glued) {
    const auto length = [](const PdfWord& w) {
        return std::hypot(w.baseline_end.x - w.baseline_start.x, w.baseline_end.y - w.baseline_start.y);
    };
    const double run_length = length(*glued.word);
    if (old_width <= 0 || run_length <= 0) return 0.0;
    return (length(word) / old_width) / (run_length / glued.width);
}

// The content from `from` (the end of the word's operators) to the end of the glued run's
// operation, with the run moved to the new word's end. `end_shift` is how far that end moves, in
// the word's text space; `kept` is the number that keeps the rest of the line in place after the
// word, times the word's size and scale.
std::expected<std::string, PdfError> glued_run_bytes(const JoinedContent& content, const std::vector<ContentOp>& ops,
                                                     std::uint64_t from, const PdfWord& word, double old_width,
                                                     const detail::GluedRun& glued, double end_shift, double kept) {
    const ContentOp& run_op = ops[glued.op_index];
    const double run_scale = glued.word->font_size * glued.word->horizontal_scale;
    // Carried along by the word's operation, the run gets the number that keeps the line in place;
    // placed on its own, it is moved there and what follows it in its operation is moved back.
    double lead = 0.0, trail = kept / run_scale;
    if (glued.placed) {
        lead = -end_shift * glued_run_units(word, old_width, glued) * 1000.0 / run_scale;
        trail = -lead;
    }
    VELKORA_TRY(const std::string run_bytes, detail::shift_glued_run(run_op, *glued.word, lead, trail));
    return content.bytes.substr(from, run_op.range.start - from) + run_bytes;
}

// The word to rewrite and what holds it, once the checks found nothing that refuses the edit.
struct WordTarget {
    std::shared_ptr<const PageTextScan> scan;
    const PdfWord* word = nullptr;
    const std::shared_ptr<const PdfFont>* font = nullptr;
    WordContent content;
    std::uint32_t op_index = 0;
    const ContentOp* op = nullptr;
    SegmentRange segment;
};

// The word of the page and its operation, or why it cannot be rewritten.
std::expected<WordTarget, PdfError> editable_word(PdfDocument& doc, std::uint64_t page_index,
                                                  std::uint64_t word_index) {
    VELKORA_TRY(std::shared_ptr<const PageTextScan> interpreted,
                shared_page_text(doc, page_index, PageTextUse::Editing));
    const PageTextScan& scan = *interpreted;
    if (word_index >= scan.words.size())
        return std::unexpected(PdfError::edit_failed(fmt::format(fmt::runtime(kNoSuchWord), word_index)));
    const PdfWord& word = scan.words[word_index];
    if (word.not_editable_reason) return std::unexpected(PdfError::word_not_editable(*word.not_editable_reason));
    const auto loaded = scan.fonts.fonts.find(word.font_key);
    if (loaded == scan.fonts.fonts.end() || !loaded->second)
        return std::unexpected(PdfError::edit_failed(std::string(kWordFontNotLoaded)));
    if (word.glyphs.empty()) return std::unexpected(PdfError::edit_failed(std::string(kWordWithoutGlyphs)));
    if (word.glyphs.front().op_index != word.glyphs.back().op_index)
        return std::unexpected(PdfError::word_not_editable(std::string(kWordSplitAcrossOperators)));

    VELKORA_TRY(const WordContent content, word_content(scan, word));
    const std::uint32_t op_index = word.glyphs.front().op_index;
    if (op_index >= content.ops->size())
        return std::unexpected(PdfError::edit_failed(std::string(kWordOperatorNotFound)));
    const ContentOp& op = (*content.ops)[op_index];
    if (!shows_text(op.operator_name))
        return std::unexpected(PdfError::word_not_editable(
            fmt::format(fmt::runtime(kOperatorNotSupported), to_utf8_lossy(op.operator_name))));
    const std::optional<SegmentRange> segment = find_content_segment(*content.content, op.range.start, op.range.end);
    if (!segment) return std::unexpected(PdfError::word_not_editable(std::string(kWordOnStreamBoundary)));
    if (word.owner) {
        if (count_pages_using_xobject(doc, *word.owner) >= 2)
            return std::unexpected(PdfError::word_not_editable(std::string(kSharedForm)));
    } else if (count_pages_using_content(doc, segment->stream) >= 2) {
        return std::unexpected(PdfError::word_not_editable(std::string(kSharedContentStream)));
    }
    return WordTarget{std::move(interpreted), &word, &loaded->second, content, op_index, &op, *segment};
}

// What the rewrite writes, worked out before anything is stored.
struct RewritePlan {
    ByteRange word_range;
    std::optional<detail::GluedRun> glued;
    Encoding encoding;
    double old_width = 0.0;
    LineFit fit;
    double scale = 0.0;
    double adjustment = 0.0;
    std::optional<Condensing> condensing;
};

// The plan of replacing the target's word with `new_text`, or of deleting it when there is none.
std::expected<RewritePlan, PdfError> plan_rewrite(PdfDocument& doc, const WordTarget& target,
                                                  std::optional<std::string_view> new_text,
                                                  const EditFont& font_choice) {
    const PageTextScan& scan = *target.scan;
    const PdfWord& word = *target.word;
    const WordContent& content = target.content;
    const ContentOp& op = *target.op;
    // What the rewrite replaces: the operation, with an earlier squeeze its Tz operators too, and
    // with punctuation glued to the word the operators up to the end of the punctuation's
    // operation; all of it within the operation's stream.
    const auto within_stream = [&](const ByteRange& range) {
        const std::optional<SegmentRange> found = find_content_segment(*content.content, range.start, range.end);
        return found && found->stream == target.segment.stream;
    };
    std::optional<OwnSqueeze> squeeze = new_text ? own_squeeze(scan, *content.ops, target.op_index, word)
                                                 : std::nullopt;
    if (squeeze && !within_stream(squeeze->range)) squeeze.reset();
    const ByteRange word_range = squeeze ? squeeze->range : op.range;
    std::optional<detail::GluedRun> glued;
    if (new_text) glued = detail::glued_punctuation(scan, *content.ops, word);
    if (glued && !within_stream(ByteRange{word_range.start, (*content.ops)[glued->op_index].range.end})) glued.reset();
    if (glued && !measurable_run(scan, (*content.ops)[glued->op_index], *glued)) glued.reset();
    const double line_scale = squeeze ? squeeze->line_scale : word.horizontal_scale;

    const EditFont choice = new_text ? font_choice : EditFont::own();
    Encoding encoding;
    if (new_text) {
        VELKORA_TRY(encoding, encode_new_text(doc, word, *target.font, *new_text, choice, line_scale));
    }
    const PdfFont& font = **target.font;
    VELKORA_TRY(const double old_width, measure_word_width(op, word, font));
    const LineFit fit = new_text ? fit_to_line(scan, word, font, encoding.text.width, old_width, line_scale,
                                               glued ? glued->word : nullptr)
                                 : LineFit{};
    const double shown_scale = line_scale * fit.factor;
    const double scale = word.font_size * shown_scale;
    double adjustment = 0.0;
    if (std::abs(word.font_size) >= kNoScale && std::abs(word.horizontal_scale) >= kNoScale)
        adjustment = new_text ? (encoding.text.width * fit.factor - fit.excess - old_width) * 1000.0 / scale
                              : old_width * -1000.0 / scale;
    if (squeeze && std::abs(scale) >= kNoScale)
        adjustment += squeeze->trailing * (line_scale - word.horizontal_scale) * 1000.0 / scale;
    // The Tz operators of an earlier squeeze are replaced with the word: the new one sets its own
    // scale and gives the line's back after it.
    std::optional<Condensing> condensing;
    if (squeeze) condensing = Condensing{shown_scale * 100.0, line_scale * 100.0};
    else if (fit.factor < 1.0) condensing = Condensing{shown_scale * 100.0, word.horizontal_scale * 100.0};
    return RewritePlan{word_range, std::move(glued), std::move(encoding), old_width, fit,
                       scale,      adjustment,       condensing};
}

// Stores the plan: the substitute face on the page when one is used, and the rewritten content.
std::expected<std::optional<UsedFace>, PdfError> store_rewrite(PdfDocument& doc, std::uint64_t page_index,
                                                               const WordTarget& target, const RewritePlan& plan) {
    const PdfWord& word = *target.word;
    const WordContent& content = target.content;
    const Encoding& encoding = plan.encoding;
    const std::optional<detail::GluedRun>& glued = plan.glued;
    std::optional<FontSwitch> font_switch;
    if (encoding.face != nullptr) {
        VELKORA_TRY(font_switch, register_face(doc, page_index, *target.scan, word, *encoding.face));
    }
    // Glued punctuation follows the new word at once: when the word's operation carries it along,
    // the number that keeps the rest of the line in place comes after the punctuation instead.
    const bool carries_run = glued && !glued->placed;
    VELKORA_TRY(std::string replacement,
                rewrite_word_operators(*target.op, word.glyphs, encoding.text.codes,
                                       carries_run ? 0.0 : plan.adjustment, font_switch, plan.condensing));
    ByteRange range = plan.word_range;
    if (glued) {
        const double end_shift = encoding.text.width * plan.fit.factor - plan.old_width;
        VELKORA_TRY(const std::string run_bytes,
                    glued_run_bytes(*content.content, *content.ops, plan.word_range.end, word, plan.old_width, *glued,
                                    end_shift, plan.adjustment * plan.scale));
        replacement += run_bytes;
        range.end = (*content.ops)[glued->op_index].range.end;
    }
    const std::optional<SegmentRange> replaced = find_content_segment(*content.content, range.start, range.end);
    if (!replaced) return std::unexpected(PdfError::word_not_editable(std::string(kWordOnStreamBoundary)));
    VELKORA_TRY_VOID(splice_content_stream(doc, *content.content, *content.ops, replaced->stream, replaced->start,
                                           replaced->end, replacement));
    if (encoding.face == nullptr) return std::optional<UsedFace>();
    return std::optional<UsedFace>(UsedFace{encoding.face->key, encoding.face->label});
}

}  // namespace

std::expected<std::optional<UsedFace>, PdfError> check_word_edit(PdfDocument& doc, std::uint64_t page_index,
                                                                 std::uint64_t word_index, std::string_view new_text,
                                                                 const EditFont& font) {
    std::vector<std::pair<std::size_t, char32_t>> characters;  // byte offset, character
    for (std::size_t pos = 0; pos < new_text.size();) {
        const std::size_t at = pos;
        characters.emplace_back(at, detail::next_code_point(new_text, pos));
    }
    std::size_t first = 0, last = characters.size();
    while (first < last && detail::is_white_space(characters[first].second)) ++first;
    while (last > first && detail::is_white_space(characters[last - 1].second)) --last;
    if (first == last) return std::unexpected(PdfError::edit_failed(std::string(kNewWordEmpty)));
    for (std::size_t i = first; i < last; ++i)
        if (detail::is_white_space(characters[i].second))
            return std::unexpected(PdfError::edit_failed(std::string(kNewWordHasSpace)));
    const std::size_t start = characters[first].first;
    const std::size_t end = last < characters.size() ? characters[last].first : new_text.size();
    return rewrite_word(doc, page_index, word_index, new_text.substr(start, end - start), font);
}

std::expected<std::optional<UsedFace>, PdfError> rewrite_word(PdfDocument& doc, std::uint64_t page_index,
                                                              std::uint64_t word_index,
                                                              std::optional<std::string_view> new_text,
                                                              const EditFont& font_choice) {
    VELKORA_TRY(const WordTarget target, editable_word(doc, page_index, word_index));
    VELKORA_TRY(const RewritePlan plan, plan_rewrite(doc, target, new_text, font_choice));
    // Nothing is stored before this point.
    return store_rewrite(doc, page_index, target, plan);
}

}  // namespace velkora::pdf
