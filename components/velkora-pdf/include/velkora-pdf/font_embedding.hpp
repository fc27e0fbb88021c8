#pragma once
// Embedding a face of the font set into a document, and the ToUnicode CMap writer.
//
// embed_font makes a Type0 font with the Identity-H encoding over a CIDFontType2 descendant
// whose CIDs are the face's glyph ids (/CIDToGIDMap /Identity): the whole TrueType file as
// /FontFile2 (never subset), a width array of every glyph, a descriptor from the face's metrics
// and a ToUnicode CMap, so that text drawn with it can be searched and copied. Text shown with
// it writes each glyph id as two bytes, high byte first.
//
// A face is embedded once per document: the document's embedded_fonts table maps the face's
// key to its Type0 font, and later calls return that font without making anything. What depends
// on the face's file alone (the compressed program, the width array, the compressed ToUnicode
// map) is made once per process and copied into every document that embeds the face. Callers
// register the font on a page themselves (add_page_resource, category "Font", the returned name,
// a reference to the returned id).
//
// Thread-safety: the table lookup and insertion are short critical sections of their own; the
// objects are made without holding them. Two callers embedding one face into one document at the
// same time may both make a complete font; the table keeps the later one and both stay valid.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/font_bytes.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfDocument;
struct FontFace;

// The resource name and the Type0 font of an embedded face.
struct EmbeddedFont {
    std::string resource_name;
    ObjectId font;
    friend bool operator==(const EmbeddedFont&, const EmbeddedFont&) = default;
};

// Embeds the face once per document. Errors: of next_object_number and of compressing the font
// program or the ToUnicode stream (objects stored before the failure stay, unreferenced, and the
// table is not changed). A file the font parser cannot read still embeds, with an empty /W and a
// CMap without entries. Io "{path}: файл укорочен после загрузки набора шрифтов" when the face's
// file was cut short while it was mapped (FontBytes::damaged).
std::expected<EmbeddedFont, PdfError> embed_font(PdfDocument& doc, const FontFace& face);

// "VelkoraF-" and the face's key, each character that is not an ASCII letter or digit replaced
// by one "-".
std::string font_resource_name(const FontFace& face);

// A length in font units in thousandths of the text size: value × 1000 / units_per_em (0
// counts as 1), rounded half away from zero. The widths of /W, so also the advances viewers use.
std::int64_t scale_font_units(double value, std::uint16_t units_per_em);

// The /W array for the advances of glyphs 0, 1, ... (none counts as 0): runs "g [w ...]" of at
// most 200 scaled widths, every width of exactly 1000 left to /DW 1000.
PdfArray cid_width_array(const std::vector<std::optional<std::int32_t>>& advances, std::uint16_t units_per_em);

// The (code point, glyph id) pairs of the face's Unicode cmap subtables, ascending by code point,
// each code point once with its smallest glyph id; empty when the bytes do not parse or have no
// cmap.
std::vector<std::pair<char32_t, std::uint32_t>> unicode_glyph_pairs(const SharedFontBytes& data);

// The text of a ToUnicode CMap for glyph ids of Identity-H text: each glyph reached by the pairs
// (ascending code points) maps to its smallest code point, in "beginbfchar" blocks of at most
// 100 lines ordered by glyph id; code points above FFFF as surrogate pairs; glyph 0 never.
std::string to_unicode_cmap(const std::vector<std::pair<char32_t, std::uint32_t>>& pairs);

}  // namespace velkora::pdf
