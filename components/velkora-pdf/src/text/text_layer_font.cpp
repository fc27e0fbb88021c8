/*
 * Supplies the invisible text layer with its font and tells whether a page already lists that
 * font. The first call of text_layer_font on a document builds a chain of objects that refer to
 * each other by number, so each is stored before the one that points to it; the last id is then
 * kept in the document's slot for later calls. The font draws nothing: codes serve as CIDs, CIDs
 * lead to an empty glyph, and the ToUnicode map turns the codes back into text. Recognition rests
 * on the BaseFont name alone, which ties the writing half to the checking half.
 */
#include "text_layer_font.hpp"

#include <string>
#include <string_view>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/generated/glyphless_font_data.hpp"

namespace velkora::pdf::detail {
namespace {

// Written as FontName and as both BaseFont entries, and compared by page_has_own_text_layer. Under
// another name, layers already present in documents would no longer be recognised.
constexpr std::string_view kFontName = kTextLayerFontName;

// Every two-byte code to the UTF-16 unit of the same value.
constexpr std::string_view kIdentityToUnicode =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry "
    "(Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
    "def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0000> <FFFF> "
    "<0000>\nendbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
// Stops the build when the map's text changes length, so an edit to the literal has to be matched
// by a new count here.
static_assert(kIdentityToUnicode.size() == 347);

// Every one of the 65,536 CIDs to glyph 0, which has no outline.
constexpr std::size_t kCidToGlyphMapBytes = 65536 * 2;

PdfObject name(std::string_view bytes) { return PdfObject::make_name(std::string(bytes)); }
PdfObject integer(std::int64_t value) { return PdfObject::make_integer(value); }
// Generation 0 matches the generation that store and store_compressed pass to set_object; the two
// must agree or the reference would lead nowhere.
PdfObject reference(std::uint32_t number) { return PdfObject::make_reference(ObjectId{number, 0}); }

PdfObject integers(std::initializer_list<std::int64_t> values) {
    PdfArray items;
    for (const std::int64_t value : values) items.push_back(integer(value));
    return PdfObject::make_array(std::move(items));
}

// Stores `object` under a fresh number and answers the number.
std::expected<std::uint32_t, PdfError> store(PdfDocument& doc, PdfObject object) {
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, std::move(object));
    return number;
}

// Like store, but for stream data, which is compressed first. If compression fails, the error
// returns before set_object, so nothing is stored under the number taken.
std::expected<std::uint32_t, PdfError> store_compressed(PdfDocument& doc, PdfDictionary dict, std::string_view data) {
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    VELKORA_TRY(PdfStream stream, flate_stream(std::move(dict), data));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    return number;
}

PdfDictionary font_descriptor(std::uint32_t program) {
    PdfDictionary dict;
    dict.insert("Type", name("FontDescriptor"));
    dict.insert("FontName", name(kFontName));
    dict.insert("Flags", integer(4));
    // The box agrees with the other metrics: its bottom and top are the Descent and Ascent below,
    // and its width is the DW of the descendant font. Change them together.
    dict.insert("FontBBox", integers({0, -200, 500, 800}));
    dict.insert("ItalicAngle", integer(0));
    dict.insert("Ascent", integer(800));
    dict.insert("Descent", integer(-200));
    dict.insert("CapHeight", integer(700));
    dict.insert("StemV", integer(80));
    dict.insert("FontFile2", reference(program));
    return dict;
}

PdfDictionary descendant_font(std::uint32_t descriptor, std::uint32_t cid_to_glyph) {
    PdfDictionary system;
    system.insert("Registry", PdfObject::make_string("Adobe"));
    system.insert("Ordering", PdfObject::make_string("Identity"));
    system.insert("Supplement", integer(0));
    PdfDictionary dict;
    dict.insert("Type", name("Font"));
    dict.insert("Subtype", name("CIDFontType2"));
    dict.insert("BaseFont", name(kFontName));
    dict.insert("CIDSystemInfo", PdfObject::make_dictionary(std::move(system)));
    dict.insert("FontDescriptor", reference(descriptor));
    // There is no W array, so this width holds for every CID: at size 10 each code advances 500 /
    // 1000 * 10 = 5 units before any horizontal scaling.
    dict.insert("DW", integer(500));
    dict.insert("CIDToGIDMap", reference(cid_to_glyph));
    return dict;
}

PdfDictionary type0_font(std::uint32_t descendant, std::uint32_t to_unicode) {
    PdfDictionary dict;
    dict.insert("Type", name("Font"));
    dict.insert("Subtype", name("Type0"));
    dict.insert("BaseFont", name(kFontName));
    // Identity-H reads two bytes per code and takes the value as the CID. A code <0416> is CID
    // 0x0416, is drawn as glyph 0, and ToUnicode gives back U+0416.
    dict.insert("Encoding", name("Identity-H"));
    dict.insert("DescendantFonts", PdfObject::make_array({reference(descendant)}));
    dict.insert("ToUnicode", reference(to_unicode));
    return dict;
}

// Runs from the leaves up to the Type0 font, because each dictionary needs the numbers of the
// objects it names. The first failing step ends the chain with its error.
std::expected<ObjectId, PdfError> make_font(PdfDocument& doc) {
    const std::string_view program(reinterpret_cast<const char*>(kGlyphlessFontProgram.data()),
                                   kGlyphlessFontProgram.size());
    PdfDictionary program_dict;
    // Length1 is the size of the font program before compression, so it comes from the raw data
    // and not from the stream that store_compressed makes.
    program_dict.insert("Length1", integer(static_cast<std::int64_t>(program.size())));
    VELKORA_TRY(const std::uint32_t program_number, store_compressed(doc, std::move(program_dict), program));
    VELKORA_TRY(const std::uint32_t descriptor,
                store(doc, PdfObject::make_dictionary(font_descriptor(program_number))));
    VELKORA_TRY(const std::uint32_t cid_to_glyph,
                store_compressed(doc, PdfDictionary{}, std::string(kCidToGlyphMapBytes, '\0')));
    VELKORA_TRY(const std::uint32_t descendant,
                store(doc, PdfObject::make_dictionary(descendant_font(descriptor, cid_to_glyph))));
    VELKORA_TRY(const std::uint32_t to_unicode, store_compressed(doc, PdfDictionary{}, kIdentityToUnicode));
    VELKORA_TRY(const std::uint32_t font, store(doc, PdfObject::make_dictionary(type0_font(descendant, to_unicode))));
    return ObjectId{font, 0};
}

}  // namespace

