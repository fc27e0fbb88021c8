#include "velkora-pdf/font_embedding.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {
namespace {

constexpr std::int64_t kDefaultWidth = 1000;
constexpr std::size_t kMaxWidthRun = 200;
constexpr std::size_t kMaxBfcharBlock = 100;

constexpr std::int64_t kFlagFixedPitch = 1, kFlagSerif = 2, kFlagNonsymbolic = 32, kFlagItalic = 64,
                       kFlagForceBold = 262144;

constexpr std::string_view kCMapHeader =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";
constexpr std::string_view kCMapTail =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

PdfObject name(std::string bytes) { return PdfObject::make_name(std::move(bytes)); }
PdfObject integer(std::int64_t value) { return PdfObject::make_integer(value); }
PdfObject reference(std::uint32_t number) { return PdfObject::make_reference(ObjectId{number, 0}); }

std::int64_t descriptor_flags(const FontFace& face) {
    std::int64_t flags = kFlagNonsymbolic;
    if (face.metrics.monospaced) flags += kFlagFixedPitch;
    if (face.font_class == FontClass::Serif) flags += kFlagSerif;
    if (face.metrics.italic) flags += kFlagItalic;
    if (face.metrics.bold) flags += kFlagForceBold;
    return flags;
}

PdfDictionary font_descriptor(const FontFace& face, std::uint32_t program) {
    const FaceMetrics& m = face.metrics;
    const auto scaled = [&](double value) { return integer(scale_font_units(value, m.units_per_em)); };
    PdfArray bbox;
    for (const std::int16_t value : m.bbox) bbox.push_back(scaled(value));
    PdfDictionary dict;
    dict.insert("Type", name("FontDescriptor"));
    dict.insert("FontName", name(face.postscript_name));
    dict.insert("Flags", integer(descriptor_flags(face)));
    dict.insert("FontBBox", PdfObject::make_array(std::move(bbox)));
    dict.insert("ItalicAngle", PdfObject::make_real(m.italic_angle));
    dict.insert("Ascent", scaled(m.ascender));
    dict.insert("Descent", scaled(m.descender));
    dict.insert("CapHeight", scaled(m.cap_height.value_or(m.ascender)));
    dict.insert("StemV", integer(m.bold ? 120 : 80));
    dict.insert("FontFile2", reference(program));
    return dict;
}

std::vector<std::optional<std::int32_t>> glyph_advances(const FontFace& face) {
    std::vector<std::optional<std::int32_t>> advances;
    const auto view = FontProgramView::open_sfnt(face.data);
    if (!view) return advances;
    advances.reserve(view->glyph_count());
    for (std::uint32_t glyph = 0; glyph < view->glyph_count(); ++glyph)
        advances.push_back(view->horizontal_advance(glyph));
    return advances;
}

PdfDictionary descendant_font(const FontFace& face, std::uint32_t descriptor, PdfArray widths) {
    PdfDictionary system_info;
    system_info.insert("Registry", PdfObject::make_string("Adobe"));
    system_info.insert("Ordering", PdfObject::make_string("Identity"));
    system_info.insert("Supplement", integer(0));
    PdfDictionary dict;
    dict.insert("Type", name("Font"));
    dict.insert("Subtype", name("CIDFontType2"));
    dict.insert("BaseFont", name(face.postscript_name));
    dict.insert("CIDSystemInfo", PdfObject::make_dictionary(std::move(system_info)));
    dict.insert("FontDescriptor", reference(descriptor));
    dict.insert("DW", integer(kDefaultWidth));
    dict.insert("W", PdfObject::make_array(std::move(widths)));
    dict.insert("CIDToGIDMap", name("Identity"));
    return dict;
}

PdfDictionary type0_font(const FontFace& face, std::uint32_t descendant, std::uint32_t to_unicode) {
    PdfDictionary dict;
    dict.insert("Type", name("Font"));
    dict.insert("Subtype", name("Type0"));
    dict.insert("BaseFont", name(face.postscript_name));
    dict.insert("Encoding", name("Identity-H"));
    dict.insert("DescendantFonts", PdfObject::make_array(PdfArray{reference(descendant)}));
    dict.insert("ToUnicode", reference(to_unicode));
    return dict;
}

// The face as a reader of a document loads it from the objects below, the same for every
// document too: loaded once, from the first document that embeds the face.
struct LoadedFaceFont {
    std::once_flag once;
    std::shared_ptr<const PdfFont> font;  // none when loading failed
};

// What embedding a face makes from its file alone, the same for every document: the program,
// the width array and the ToUnicode map. The two streams are compressed once, when bytes of a
// document holding them are first written (reading the document's words reads them plain), and
// every document embedding the face shares that compression.
struct FaceObjects {
    std::shared_ptr<StreamToCompress> program;
    PdfArray widths;
    std::shared_ptr<StreamToCompress> to_unicode;
    std::shared_ptr<LoadedFaceFont> loaded = std::make_shared<LoadedFaceFont>();
};

std::expected<FaceObjects, PdfError> make_face_objects(const FontFace& face) {
    // Copied whole, which reads every page of a mapped file, so that a cut is seen below.
    std::string bytes(face.data ? face.data->view() : std::string_view());
    PdfDictionary program_dict;
    program_dict.insert("Length1", integer(static_cast<std::int64_t>(bytes.size())));
    auto program = make_stream_to_compress(std::move(program_dict), std::move(bytes));
    auto to_unicode = make_stream_to_compress(PdfDictionary{}, to_unicode_cmap(unicode_glyph_pairs(face.data)));
    // A file cut short under its mapping reads as zeros past its new end: that is no font to write.
    if (face.data && face.data->damaged())
        return std::unexpected(
            PdfError::io(fmt::format("{}: файл укорочен после загрузки набора шрифтов", face.path.string())));
    return FaceObjects{std::move(program), cid_width_array(glyph_advances(face), face.metrics.units_per_em),
                       std::move(to_unicode)};
}

// The face objects of each font file embedded so far in this process, by the file's buffer
// (held, so that the address is never another file's), made once: every document and every
// rebuild of one embeds the same bytes. Made outside the lock; two first embeddings at once may
// both make them, and the later one is kept.
std::expected<std::shared_ptr<const FaceObjects>, PdfError> face_objects(const FontFace& face) {
    struct Made {
        SharedFontBytes data;
        std::shared_ptr<const FaceObjects> objects;
    };
    static std::mutex mutex;
    static std::vector<Made> made;
    if (face.data) {
        std::lock_guard lock(mutex);
        for (const Made& entry : made)
            if (entry.data == face.data) return entry.objects;
    }
    VELKORA_TRY(FaceObjects objects, make_face_objects(face));
    auto shared = std::make_shared<const FaceObjects>(std::move(objects));
    if (face.data) {
        std::lock_guard lock(mutex);
        made.push_back(Made{face.data, shared});
    }
    return shared;
}

// Keeps for `doc` the font its readers load from the face's objects just embedded (`objects`,
// the Type0 font `font` among them), as if one of them had loaded it: a document rebuilt again
// and again reads the face's widths and ToUnicode map once in the process, not once per rebuild.
void keep_face_font(const PdfDocument& doc, const FaceObjects& made, ObjectId font,
                    std::vector<std::uint32_t> objects) {
    LoadedFaceFont& loaded = *made.loaded;
    std::call_once(loaded.once, [&] {
        const auto object = load_object(doc, font.number, font.generation);
        const PdfDictionary* dict = object ? object->dictionary() : nullptr;
        if (dict == nullptr) return;
        if (auto read = load_pdf_font(doc, *dict)) loaded.font = std::make_shared<const PdfFont>(std::move(*read));
    });
    if (!loaded.font) return;
    std::ranges::sort(objects);
    keep_shared_font(doc, font, loaded.font, std::move(objects));
}

void store(PdfDocument& doc, std::uint32_t number, PdfObject object) { set_object(doc, number, 0, std::move(object)); }

void append_hex4(std::string& out, std::uint32_t value) { fmt::format_to(std::back_inserter(out), "{:04X}", value); }

void append_destination(std::string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        append_hex4(out, code_point);
        return;
    }
    const std::uint32_t offset = code_point - 0x10000;
    append_hex4(out, 0xD800 + (offset >> 10));
    append_hex4(out, 0xDC00 + (offset & 0x3FF));
}

}  // namespace

