// Showing strings: fonts from the page's resources and one PositionedGlyph per code.

#include <cmath>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/box_math.hpp"
#include "text/text_errors.hpp"
#include "text/unicode.hpp"
#include "text/word_spaces.hpp"

namespace velkora::pdf {

namespace {

// The bounds of the glyph cell (0, descent)-(width, ascent) mapped by the rendering matrix; a NaN
// coordinate is passed over while the other one is a number.
Box glyph_box(const Matrix& trm, double width, double ascent, double descent) {
    // All four corners are needed: under a rotation or a mirrored matrix any of them can be the
    // outermost.
    const Point corners[] = {{0.0, descent}, {width, descent}, {0.0, ascent}, {width, ascent}};
    Box box{NAN, NAN, NAN, NAN};
    for (const Point& p : corners) {
        const double x = trm.a * p.x + trm.c * p.y + trm.e;
        const double y = trm.b * p.x + trm.d * p.y + trm.f;
        detail::include_point(box, x, y);
    }
    return box;
}

// The font of one /Font resource entry (absent when `entry` is null).
std::expected<PdfFont, PdfError> load_font_resource(const PdfDocument& document, const PdfObject* entry,
                                                    const std::string& resource_name) {
    std::optional<PdfObject> resolved;
    if (entry != nullptr) {
        VELKORA_TRY(PdfObject value, resolve_object(document, *entry));
        resolved = std::move(value);
    }
    // An entry that is absent or not a dictionary is not an error: a font is loaded from an empty
    // dictionary and marked with a refusal reason, so its text still gets glyphs and positions.
    if (resolved && resolved->dictionary() != nullptr) return load_pdf_font(document, *resolved->dictionary());
    VELKORA_TRY(PdfFont font, load_pdf_font(document, PdfDictionary{}));
    font.name = fmt::format("{} (нет в ресурсах)", to_utf8_lossy(resource_name));
    font.refusal_reason = std::string(kRefusalMissingResource);
    return font;
}

}  // namespace

std::expected<ResourceDictionaries, PdfError> resource_fonts_and_xobjects(const PdfDocument& document,
                                                                          const PdfDictionary& resources) {
    ResourceDictionaries result;
    for (auto [key, target] : {std::pair{"Font", &result.fonts}, std::pair{"XObject", &result.xobjects}}) {
        const PdfObject* entry = resources.find(key);
        if (entry == nullptr) continue;
        VELKORA_TRY(PdfObject value, resolve_object(document, *entry));
        // An absent entry, or one of another type, leaves its dictionary empty; only a failed
        // resolve is an error.
        if (auto* dict = value.dictionary()) *target = std::move(*dict);
    }
    return result;
}

// Looks in the page's cache, then among the document's shared fonts, and loads only when both
// miss. The key names the font in the cache, while resource_name finds it in `fonts`.
std::expected<const PdfFont*, PdfError> cached_font(const PdfDocument& document, const PdfDictionary& fonts,
                                                    FontCache& cache, const std::string& key,
                                                    const std::string& resource_name) {
    if (const PdfFont* font = cache.find(key)) return font;
    const PdfObject* entry = fonts.find(resource_name);
    // Only a font given by reference has an id to be shared under; one written directly into the
    // resources stays in this cache.
    const ObjectId* indirect = entry != nullptr ? entry->reference() : nullptr;
    std::shared_ptr<const PdfFont> font = indirect != nullptr ? find_shared_font(document, *indirect) : nullptr;
    if (!font) {
        // Created ahead of the load, so that it exists while the font's objects are being read;
        // its numbers are then kept with the shared font.
        ObjectReads reads(document);
        VELKORA_TRY(PdfFont loaded, load_font_resource(document, entry, resource_name));
        font = std::make_shared<const PdfFont>(std::move(loaded));
        if (indirect != nullptr && font->refusal_reason != kRefusalMissingResource)
            keep_shared_font(document, *indirect, font, reads.numbers());
    }
    // Shared fonts count towards the limit as well, once for each time they enter this cache. Past
    // the limit the font is not stored.
    cache.table_entries += font->table_entries();
    if (cache.table_entries > kMaxPageFontTableEntries)
        return std::unexpected(PdfError::too_complex(std::string(detail::kFontTablesTooLarge)));
    // Taken before the move empties `font`. The object itself does not move, so the pointer holds
    // for as long as the cache keeps its share.
    const PdfFont* stored = font.get();
    cache.fonts.insert_or_assign(key, std::move(font));
    cache.load_order.push_back(key);
    return stored;
}

// Records one glyph for each code and moves `tm` on, so the next string starts where this one
// ends. Until a font has been selected nothing is recorded and `tm` stays put.
std::expected<void, PdfError> show_text_string(InterpretContext& context, const PdfDictionary& fonts,
                                               const TextState& state, const Matrix& ctm, Matrix& tm,
                                               std::string_view bytes, const StringLocation& location) {
    if (!state.font_key || !state.font_resource_name) return {};
    VELKORA_TRY(const PdfFont* font,
                cached_font(*context.document, fonts, context.fonts, *state.font_key, *state.font_resource_name));
    // These two modes neither fill nor stroke. The glyphs are recorded all the same, with the flag
    // set, so later steps can tell hidden text from visible.
    const bool invisible = state.render_mode == 3 || state.render_mode == 7;
    const double tfs = state.font_size, th = state.horizontal_scale;
    const double ascent = font->ascent / 1000.0, descent = font->descent / 1000.0;
    const Matrix font_matrix{tfs * th, 0.0, 0.0, tfs, 0.0, state.rise};
    const bool no_scale = std::abs(tfs * th) < 1e-9;

    // The callback cannot return an error, so the first one is kept here and the remaining codes
    // are passed over.
    std::optional<PdfError> failure;
    std::uint32_t byte_offset = 0;
    for_each_shown_code(*font, bytes, [&](const ShownCode& code) {
        if (failure) return;
        if (context.glyphs.size() >= kMaxPageGlyphs) {
            failure = PdfError::too_complex(std::string(detail::kTooManyGlyphs));
            return;
        }
        const double w0 = font_glyph_width(*font, code.code).value_or(500.0) / 1000.0;
        // Worked out anew for each code, because `tm` has moved since the one before.
        const Matrix trm = concat_matrix(concat_matrix(font_matrix, tm), ctm);
        PositionedGlyph& glyph = context.glyphs.emplace_back();
        glyph.tj_element = location.tj_element;
        glyph.op_index = location.op_index;
        glyph.byte_offset = byte_offset;
        glyph.byte_length = code.byte_length;
        glyph.owner = location.owner;
        glyph.font_key = *state.font_key;
        glyph.text = font_text_for_code(*font, code.code);
        glyph.box = glyph_box(trm, w0, ascent, descent);
        glyph.start = Point{trm.e, trm.f};
        // The end lies one glyph width along the baseline and leaves out character and word
        // spacing.
        glyph.end = Point{w0 * trm.a + trm.e, w0 * trm.b + trm.f};
        // The height of one em on the page, unlike font_size, which is the bare operand: size 1
        // under a text matrix that scales by 12 gives 12 here and 1 there.
        glyph.size = std::sqrt(trm.c * trm.c + trm.d * trm.d);
        glyph.font_size = tfs;
        glyph.horizontal_scale = th;
        glyph.char_spacing = state.char_spacing;
        glyph.invisible = invisible;
        glyph.is_space = detail::code_is_space(glyph.text, code);

        double advance = (w0 * tfs + state.char_spacing) * th;
        // Word spacing follows the code's own flag, not glyph.is_space, which also takes the
        // decoded text into account.
        if (code.is_space) advance += state.word_spacing * th;
        // The TJ number that moves as far as this glyph does. Width 0.5, size 10, character
        // spacing 1 and scale 1 advance by 6 and give -600; the sign is negative because TJ
        // subtracts its numbers. With a scale near zero the division is skipped.
        glyph.tj_adjustment = no_scale ? 0.0 : -advance * 1000.0 / (tfs * th);
        // Moves along the direction of the text matrix. This has to come after the glyph is
        // recorded, or each glyph would be placed one advance too far.
        tm.e += advance * tm.a;
        tm.f += advance * tm.b;
        byte_offset += code.byte_length;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

}  // namespace velkora::pdf