std::expected<ObjectId, PdfError> text_layer_font(PdfDocument& doc) {
    if (const std::optional<ObjectId> made = doc.text_layer_font.get()) return *made;
    VELKORA_TRY(const ObjectId font, make_font(doc));
    // Filled only once the whole chain exists, so after a failure the next call builds again and
    // never hands out the id of a half-made font.
    doc.text_layer_font.set(font);
    return font;
}

}  // namespace velkora::pdf::detail

namespace velkora::pdf {

// Judges by the page's font resources, not by its content: a page that lists the font without
// showing text in it also answers true. Fonts listed only in a form's own resources are not looked
// at.
std::expected<bool, PdfError> page_has_own_text_layer(const PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const PdfDictionary resources, page_resources(doc, page_index));
    VELKORA_TRY(const std::optional<PdfObject> fonts, dict_get_resolved(doc, resources, "Font"));
    // No Font entry, or one that is not a dictionary, means no layer and is not an error.
    if (!fonts || fonts->dictionary() == nullptr) return false;
    for (const auto& entry : *fonts->dictionary()) {
        // A font entry that cannot be resolved ends the search with the error, even if a later
        // entry would have matched.
        VELKORA_TRY(const PdfObject font, resolve_object(doc, entry.value));
        if (font.dictionary() == nullptr) continue;
        const std::string* base = dict_get_name(*font.dictionary(), "BaseFont");
        if (base != nullptr && *base == detail::kTextLayerFontName) return true;
    }
    return false;
}

}  // namespace velkora::pdf