std::int64_t scale_font_units(double value, std::uint16_t units_per_em) {
    const double units = units_per_em == 0 ? 1.0 : static_cast<double>(units_per_em);
    return static_cast<std::int64_t>(std::round(value * 1000.0 / units));
}

PdfArray cid_width_array(const std::vector<std::optional<std::int32_t>>& advances, std::uint16_t units_per_em) {
    const auto width = [&](std::size_t glyph) { return scale_font_units(advances[glyph].value_or(0), units_per_em); };
    PdfArray out;
    std::size_t glyph = 0;
    while (glyph < advances.size()) {
        if (width(glyph) == kDefaultWidth) {
            ++glyph;
            continue;
        }
        const std::size_t first = glyph;
        PdfArray run;
        while (glyph < advances.size() && run.size() < kMaxWidthRun && width(glyph) != kDefaultWidth)
            run.push_back(PdfObject::make_integer(width(glyph++)));
        out.push_back(PdfObject::make_integer(static_cast<std::int64_t>(first)));
        out.push_back(PdfObject::make_array(std::move(run)));
    }
    return out;
}

std::vector<std::pair<char32_t, std::uint32_t>> unicode_glyph_pairs(const SharedFontBytes& data) {
    std::vector<std::pair<char32_t, std::uint32_t>> pairs;
    const auto view = FontProgramView::open_sfnt(data);
    if (!view) return pairs;
    const std::vector<CmapSubtable>& subtables = view->cmap_subtables();
    for (std::size_t i = 0; i < subtables.size(); ++i) {
        if (!is_unicode_subtable(subtables[i])) continue;
        for (const auto& pair : view->subtable_code_points(i))
            if (pair.second != 0) pairs.push_back(pair);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(
        std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        pairs.end());
    return pairs;
}

std::string to_unicode_cmap(const std::vector<std::pair<char32_t, std::uint32_t>>& pairs) {
    std::vector<std::pair<std::uint32_t, char32_t>> records;
    std::unordered_set<std::uint32_t> seen;
    for (const auto& [code_point, glyph] : pairs)
        if (glyph != 0 && seen.insert(glyph).second) records.emplace_back(glyph, code_point);
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string out(kCMapHeader);
    for (std::size_t start = 0; start < records.size(); start += kMaxBfcharBlock) {
        const std::size_t end = std::min(records.size(), start + kMaxBfcharBlock);
        fmt::format_to(std::back_inserter(out), "{} beginbfchar\n", end - start);
        for (std::size_t i = start; i < end; ++i) {
            out += '<';
            append_hex4(out, records[i].first);
            out += "> <";
            append_destination(out, records[i].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += kCMapTail;
    return out;
}

std::string font_resource_name(const FontFace& face) {
    std::string out = "VelkoraF-";
    const std::string& key = face.key;
    for (std::size_t i = 0; i < key.size();) {
        const unsigned char byte = static_cast<unsigned char>(key[i]);
        const bool ascii_alnum = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                                 (byte >= 'A' && byte <= 'Z');
        out += ascii_alnum ? static_cast<char>(byte) : '-';
        // One "-" per character: skip the continuation bytes of a UTF-8 sequence.
        ++i;
        while (!ascii_alnum && i < key.size() && (static_cast<unsigned char>(key[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

std::expected<EmbeddedFont, PdfError> embed_font(PdfDocument& doc, const FontFace& face) {
    std::string resource_name = font_resource_name(face);
    if (const std::optional<ObjectId> known = doc.embedded_fonts.find(face.key))
        return EmbeddedFont{std::move(resource_name), *known};

    VELKORA_TRY(const std::shared_ptr<const FaceObjects> made, face_objects(face));
    VELKORA_TRY(const std::uint32_t program, next_object_number(doc));
    set_shared_stream_to_compress(doc, {program, 0}, made->program);

    VELKORA_TRY(const std::uint32_t descriptor, next_object_number(doc));
    store(doc, descriptor, PdfObject::make_dictionary(font_descriptor(face, program)));

    VELKORA_TRY(const std::uint32_t descendant, next_object_number(doc));
    store(doc, descendant, PdfObject::make_dictionary(descendant_font(face, descriptor, made->widths)));

    VELKORA_TRY(const std::uint32_t to_unicode, next_object_number(doc));
    set_shared_stream_to_compress(doc, {to_unicode, 0}, made->to_unicode);

    VELKORA_TRY(const std::uint32_t type0, next_object_number(doc));
    store(doc, type0, PdfObject::make_dictionary(type0_font(face, descendant, to_unicode)));

    const ObjectId id{type0, 0};
    doc.embedded_fonts.insert(face.key, id);
    keep_face_font(doc, *made, id, {program, descriptor, descendant, to_unicode, type0});
    return EmbeddedFont{std::move(resource_name), id};
}

}  // namespace velkora::pdf
