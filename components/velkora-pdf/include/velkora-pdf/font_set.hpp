#pragma once
// The font set: the TrueType faces of the font folder that text is drawn and embedded with.
//
// The set is read once at start-up from the first usable folder of font_folder_candidates,
// classified (serif, sans, mono; bold; italic) and put in order of preference: PT Astra first,
// then Liberation, Carlito, DejaVu and the rest; within a family regular, italic, bold, bold
// italic. Loading maps each file (FontBytes::map_file) and reads only its table directory and
// the tables that name and measure the face, so it costs a few pages of each file. The set never
// changes afterwards, so it may be shared between threads without a lock; a face's bytes are
// shared the same way, and every user reads the face (index 0) from them through
// FontProgramView.
//
// Faces are looked up by `key`, the PostScript name in lower case, byte for byte.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/font_bytes.hpp"

namespace velkora::pdf {

struct PdfFont;

enum class FontClass : std::uint8_t { Serif, Sans, Mono };

// "serif", "sans" or "mono", as the font catalogue shows the classes.
std::string_view font_class_name(FontClass font_class);

// Measurements of a face, in font units.
struct FaceMetrics {
    std::optional<std::int16_t> cap_height;  // OS/2 version 2 and later
    std::optional<std::int16_t> x_height;    // OS/2 version 2 and later
    float italic_angle = 0.0F;               // degrees, from post; 0 without it
    std::int16_t bbox[4] = {0, 0, 0, 0};     // x min, y min, x max, y max
    std::uint16_t units_per_em = 0;
    std::int16_t ascender = 0;
    std::int16_t descender = 0;
    std::uint16_t weight = 400;  // OS/2 weight class; 400 without OS/2
    bool bold = false;           // OS/2 fsSelection bold (a table of at least 64 bytes)
    bool italic = false;         // a non-zero italic angle, or fsSelection italic
    bool monospaced = false;     // post fixed pitch
};

struct FontFace {
    std::string key;              // PostScript name in lower case
    std::string label;            // full name (name ID 4), else the PostScript name
    std::string family;           // name ID 1 as stored; empty when none
    std::string postscript_name;  // name ID 6 as stored; never empty
    std::filesystem::path path;
    FaceMetrics metrics;
    SharedFontBytes data;  // the whole font file, mapped
    bool bold = false;
    bool italic = false;
    FontClass font_class = FontClass::Sans;
};

// The faces in order of preference.
struct FontSet {
    std::vector<FontFace> faces;
};

// The folders load_font_set tries, in order: VELKORA_FONTS_DIR (when set and valid UTF-8),
// `resource_dir`/fonts, the running program's folder/fonts, and VELKORA_BUILD_TREE/fonts when
// that is set (the build's own runs).
std::vector<std::filesystem::path> font_folder_candidates(const std::optional<std::filesystem::path>& resource_dir);

// Called at most once during a load, as soon as its first usable face is read: from then on the
// load is known to answer a set, though the rest of its faces are still to be read.
using FontSetUsable = std::function<void()>;

// The set of the first candidate folder that yields one. Error: that of the last folder tried.
std::expected<FontSet, PdfError> load_font_set(const std::optional<std::filesystem::path>& resource_dir,
                                               const FontSetUsable& usable = {});
std::expected<FontSet, PdfError> load_first_font_set(const std::vector<std::filesystem::path>& folders,
                                                     const FontSetUsable& usable = {});

// The usable faces of the *.ttf files (any letter case) of one folder, not its subfolders,
// sorted as the set is. Files that cannot be read, whose table directory or head, hhea or maxp
// table does not parse, or that have no PostScript name are skipped. Errors: Corrupt "каталог
// шрифтов {folder}: {system text}" when the folder cannot be listed; Corrupt "в каталоге {folder}
// нет пригодных шрифтов" when no face is usable.
std::expected<FontSet, PdfError> scan_font_dir(const std::filesystem::path& folder, const FontSetUsable& usable = {});

// The names of the face at index 0 of font bytes: family (ID 1), full name (ID 4), PostScript
// name (ID 6), each empty when the name table has none; none when the bytes do not parse.
struct FaceNames {
    std::string family;
    std::string full_name;
    std::string postscript_name;
};
std::optional<FaceNames> truetype_face_info(const SharedFontBytes& bytes);

// 0 for a family holding "pt astra" (in any case), 1 "liberation", 2 "carlito", 3 "dejavu",
// 4 anything else; the first that matches.
int font_family_rank(std::string_view family);

// The first face whose key equals `key` byte for byte, or nullptr.
const FontFace* font_by_name(const FontSet& set, std::string_view key);

// The faces of the class with this boldness and slant, in set order; when there are none, the
// regular faces of the class; possibly none.
std::vector<const FontFace*> pick_font_face(const FontSet& set, FontClass font_class, bool bold, bool italic);

// A face of the set to show new text for a PDF font that lacks a letter: the class, weight and
// slant come from the font's name and descriptor; a Calibri gets Carlito; otherwise the candidate
// whose advances come closest to the font's widths (at least 10 shared characters), else the
// first candidate. nullptr when the set has no face of the class.
const FontFace* resolve_font_family(const PdfFont& font, const FontSet& set);

// The face's glyph for a character in its first Unicode cmap subtable that maps it; none for a
// missing glyph (glyph 0) or bytes that do not parse.
std::optional<std::uint32_t> face_glyph(const FontFace& face, char32_t character);
// The horizontal advance of a glyph in font units; none when the face has no such glyph.
std::optional<std::int32_t> face_advance(const FontFace& face, std::uint32_t glyph);

}  // namespace velkora::pdf
