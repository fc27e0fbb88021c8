// Loading a PdfFont from a font dictionary: the dispatch, the composite and the simple path.

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/font_tables.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {

namespace {

// Turns a font dictionary into a PdfFont with its metrics, decoded font program, Unicode map and a
// reverse map from characters to codes. load_pdf_font picks the path by /Subtype: Type0 is read
// through its first descendant, Type3 is returned at once with a refusal reason, and the rest are
// read as simple fonts. A font that loads but carries a refusal_reason is a value, not an error;
// errors are for failed lookups and composite fonts without a usable descendant. The helpers fill
// one PdfFont step by step, and later steps read fields set by earlier ones.
constexpr std::string_view kNoName = "(без имени)";

using detail::read_cid_widths;
using detail::read_simple_widths;

// A missing descriptor and one that is not a dictionary look alike to the callers: nullopt, and
// the font keeps its defaults. Only a failed lookup is an error.
std::expected<std::optional<PdfDictionary>, PdfError> read_font_descriptor(const PdfDocument& document,
                                                                           const PdfDictionary& font) {
    VELKORA_TRY(std::optional<PdfObject> value, dict_get_resolved(document, font, "FontDescriptor"));
    if (!value || value->dictionary() == nullptr) return std::nullopt;
    return std::move(*value->dictionary());
}

// /Flags as a number truncated toward zero: saturating, NaN as 0.
std::int64_t flags_from_number(double value) {
    if (std::isnan(value)) return 0;
    // The ends are clamped before the cast, because 2^63 does not fit an int64 and casting it
    // would be undefined.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Lenient by design of value_or: an entry that yields no number becomes 0 and does not fail the
// font. A caller that wants a broken reference to count has to resolve the entry itself, as
// load_composite_font does for /Flags.
void read_font_flags(const PdfDocument& document, const PdfDictionary& descriptor, PdfFont& font) {
    font.flags = flags_from_number(dict_get_number(document, descriptor, "Flags").value_or(0.0));
    font.stem_v = dict_get_number(document, descriptor, "StemV").value_or(0.0);
    font.font_weight = dict_get_number(document, descriptor, "FontWeight").value_or(0.0);
    font.italic_angle = dict_get_number(document, descriptor, "ItalicAngle").value_or(0.0);
}

// The stream under `key` with its data decoded; none when the entry is no stream. A stream the
// document holds waiting for compression (the program of a face embedded by an edit) is read as
// it is, never compressed for the question.
std::expected<std::optional<DecodedStream>, PdfError> read_stream_entry(const PdfDocument& document,
                                                                        const PdfDictionary& dict,
                                                                        std::string_view key) {
    if (const PdfObject* entry = dict.find(key); entry != nullptr && entry->reference() != nullptr) {
        VELKORA_TRY(std::optional<DecodedStream> referred, load_decoded_stream(document, *entry->reference()));
        // When the reference leads to no stream, control falls through to the general lookup,
        // which also serves direct entries and ends in nullopt for anything but a stream.
        if (referred) return referred;
    }
    VELKORA_TRY(const std::optional<PdfObject> value, dict_get_resolved(document, dict, key));
    if (!value || value->stream() == nullptr) return std::nullopt;
    const PdfStream& stream = *value->stream();
    VELKORA_TRY(DecodedBytes decoded, decode_stream(document, stream.dict, stream.data));
    return DecodedStream{stream.dict, std::move(decoded)};
}

// The first key that holds a stream wins, in the order of the list. A key whose entry is no stream
// is passed over, but a stream that fails to decode ends the search with an error, even if a later
// key could have been read.
std::expected<std::optional<FontProgram>, PdfError> read_font_program(const PdfDocument& document,
                                                                      const PdfDictionary& descriptor) {
    for (const std::string_view key : {"FontFile2", "FontFile3", "FontFile"}) {
        VELKORA_TRY(std::optional<DecodedStream> read, read_stream_entry(document, descriptor, key));
        if (!read) continue;
        const DecodedStream& stream = *read;
        DecodedBytes& decoded = read->content;
        FontProgram program;
        if (key == "FontFile2") {
            program.format = FontProgramFormat::Sfnt;
        } else if (key == "FontFile") {
            program.format = FontProgramFormat::Type1;
        } else {
            // /FontFile3 may hold bare CFF or a whole OpenType file. Data beginning with "OTTO",
            // the tag of an OpenType file with CFF outlines, counts as Sfnt too, so a missing or
            // different /Subtype does not get a wrapped face treated as bare CFF.
            const bool open_type = stream.dict.find("Subtype") != nullptr &&
                                   stream.dict.find("Subtype")->is_name("OpenType");
            program.format = open_type || decoded.data.starts_with("OTTO") ? FontProgramFormat::Sfnt
                                                                           : FontProgramFormat::Cff;
        }
        // This moves the data out of `read`, so the test for "OTTO" above has to come first.
        program.bytes = FontBytes::hold(std::move(decoded.data));
        return program;
    }
    return std::nullopt;
}

std::expected<std::optional<ParsedCMap>, PdfError> read_to_unicode(const PdfDocument& document,
                                                                   const PdfDictionary& font) {
    VELKORA_TRY(const std::optional<DecodedStream> read, read_stream_entry(document, font, "ToUnicode"));
    if (!read) return std::nullopt;
    return parse_cmap(read->content.data);
}

// /Ascent and /Descent of a descriptor: a number other than 0 replaces the default; the descent
// is always made negative.
std::expected<void, PdfError> read_ascent_descent(const PdfDocument& document, const PdfDictionary& descriptor,
                                                  PdfFont& font) {
    VELKORA_TRY(const std::optional<PdfObject> ascent, dict_get_resolved(document, descriptor, "Ascent"));
    if (ascent)
        if (auto value = object_as_number(*ascent); value && *value != 0.0) font.ascent = *value;
    // Both 212 and -212 give -212, so a descent written without its sign still lies below the
    // baseline.
    VELKORA_TRY(const std::optional<PdfObject> descent, dict_get_resolved(document, descriptor, "Descent"));
    if (descent)
        if (auto value = object_as_number(*descent); value && *value != 0.0) font.descent = -std::abs(*value);
    return {};
}

// The texts of the ToUnicode map in ascending code order: each one-character text maps its
// character to the lowest code that has it.
void fill_char_to_code_from_cmap(PdfFont& font) {
    // try_emplace keeps the first entry, so the walking order decides: if codes 3 and 40 both
    // stand for "A", "A" maps to 3. Going the other way would pick 40.
    if (!font.to_unicode) return;
    for (std::size_t i = 0; i < font.to_unicode->size(); ++i)
        if (auto c = detail::single_character(font.to_unicode->text_at(i)))
            font.char_to_code.try_emplace(*c, font.to_unicode->code_at(i));
}

// Returns a font that carries its reason, so the caller still gets the name and the Unicode map.
// The descriptor, widths and char_to_code are not filled. The kind is fixed at CidType2 because
// the descendant, which would tell it, has not been read at this point.
std::expected<PdfFont, PdfError> refused_composite(const PdfDocument& document, const PdfDictionary& dict,
                                                   std::string name, std::string reason) {
    PdfFont font = new_pdf_font(std::move(name), FontKind::CidType2);
    font.refusal_reason = std::move(reason);
    VELKORA_TRY(font.to_unicode, read_to_unicode(document, dict));
    return font;
}

// The stream is a row of big-endian pairs indexed by CID: the bytes 00 05 01 2C give glyph 5 for
// CID 0 and glyph 300 for CID 1. A missing entry, or a name such as /Identity, is no stream and
// gives nullopt.
std::expected<std::optional<std::vector<std::uint16_t>>, PdfError> read_cid_to_gid(const PdfDocument& document,
                                                                                   const PdfDictionary& cid_font) {
    VELKORA_TRY(const std::optional<PdfObject> value, dict_get_resolved(document, cid_font, "CIDToGIDMap"));
    if (!value || value->stream() == nullptr) return std::nullopt;
    const PdfStream& stream = *value->stream();
    VELKORA_TRY(const DecodedBytes decoded, decode_stream(document, stream.dict, stream.data));
    const std::string_view bytes = decoded.data;
    // Codes are two bytes: entries past the 65,536th can never be looked up.
    const std::size_t count = std::min((bytes.size() + 1) / 2, kMaxCidToGidEntries);
    std::vector<std::uint16_t> map(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned high = static_cast<unsigned char>(bytes[2 * i]);
        // With 5 bytes the third entry has its high byte at index 4 and nothing at index 5. The
        // low byte is then 0; without the test the read would run past the data.
        const unsigned low = 2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * i + 1]) : 0;
        map[i] = static_cast<std::uint16_t>((high << 8) | low);
    }
    return map;
}

// The encoding is judged before the descendant is looked at, so a font with an unsupported
// /Encoding comes back as a refused font even when it has no /DescendantFonts. With Identity-H the
// same lack is an error.
std::expected<PdfFont, PdfError> load_composite_font(const PdfDocument& document, const PdfDictionary& dict,
                                                     std::string name) {
    VELKORA_TRY(const std::optional<PdfObject> encoding, dict_get_resolved(document, dict, "Encoding"));
    // A missing /Encoding gets the same reason as an embedded CMap stream, since neither is a
    // name.
    if (!encoding || encoding->name() == nullptr)
        return refused_composite(document, dict, std::move(name), std::string(kRefusalEmbeddedCMap));
    // Under Identity-H each two-byte code is the CID itself, so no CMap is needed to split or map
    // codes. Any other name is refused with that name in the reason, Identity-V included.
    if (*encoding->name() != "Identity-H")
        return refused_composite(document, dict, std::move(name),
                                 fmt::format(fmt::runtime(kRefusalPredefinedCMap), to_utf8_lossy(*encoding->name())));

    VELKORA_TRY(const std::optional<PdfObject> descendants, dict_get_resolved(document, dict, "DescendantFonts"));
    if (!descendants || descendants->array() == nullptr)
        return std::unexpected(PdfError::unsupported_font(fmt::format("{}: нет DescendantFonts", to_utf8_lossy(name))));
    std::optional<PdfDictionary> cid_font;
    // front() on an empty array is undefined, hence the check. Only the first element is used, and
    // one that fails to resolve counts as no CIDFont instead of passing on its own error.
    if (!descendants->array()->empty())
        if (auto first = resolve_object(document, descendants->array()->front());
            first && first->dictionary() != nullptr)
            cid_font = std::move(*first->dictionary());
    if (!cid_font)
        return std::unexpected(PdfError::unsupported_font(fmt::format("{}: нет CIDFont", to_utf8_lossy(name))));

    const std::string* subtype = dict_get_name(*cid_font, "Subtype");
    // A missing or unknown /Subtype of the descendant falls to CidType2.
    const FontKind kind = subtype != nullptr && *subtype == "CIDFontType0" ? FontKind::CidType0 : FontKind::CidType2;
    PdfFont font = new_pdf_font(std::move(name), kind);

    VELKORA_TRY(const std::optional<PdfDictionary> descriptor, read_font_descriptor(document, *cid_font));
    if (descriptor) {
        read_font_flags(document, *descriptor, font);
        VELKORA_TRY(font.program, read_font_program(document, *descriptor));
        VELKORA_TRY_VOID(read_ascent_descent(document, *descriptor, font));
        // /Flags was read leniently above; a reference that cannot be followed still fails.
        VELKORA_TRY_VOID(dict_get_resolved(document, *descriptor, "Flags"));
    }
    VELKORA_TRY(font.to_unicode, read_to_unicode(document, dict));
    // In PDF, /DW is the width of the CIDs that /W does not list. When it is absent or not a
    // number, the font keeps the default it was created with.
    VELKORA_TRY(const std::optional<PdfObject> dw, dict_get_resolved(document, *cid_font, "DW"));
    if (dw)
        if (auto value = object_as_number(*dw)) font.default_width = *value;
    VELKORA_TRY(const std::optional<PdfObject> w, dict_get_resolved(document, *cid_font, "W"));
    if (w && w->array() != nullptr) font.cid_widths = read_cid_widths(document, *w->array());
    VELKORA_TRY(font.cid_to_gid, read_cid_to_gid(document, *cid_font));
    // Has to follow read_to_unicode, as the map is its only source. Without one char_to_code gains
    // no entries, and the font is marked refused below but still returned with its program and
    // widths.
    fill_char_to_code_from_cmap(font);
    if (!font.to_unicode) font.refusal_reason = std::string(kRefusalNoToUnicode);
    return font;
}

// /Flags of a simple font's descriptor for the symbolic test: a failure to resolve counts as no
// value, and only whole numbers count.
std::int64_t symbolic_test_flags(const PdfDocument& document, const PdfDictionary& descriptor) {
    auto value = dict_get_resolved(document, descriptor, "Flags");
    // Two layers are tested: the outer one is a failed lookup, the inner one a missing entry.
    if (!value || !*value) return 0;
    return object_as_integer(**value).value_or(0);
}

// Chooses the encoding used when the font's own /Encoding settles nothing. A symbolic font with an
// embedded program gets none, so no character names are assumed for its codes; without a program
// it gets the Symbol table. It reads font.symbolic and font.program, so both must be set before
// the call.
std::optional<SimpleEncoding> default_simple_encoding(const PdfFont& font) {
    if (font.symbolic) {
        if (font.program) return std::nullopt;
        return encoding_from_table(symbol_encoding_table());
    }
    return encoding_from_table(standard_encoding_table());
}

std::expected<void, PdfError> read_widths(const PdfDocument& document, const PdfDictionary& dict, PdfFont& font) {
    VELKORA_TRY(const std::optional<PdfObject> widths, dict_get_resolved(document, dict, "Widths"));
    if (!widths || widths->array() == nullptr) return {};
    // Set as soon as /Widths is an array, even an empty one: has_widths tells that the entry is
    // present, not that it covers any code.
    font.has_widths = true;
    VELKORA_TRY(const std::optional<PdfObject> first_char, dict_get_resolved(document, dict, "FirstChar"));
    // Zero, negative and non-integer values leave first_char as it was. Large ones are capped
    // before narrowing, since 4294967297 would otherwise wrap to 1. This comes before
    // read_simple_widths, which takes first_char as an argument.
    if (first_char)
        if (auto value = object_as_integer(*first_char); value && *value > 0)
            font.first_char = static_cast<std::uint32_t>(std::min<std::int64_t>(*value, 0xFFFFFFFF));
    font.widths = read_simple_widths(document, *widths->array(), font.first_char);
    return {};
}

// The order of steps matters. The descriptor supplies `symbolic` and `program`, which choose the
// default encoding; the refusal test needs the program and the result of read_widths; and the last
// loop asks font_text_for_code about the font only once its encoding and Unicode map are in place.
std::expected<PdfFont, PdfError> load_simple_font(const PdfDocument& document, const PdfDictionary& dict,
                                                  std::string name, FontKind kind) {
    PdfFont font = new_pdf_font(std::move(name), kind);
    VELKORA_TRY(const std::optional<PdfDictionary> descriptor, read_font_descriptor(document, dict));
    if (descriptor) {
        // 36 is 4 + 32, the Symbolic and Nonsymbolic bits of /Flags. The font counts as symbolic
        // only when the first is set and the second clear: 4 passes, while 32 and 36 do not.
        font.symbolic = (symbolic_test_flags(document, *descriptor) & 36) == 4;
        read_font_flags(document, *descriptor, font);
        VELKORA_TRY(font.program, read_font_program(document, *descriptor));
        VELKORA_TRY_VOID(read_ascent_descent(document, *descriptor, font));
        VELKORA_TRY(const std::optional<PdfObject> missing, dict_get_resolved(document, *descriptor, "MissingWidth"));
        if (missing)
            if (auto value = object_as_number(*missing)) font.missing_width = *value;
    }
    VELKORA_TRY(font.encoding, read_simple_font_encoding(document, dict, default_simple_encoding(font)));
    VELKORA_TRY(font.to_unicode, read_to_unicode(document, dict));
    VELKORA_TRY_VOID(read_widths(document, dict, font));

    // The reason is set whether or not a standard font is found under this name; standard_widths
    // only adds metrics to a font that stays refused. The second branch refuses a Type1 program
    // even when /Widths is present.
    if (!font.has_widths && !font.program) {
        font.refusal_reason = std::string(kRefusalNoWidths);
        font.standard_widths = detail::find_standard_font(font.name);
    } else if (font.program && font.program->format == FontProgramFormat::Type1) {
        font.refusal_reason = std::string(kRefusalType1Program);
    }
    // Builds the reverse map over all one-byte codes, for refused fonts too. Going upward,
    // try_emplace keeps the lowest code: if 32 and 160 both give a space, the space maps to 32. A
    // code whose text is longer, such as "fi", gets no entry.
    for (std::uint32_t code = 0; code < 256; ++code)
        if (auto text = font_text_for_code(font, code))
            if (auto c = detail::single_character(*text)) font.char_to_code.try_emplace(*c, code);
    return font;
}

}  // namespace

// A missing /Subtype leaves `kind` empty and takes the simple path as Type1, as does any name not
// tested here, such as MMType1.
std::expected<PdfFont, PdfError> load_pdf_font(const PdfDocument& document, const PdfDictionary& font) {
    const std::string* subtype = dict_get_name(font, "Subtype");
    const std::string* base_font = dict_get_name(font, "BaseFont");
    std::string name = base_font != nullptr ? *base_font : std::string(kNoName);
    const std::string_view kind = subtype != nullptr ? std::string_view(*subtype) : std::string_view();
    if (kind == "Type0") return load_composite_font(document, font, std::move(name));
    // Type3 glyphs are drawn by content streams and have no font program, so the font is returned
    // with only its name, kind and reason; its widths, encoding and /ToUnicode are not read.
    if (kind == "Type3") {
        PdfFont type3 = new_pdf_font(std::move(name), FontKind::Type3);
        type3.refusal_reason = std::string(kRefusalType3);
        return type3;
    }
    return load_simple_font(document, font, std::move(name), kind == "TrueType" ? FontKind::TrueType : FontKind::Type1);
}

}  // namespace velkora::pdf
