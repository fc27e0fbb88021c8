#pragma once
// Font programs: the bytes of an embedded or installed font and the few questions the PDF text
// code asks of them, answered by FreeType.
//
// A FontProgramView is a handle on a parsed face. Opening the same bytes again (the same
// shared buffer, not merely equal contents) reuses the face that a process-wide cache keeps,
// so the PDF font code may "parse" a program on every query without paying for it. Faces
// are looked up under the cache's lock and every query locks its face for its duration, so
// views may be opened and used from any number of threads; a view may outlive the cache entry
// it came from. Views never fail: a glyph that is not there answers 0 or none.
//
// Nothing here draws glyphs or reads hinting; outlines are handed out as unscaled steps for the
// callers that draw them themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-pdf/font_bytes.hpp"

namespace velkora::pdf {

enum class FontProgramFormat : std::uint8_t {
    Sfnt,   // TrueType or OpenType data
    Cff,    // bare compact font data
    Type1,  // a Type 1 font program
};

// Decoded font file bytes shared read-only by every copy of the font that holds them.
struct FontProgram {
    SharedFontBytes bytes;
    FontProgramFormat format = FontProgramFormat::Sfnt;
};

// One subtable of an sfnt cmap table, in table order.
struct CmapSubtable {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    // The subtable format (4, 6, 12, ...); -1 when FreeType cannot tell.
    std::int32_t format = -1;
};

// One record of an sfnt name table; `bytes` is the string as stored (undecoded).
struct NameRecord {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    std::uint16_t name_id = 0;
    std::string bytes;
    friend bool operator==(const NameRecord&, const NameRecord&) = default;
};

// The records of a raw name table in table order. The walk ends at the first record that does
// not fit inside the table, whose string runs outside the table's string storage, or whose
// platform is above 4.
std::vector<NameRecord> read_name_records(std::string_view table);

// Whether a cmap subtable maps Unicode code points: platform 0 (any encoding), (3, 1), and
// (3, 10) in formats 12 and 13. Formats 8 and 14 never count, and neither do the maps FreeType
// makes up from glyph names for fonts without a Unicode subtable (format -1).
bool is_unicode_subtable(const CmapSubtable& subtable);

// Values of the OS/2, post, head and hhea tables of an sfnt face.
struct SfntFaceValues {
    std::uint16_t units_per_em = 0;
    // head: x min, y min, x max, y max, in font units.
    std::int16_t bbox[4] = {0, 0, 0, 0};
    // hhea ascender and descender (OS/2 typographic values when hhea has none).
    std::int16_t ascender = 0;
    std::int16_t descender = 0;
    // OS/2: present, its version, the length in bytes of the table in the file.
    bool has_os2 = false;
    std::uint16_t os2_version = 0;
    std::uint32_t os2_length = 0;
    std::uint16_t weight_class = 0;
    std::uint16_t fs_selection = 0;
    // OS/2 capital height; only in tables of version 2 and later.
    std::optional<std::int16_t> cap_height;
    // OS/2 x-height; only in tables of version 2 and later.
    std::optional<std::int16_t> x_height;
    // post: italic angle in degrees (0 without a post table) and the fixed-pitch flag.
    double italic_angle = 0.0;
    bool fixed_pitch = false;
};

// One step of a glyph outline, in font units with y upwards. `points` holds the control points
// and then the end point: one for Move and Line, two for Quadratic, three for Cubic, none for
// Close (back to the contour's start).
enum class OutlineStepKind : std::uint8_t { Move, Line, Quadratic, Cubic, Close };
struct OutlinePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};
struct OutlineStep {
    OutlineStepKind kind = OutlineStepKind::Move;
    OutlinePoint points[3];
    friend bool operator==(const OutlineStep&, const OutlineStep&) = default;
};

namespace detail {
struct CachedFace;
}

class FontProgramView {
public:
    // TrueType or OpenType data (also OpenType with CFF outlines); none when FreeType cannot
    // read it or it is not sfnt data (bare CFF and Type 1 programs are refused here).
    static std::optional<FontProgramView> open_sfnt(const SharedFontBytes& bytes);
    // Bare compact font data, as /FontFile3 holds it; none for anything else.
    static std::optional<FontProgramView> open_cff(const SharedFontBytes& bytes);

    // Design units per em as the face states them (0 when it states none).
    std::uint16_t units_per_em() const;
    std::uint32_t glyph_count() const;

    // Sfnt: the cmap subtables in table order, and the glyph of a code point in one of them
    // (0 when the subtable has none or the index is out of range).
    const std::vector<CmapSubtable>& cmap_subtables() const;
    std::uint32_t cmap_lookup(std::size_t subtable, std::uint32_t code_point) const;

    // The code points a subtable maps to a glyph other than 0, with their glyphs, ascending.
    // Formats 8 and 14 give none, and so does a (3, 10) subtable of a format other than 12 or 13.
    std::vector<std::pair<char32_t, std::uint32_t>> subtable_code_points(std::size_t subtable) const;
    // The glyph of a character in the first Unicode subtable (is_unicode_subtable), in table
    // order, that maps it to a glyph other than 0; none when no such subtable maps it.
    std::optional<std::uint32_t> unicode_glyph(char32_t character) const;

    // The records of the name table in table order (read_name_records); empty without one.
    std::vector<NameRecord> name_records() const;

    // The horizontal advance of a glyph in font units; none for a glyph the face lacks.
    std::optional<std::int32_t> horizontal_advance(std::uint32_t glyph) const;
    // Whether the glyph has at least one outline point (composite glyphs included).
    bool glyph_has_outline(std::uint32_t glyph) const;
    // The glyph's outline, unscaled and unhinted (composite glyphs flattened): every contour is
    // a Move, its Line and curve steps, and a Close. Empty for a glyph without contours (a
    // space); none for a glyph the face lacks or cannot load.
    std::optional<std::vector<OutlineStep>> glyph_outline(std::uint32_t glyph) const;

    // Compact fonts: the glyph of a glyph name through the charset, and the glyph of a code
    // through the font's own encoding (standard, expert or custom); none when there is none.
    std::optional<std::uint32_t> glyph_for_name(std::string_view name) const;
    std::optional<std::uint32_t> glyph_for_code_in_own_encoding(std::uint8_t code) const;

    // Sfnt faces: their table values.
    SfntFaceValues sfnt_values() const;

private:
    explicit FontProgramView(std::shared_ptr<detail::CachedFace> face) : face_(std::move(face)) {}
    std::shared_ptr<detail::CachedFace> face_;
};

// Drops every cached face that no view holds any more (tests and memory pressure).
void clear_font_face_cache();
// Number of faces the cache holds.
std::size_t font_face_cache_size();

}  // namespace velkora::pdf
