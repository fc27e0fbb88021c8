// The text step of a redaction: glyphs under the areas cut out of their text-showing
// operations, and the replacement text of the marked content around them.

#include "assemble/text_redaction.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/writer.hpp"

#include "assemble/redaction_geometry.hpp"

namespace velkora::pdf {
namespace detail {
namespace {

// Shared by has_replacement_text and strip_replacement_text, so that what is detected and what is
// removed stay the same set.
constexpr std::string_view kReplacementTextKeys[] = {"ActualText", "Alt", "E"};

// The elements a text-showing operation shows, and what its operator does besides.
struct ShownElements {
    PdfArray elements;
    // Operators written before the new TJ, each followed by a space; empty for Tj and TJ.
    std::string prefix;
};

// A missing string operand becomes a null object, which rewrite_text_showing leaves out as neither
// number nor string, so the result is an empty array.
PdfObject operand_or(const ContentOp& op, std::size_t index, PdfObject fallback) {
    return index < op.operands.size() ? op.operands[index].value : std::move(fallback);
}

std::expected<ShownElements, PdfError> shown_elements(const ContentOp& op) {
    const std::string& name = op.operator_name;
    if (name == "Tj") return ShownElements{{operand_or(op, 0, PdfObject())}, ""};
    if (name == "'") return ShownElements{{operand_or(op, 0, PdfObject())}, "T* "};
    // The operands are word spacing, character spacing and the string, so 2 1 (ab) " turns into
    // the prefix "2 Tw 1 Tc T* " and the element (ab). Both spacings stay in force for later text,
    // which is why they must be written out even if every glyph is cut.
    if (name == "\"") {
        ShownElements shown{{operand_or(op, 2, PdfObject())}, ""};
        write_object(operand_or(op, 0, PdfObject::make_integer(0)), shown.prefix);
        shown.prefix += " Tw ";
        write_object(operand_or(op, 1, PdfObject::make_integer(0)), shown.prefix);
        shown.prefix += " Tc T* ";
        return shown;
    }
    if (name == "TJ") {
        if (op.operands.empty() || op.operands[0].value.array() == nullptr)
            return std::unexpected(PdfError::edit_failed("TJ без массива"));
        return ShownElements{*op.operands[0].value.array(), ""};
    }
    return std::unexpected(PdfError::edit_failed(fmt::format("оператор {} не показывает текст", to_utf8_lossy(name))));
}

// Builds the new element list: neighbouring numbers merge, numbers near zero are dropped.
class ElementList {
public:
    void add_number(double n) {
        // The negated comparison is also true for NaN, which a plain "less than" would let
        // through; isfinite then stops infinities.
        if (!(std::abs(n) >= 1e-9) || !std::isfinite(n)) return;
        // Numbers are stored only as reals here, so real() is enough to recognise one. Merging
        // keeps a row of cut glyphs down to a single number.
        if (!items_.empty() && items_.back().real() != nullptr) {
            items_.back() = PdfObject::make_real(*items_.back().real() + n);
        } else {
            items_.push_back(PdfObject::make_real(n));
        }
    }
    void add_bytes(std::string bytes) { items_.push_back(PdfObject::make_string(std::move(bytes))); }
    PdfArray take() { return std::move(items_); }

private:
    PdfArray items_;
};

double rounded_adjustment(double adjustment) { return std::round(adjustment * 1000.0) / 1000.0; }

// One string without the glyphs at `cut` (sorted by offset); each cut glyph leaves its advance.
void add_cut_string(const std::string& bytes, const std::vector<const GlyphPlacement*>& cut, ElementList& out) {
    // Bytes before the cursor are already copied or cut. With one-byte codes in "ABCD", cuts at
    // offsets 1 and 2 with an adjustment of -600 each give (A) -1200 (D): the second cut finds no
    // bytes to copy, so its number merges with the first.
    std::size_t cursor = 0;
    for (const GlyphPlacement* glyph : cut) {
        // Clamped to the string's length, because substr throws when it starts past the end.
        const std::size_t offset = std::min<std::size_t>(glyph->location.byte_offset, bytes.size());
        if (offset > cursor) out.add_bytes(bytes.substr(cursor, offset - cursor));
        out.add_number(rounded_adjustment(glyph->tj_adjustment));
        // The maximum keeps the cursor from moving back when cut ranges overlap, which would copy
        // removed bytes again.
        cursor = std::max(cursor, std::min<std::size_t>(offset + glyph->location.byte_length, bytes.size()));
    }
    if (cursor < bytes.size()) out.add_bytes(bytes.substr(cursor));
}

}  // namespace

std::expected<std::string, PdfError> rewrite_text_showing(const ContentOp& op,
                                                          const std::vector<const GlyphPlacement*>& glyphs) {
    VELKORA_TRY(ShownElements shown, shown_elements(op));
    // The glyphs of each element by byte offset, each code once (a form painted twice shows its
    // glyphs twice).
    std::map<std::uint32_t, std::map<std::uint32_t, const GlyphPlacement*>> by_element;
    // Glyphs without an element index belong to element 0, the single string of Tj and the quote
    // operators. try_emplace keeps the first glyph at an offset, so its advance is not counted
    // twice.
    for (const GlyphPlacement* glyph : glyphs)
        by_element[glyph->location.tj_element.value_or(0)].try_emplace(glyph->location.byte_offset, glyph);

    ElementList out;
    for (std::size_t i = 0; i < shown.elements.size(); ++i) {
        const PdfObject& element = shown.elements[i];
        // Existing numbers take the same path as the advances of cut glyphs and can merge with
        // them: in [(A) -50 (B)], cutting A with an adjustment of -600 leaves [-650 (B)].
        if (const auto number = object_as_number(element)) {
            out.add_number(*number);
        } else if (const std::string* bytes = element.string()) {
            // The index counts every element of the array, numbers included, and tj_element has to
            // be counted the same way.
            const auto cut = by_element.find(static_cast<std::uint32_t>(i));
            if (cut == by_element.end()) {
                out.add_bytes(*bytes);
                continue;
            }
            std::vector<const GlyphPlacement*> sorted;
            // The inner map iterates by offset, which gives add_cut_string the order it needs.
            for (const auto& [offset, glyph] : cut->second) sorted.push_back(glyph);
            add_cut_string(*bytes, sorted, out);
        }
    }
    std::string text = std::move(shown.prefix);
    write_object(PdfObject::make_array(out.take()), text);
    text += " TJ";
    return text;
}

bool has_replacement_text(const PdfDictionary& properties) {
    return std::any_of(std::begin(kReplacementTextKeys), std::end(kReplacementTextKeys),
                       [&](std::string_view key) { return properties.contains(key); });
}

std::string strip_replacement_text(const ContentOp& bdc) {
    std::string text;
    for (const ContentOperand& operand : bdc.operands) {
        if (const PdfDictionary* properties = operand.value.dictionary()) {
            // Works on a copy, so the scanned operation stays as it was and other entries, such as
            // /MCID, survive.
            PdfDictionary kept = *properties;
            for (std::string_view key : kReplacementTextKeys) kept.erase(key);
            write_dictionary(kept, text);
        } else {
            write_object(operand.value, text);
        }
        text += ' ';
    }
    text += "BDC";
    return text;
}

}  // namespace detail

namespace {

// An empty owner stands for the page's own content, otherwise it is the key of a form. Null means
// the scan holds no operations for that form.
const std::vector<ContentOp>* owner_ops(const PageTextScan& scan, const ContentOwner& owner) {
    if (!owner) return &scan.ops;
    const auto form = scan.forms.find(*owner);
    return form == scan.forms.end() ? nullptr : &form->second.ops;
}

// The BDC operations with replacement text that enclose one of the operations `shown`.
std::set<std::uint32_t> marked_content_around(const std::vector<ContentOp>& ops, const std::set<std::uint32_t>& shown) {
    std::set<std::uint32_t> found;
    std::vector<std::uint32_t> open;
    // Nothing after the last shown operation can enclose one, so the walk ends there.
    const std::uint32_t last = shown.empty() ? 0 : *shown.rbegin();
    for (std::uint32_t i = 0; i < ops.size() && i <= last; ++i) {
        const std::string& name = ops[i].operator_name;
        if (name == "BMC" || name == "BDC") {
            // BMC is pushed too although it carries no properties; otherwise its EMC would close
            // the wrong level.
            open.push_back(i);
        } else if (name == "EMC") {
            if (!open.empty()) open.pop_back();
        } else if (shown.contains(i)) {
            // Every open level is checked, not just the innermost, since an outer BDC may also
            // hold the text. With BDC, BDC, EMC, Tj only the first BDC is still open at the Tj.
            for (const std::uint32_t bdc : open) {
                const ContentOp& op = ops[bdc];
                if (op.operator_name == "BDC" && op.operands.size() >= 2 &&
                    op.operands[1].value.dictionary() != nullptr &&
                    detail::has_replacement_text(*op.operands[1].value.dictionary()))
                    found.insert(bdc);
            }
        }
    }
    return found;
}

}  // namespace

// Works in two passes: first each text-showing operation with glyphs in the areas is rewritten
// once, then the marked content around those operations loses its replacement text. Both passes
// hand their new text to locate_content_operator, which receives `edits`.
std::expected<void, PdfError> redact_text(const PageTextScan& scan, const std::vector<PdfRect>& areas,
                                          ContentEditSet& edits) {
    // Grouped by operation because all cuts in one operation must go into a single rewrite. The
    // pointers refer into scan.glyphs, so the scan must outlive them.
    std::map<std::pair<ContentOwner, std::uint32_t>, std::vector<const GlyphPlacement*>> groups;
    for (const GlyphPlacement& glyph : scan.glyphs)
        if (detail::centre_in_areas(glyph.box, areas))
            groups[{glyph.location.owner, glyph.location.op_index}].push_back(&glyph);

    std::map<ContentOwner, std::set<std::uint32_t>> shown_by_owner;
    for (const auto& [key, glyphs] : groups) {
        const auto& [owner, op_index] = key;
        const std::vector<ContentOp>* ops = owner_ops(scan, owner);
        if (ops == nullptr) return std::unexpected(PdfError::edit_failed(std::string(kEditFormNotParsed)));
        if (op_index >= ops->size()) return std::unexpected(PdfError::edit_failed(std::string(kEditOperatorNotFound)));
        VELKORA_TRY(std::string text, detail::rewrite_text_showing((*ops)[op_index], glyphs));
        VELKORA_TRY_VOID(locate_content_operator(scan, owner, op_index, std::move(text), edits));
        shown_by_owner[owner].insert(op_index);
    }

    // Runs after all groups are known: the set from marked_content_around names a BDC once,
    // however many rewritten operations it encloses.
    for (const auto& [owner, shown] : shown_by_owner) {
        // Never null here, since only owners that passed the check in the first loop were
        // recorded.
        const std::vector<ContentOp>& ops = *owner_ops(scan, owner);
        for (const std::uint32_t bdc : marked_content_around(ops, shown))
            VELKORA_TRY_VOID(
                locate_content_operator(scan, owner, bdc, detail::strip_replacement_text(ops[bdc]), edits));
    }
    return {};
}

}  // namespace velkora::pdf
