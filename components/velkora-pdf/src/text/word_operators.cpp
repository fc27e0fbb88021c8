// Encoding a new word, measuring the old one and writing the operators that replace its
// text-showing operation.

#include <cmath>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/font_embedding.hpp"
#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/word_rewrite.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/unicode.hpp"

namespace velkora::pdf {
namespace {

// Adjustments up to this size, in thousandths of text space, are not written. The test is made
// before the number is rounded to three decimals.
constexpr double kNoAdjustment = 1e-6;

// Character spacing is added before the horizontal scale is applied, so the scale stretches it
// too: width 500 at size 12 with spacing 0.2 and scale 0.5 advances (6 + 0.2) * 0.5 = 3.1.
double glyph_advance(double width, double font_size, double horizontal_scale, double char_spacing) {
    return (width / 1000.0 * font_size + char_spacing) * horizontal_scale;
}

// The bytes 01 2C give 300. Only the last four bytes can count, since earlier ones are shifted
// out, and no bytes give 0. The cast to unsigned char keeps bytes from 80 up from being
// sign-extended.
std::uint32_t big_endian_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

std::string utf8_of(char32_t character) {
    std::string out;
    detail::append_utf8(out, character);
    return out;
}

// The strings of the operation, one per TJ element (non-strings as empty ones).
std::expected<std::vector<std::string>, PdfError> operation_strings(const ContentOp& op) {
    // Gives null both for a missing operand and for one that is not a string, so the callers need
    // one check.
    const auto string_operand = [&](std::size_t index) -> const std::string* {
        return index < op.operands.size() ? op.operands[index].value.string() : nullptr;
    };
    const std::string& name = op.operator_name;
    if (name == "Tj" || name == "'") {
        const std::string* text = string_operand(0);
        if (text == nullptr) return std::unexpected(PdfError::edit_failed("Tj без строки"));
        return std::vector<std::string>{*text};
    }
    // This operator takes word spacing and character spacing first, which puts its string third.
    if (name == "\"") {
        const std::string* text = string_operand(2);
        if (text == nullptr) return std::unexpected(PdfError::edit_failed("\" без строки"));
        return std::vector<std::string>{*text};
    }
    if (name != "TJ") return std::unexpected(PdfError::edit_failed("оператор " + name));
    const PdfArray* items = op.operands.empty() ? nullptr : op.operands[0].value.array();
    if (items == nullptr) return std::unexpected(PdfError::edit_failed("TJ без массива"));
    std::vector<std::string> strings;
    strings.reserve(items->size());
    // The empty placeholders keep the positions equal to those in the array, so that a glyph's
    // tj_element can index this list directly.
    for (const PdfObject& item : *items) strings.push_back(item.string() ? *item.string() : std::string());
    return strings;
}

// The elements the operation shows: a copy of the TJ array, or the one string of the others
// (a null when it is missing).
std::expected<PdfArray, PdfError> operation_items(const ContentOp& op) {
    const std::string& name = op.operator_name;
    if (name == "Tj" || name == "'") return PdfArray{op.operands.empty() ? PdfObject() : op.operands[0].value};
    if (name == "\"") return PdfArray{op.operands.size() > 2 ? op.operands[2].value : PdfObject()};
    // Any operator not handled above is read as a TJ here; unlike operation_strings, this function
    // does not check the name.
    const PdfArray* items = op.operands.empty() ? nullptr : op.operands[0].value.array();
    if (items == nullptr) return std::unexpected(PdfError::edit_failed("TJ без массива"));
    return *items;
}

// Writes nothing for an empty array, so rewrite_word_operators can pass the parts around the word
// without testing whether they exist.
void append_tj(std::string& out, PdfArray elements) {
    if (elements.empty()) return;
    if (!out.empty()) out += ' ';
    write_object(PdfObject::make_array(std::move(elements)), out);
    out += " TJ";
}

// The scale is a percentage, as Tz expects, not the fraction that the width calculations use.
void append_tz(std::string& out, double scale) {
    if (!out.empty()) out += ' ';
    write_real(scale, out);
    out += " Tz";
}

void append_tf(std::string& out, std::string_view resource_name, double font_size) {
    if (!out.empty()) out += ' ';
    write_name(resource_name, out);
    out += ' ';
    write_real(font_size, out);
    out += " Tf";
}

// What the ' and " operators imply besides showing text, written out for a TJ.
std::string implied_line_move(const ContentOp& op) {
    // The result has to precede all the text of the rewritten operation, because T* starts a new
    // line. For 2 0.5 (ab) " it is "2 Tw 0.5 Tc T*"; a missing spacing operand is written as 0.
    std::string out;
    if (op.operator_name == "'") return "T*";
    if (op.operator_name != "\"") return out;
    const auto operand = [&](std::size_t i) {
        return i < op.operands.size() ? op.operands[i].value : PdfObject::make_integer(0);
    };
    write_object(operand(0), out);
    out += " Tw ";
    write_object(operand(1), out);
    out += " Tc T*";
    return out;
}

// The code bytes of one character and its width in thousandths of text space.
struct CodeAndWidth {
    std::string code;
    double width = 0.0;
};

// The codes of each character of the text in order, and their advance.
template <class CodeOf>
std::expected<EncodedText, PdfError> encode_characters(std::string_view text, double font_size, double horizontal_scale,
                                                       double char_spacing, CodeOf&& code_of) {
    EncodedText encoded;
    for (std::size_t pos = 0; pos < text.size();) {
        // next_code_point moves pos, which is why the loop has no step of its own. The first
        // character without a code ends the encoding with its error, so no partly encoded word is
        // returned.
        VELKORA_TRY(const CodeAndWidth code, code_of(detail::next_code_point(text, pos)));
        encoded.codes += code.code;
        encoded.width += glyph_advance(code.width, font_size, horizontal_scale, char_spacing);
    }
    return encoded;
}

}  // namespace

std::expected<EncodedText, PdfError> encode_word_in_pdf_font(const PdfFont& font, std::string_view text,
                                                             double font_size, double horizontal_scale,
                                                             double char_spacing) {
    return encode_characters(text, font_size, horizontal_scale, char_spacing,
                             [&](char32_t character) -> std::expected<CodeAndWidth, PdfError> {
                                 VELKORA_TRY(std::string code, font_code_for_char(font, character));
                                 // The width is looked up by the code just found, read as a
                                 // number. A code without a known width counts as 0 and adds only
                                 // the character spacing.
                                 const double width = font_glyph_width(font, big_endian_value(code)).value_or(0.0);
                                 return CodeAndWidth{std::move(code), width};
                             });
}

std::expected<EncodedText, PdfError> encode_word_in_face(const FontFace& face, std::string_view text, double font_size,
                                                         double horizontal_scale, double char_spacing) {
    // The face's program opened once for all the word's characters.
    const std::optional<FontProgramView> program = FontProgramView::open_sfnt(face.data);
    return encode_characters(
        text, font_size, horizontal_scale, char_spacing,
        [&](char32_t character) -> std::expected<CodeAndWidth, PdfError> {
            // When the face's program cannot be opened, the first character is reported as a
            // missing glyph.
            const std::optional<std::uint32_t> glyph = program ? program->unicode_glyph(character) : std::nullopt;
            // Glyph 0 is the font's "not defined" shape, so it counts as missing too.
            if (!glyph || *glyph == 0) return std::unexpected(PdfError::missing_glyph(face.label, utf8_of(character)));
            // The code is the glyph number itself in two bytes, high byte first: glyph 300 becomes
            // 01 2C.
            std::string code{static_cast<char>((*glyph >> 8) & 0xFF), static_cast<char>(*glyph & 0xFF)};
            // The advance is in the face's own units and is scaled by units_per_em to the
            // thousandths that glyph_advance expects.
            const double advance = program->horizontal_advance(*glyph).value_or(0);
            return CodeAndWidth{std::move(code),
                                static_cast<double>(scale_font_units(advance, face.metrics.units_per_em))};
        });
}

namespace {

// The bytes of one glyph's code in the operation's strings.
std::expected<std::string_view, PdfError> glyph_code(const std::vector<std::string>& strings,
                                                     const GlyphLocation& glyph) {
    // A glyph shown by an operator with a single string carries no element number and belongs to
    // element 0.
    const std::size_t element = glyph.tj_element.value_or(0);
    if (element >= strings.size()) return std::unexpected(PdfError::edit_failed("строка операнда не найдена"));
    const std::string& bytes = strings[element];
    // Widened to 64 bits before the addition, so that a large offset cannot wrap round and pass
    // the bounds check.
    const std::uint64_t end = std::uint64_t{glyph.byte_offset} + glyph.byte_length;
    if (end > bytes.size()) return std::unexpected(PdfError::edit_failed("байты глифа вне строки"));
    // The view points into the strings, so the caller has to keep them alive while it uses the
    // code.
    return std::string_view(bytes.data() + glyph.byte_offset, glyph.byte_length);
}

}  // namespace

// Joins the codes in the order of the glyph list, leaving out the TJ numbers between them. One
// glyph that cannot be located fails the whole call.
std::expected<std::string, PdfError> shown_codes(const ContentOp& op, const std::vector<GlyphLocation>& glyphs) {
    VELKORA_TRY(const std::vector<std::string> strings, operation_strings(op));
    std::string codes;
    for (const GlyphLocation& glyph : glyphs) {
        VELKORA_TRY(const std::string_view code, glyph_code(strings, glyph));
        codes += code;
    }
    return codes;
}

// Adds up the advances of the word's glyphs and then the TJ numbers that lie inside the word. The
// result is in text space, the same unit as EncodedText's width, so the two can be subtracted to
// find how far the word's end moves.
std::expected<double, PdfError> measure_word_width(const ContentOp& op, const PdfWord& word, const PdfFont& font) {
    VELKORA_TRY(const std::vector<std::string> strings, operation_strings(op));
    double width = 0.0;
    for (const GlyphLocation& glyph : word.glyphs) {
        VELKORA_TRY(std::string_view code, glyph_code(strings, glyph));
        if (code.size() > 4) code.remove_prefix(code.size() - 4);
        const double w = font_glyph_width(font, big_endian_value(code)).value_or(0.0);
        width += glyph_advance(w, word.font_size, word.horizontal_scale, word.char_spacing);
    }
    const PdfArray* items = op.operands.empty() ? nullptr : op.operands[0].value.array();
    // Without element numbers the operation has a single string, and so no numbers inside the
    // word.
    if (word.glyphs.empty() || items == nullptr || !word.glyphs.front().tj_element || !word.glyphs.back().tj_element)
        return width;
    const std::size_t first = *word.glyphs.front().tj_element, last = *word.glyphs.back().tj_element;
    // Only elements strictly between the word's first and last strings count; numbers before or
    // after the word belong to the rest of the line. TJ numbers move left when positive, hence the
    // minus: -50 at size 12 and scale 1 widens the word by 0.6.
    for (std::size_t i = first + 1; i < last && i < items->size(); ++i)
        if (const std::optional<double> kerning = object_as_number((*items)[i]))
            width += *kerning / -1000.0 * word.font_size * word.horizontal_scale;
    return width;
}

// Cuts the operation at the word's first and last glyph and puts the new codes between the parts
// that stay. With one-byte codes, replacing "old" by "new" in [(A ol) 20 (d B)] TJ with adjustment
// 150 gives [(A new) 150 ( B)] TJ: the 20 inside the old word goes with it. The glyphs have to be
// in the order they are shown, since only the first and the last are looked at.
std::expected<std::string, PdfError> rewrite_word_operators(const ContentOp& op,
                                                            const std::vector<GlyphLocation>& glyphs,
                                                            std::string_view new_codes, double adjustment,
                                                            const std::optional<FontSwitch>& font_switch,
                                                            const std::optional<Condensing>& condensing) {
    if (glyphs.empty()) return std::unexpected(PdfError::edit_failed("у слова нет глифов"));
    VELKORA_TRY(PdfArray items, operation_items(op));
    const std::size_t first = glyphs.front().tj_element.value_or(0);
    const std::size_t last = glyphs.back().tj_element.value_or(0);
    const std::string* first_string = first < items.size() ? items[first].string() : nullptr;
    if (first_string == nullptr) return std::unexpected(PdfError::edit_failed("первая строка слова не найдена"));
    const std::string* last_string = last < items.size() ? items[last].string() : nullptr;
    if (last_string == nullptr) return std::unexpected(PdfError::edit_failed("последняя строка слова не найдена"));

    const std::uint64_t prefix_end = std::min<std::uint64_t>(glyphs.front().byte_offset, first_string->size());
    const std::string prefix = first_string->substr(0, prefix_end);
    // The suffix starts right after the last glyph's bytes and is empty when the word ends its
    // string. It may come from a different element than the prefix.
    const std::uint64_t suffix_start = std::uint64_t{glyphs.back().byte_offset} + glyphs.back().byte_length;
    const std::string suffix = suffix_start < last_string->size() ? last_string->substr(suffix_start) : std::string();

    PdfArray before(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(first));
    PdfArray after(items.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, items.size())), items.end());
    std::optional<PdfObject> adjustment_number;
    if (std::abs(adjustment) > kNoAdjustment)
        adjustment_number = PdfObject::make_real(std::round(adjustment * 1000.0) / 1000.0);

    std::string out = implied_line_move(op);
    // With neither font nor scale changing, everything fits in one array and the operation stays a
    // single TJ.
    if (!font_switch && !condensing) {
        PdfArray elements = std::move(before);
        elements.push_back(PdfObject::make_string(prefix + std::string(new_codes)));
        // A positive number pulls the rest of the line left and a negative one pushes it right.
        // With empty codes, as for a deleted word, it alone holds open the old word's place.
        if (adjustment_number) elements.push_back(*adjustment_number);
        if (!suffix.empty()) elements.push_back(PdfObject::make_string(suffix));
        elements.insert(elements.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
        append_tj(out, std::move(elements));
        return out;
    }
    // Tf and Tz cannot stand inside an array, so the operation is split into up to three TJ: what
    // precedes the word, the word, and what follows it.
    if (!prefix.empty()) before.push_back(PdfObject::make_string(prefix));
    append_tj(out, std::move(before));
    if (font_switch) append_tf(out, font_switch->face_resource_name, font_switch->font_size);
    if (condensing) append_tz(out, condensing->scale);
    PdfArray word{PdfObject::make_string(std::string(new_codes))};
    // The number has to be shown before the scale is restored, because it is measured at the
    // word's scale: 100 at size 10 moves by 0.8 under a Tz of 80 but by 1.0 under 100.
    if (adjustment_number) word.push_back(*adjustment_number);
    append_tj(out, std::move(word));
    // The scale and the font go back before the rest is shown, and even when no rest follows,
    // because later operations in the stream inherit both.
    if (condensing) append_tz(out, condensing->restore);
    if (font_switch) append_tf(out, font_switch->word_resource_name, font_switch->font_size);
    PdfArray rest;
    if (!suffix.empty()) rest.push_back(PdfObject::make_string(suffix));
    rest.insert(rest.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    append_tj(out, std::move(rest));
    return out;
}

}  // namespace velkora::pdf
