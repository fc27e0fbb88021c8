/*
 * Turns a folder of TrueType files into a sorted set of faces and answers questions about single
 * faces. Candidate folders are tried in order, and the first one that yields a usable face
 * supplies the whole set; folders are not merged. Within a folder, each listed file passes through
 * a table summary, a mapping and its name records before it becomes a face, and a file that fails
 * at one of these steps is left out. The final sort matters beyond display, because face selection
 * walks the set in order and falls back to the front candidate. Glyph lookups open a fresh view
 * over the face's mapped bytes on each call.
 */
#include "velkora-pdf/font_set.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/object.hpp"

#include "fonts/ascii.hpp"
#include "fonts/sfnt_summary.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kFamilyName = 1, kFullName = 4, kPostScriptName = 6;
constexpr std::uint16_t kFsSelectionItalic = 1 << 0, kFsSelectionBold = 1 << 5;
// fsSelection lies at bytes 62 and 63 of the OS/2 table.
constexpr std::uint32_t kOs2BytesForSelection = 64;

// Big-endian UTF-16 as UTF-8; none for an odd length or an unpaired surrogate.
std::optional<std::string> decode_utf16be(std::string_view bytes) {
    // An even length also guarantees that unit() can read bytes[i + 1] for every even i below the
    // size.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                     static_cast<unsigned char>(bytes[i + 1]));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t high = unit(i);
        // A low surrogate is valid only after a high one, and that case consumes it below, so
        // meeting one here means it is unpaired.
        if (high >= 0xDC00 && high <= 0xDFFF) return std::nullopt;
        if (high < 0xD800 || high > 0xDBFF) {
            detail::append_utf8(out, high);
            continue;
        }
        if (i + 3 >= bytes.size()) return std::nullopt;
        const char32_t low = unit(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        detail::append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
        // Steps over the low surrogate; the loop's own step covers only the high one.
        i += 2;
    }
    return out;
}

// Accepts the records that find_name may decode as UTF-16BE. Text in a legacy encoding, such as
// platform 1, would come out as wrong characters rather than as a failure.
bool is_unicode_name_record(const NameRecord& record) {
    return record.platform_id == 0 || (record.platform_id == 3 && (record.encoding_id == 0 || record.encoding_id == 1));
}

// The first record in table order that decodes wins, whatever its language. A malformed record
// does not end the search, and an empty result means that no name was found.
std::string find_name(const std::vector<NameRecord>& records, std::uint16_t name_id) {
    for (const NameRecord& record : records) {
        if (record.name_id != name_id || !is_unicode_name_record(record)) continue;
        if (auto text = decode_utf16be(record.bytes)) return std::move(*text);
    }
    return {};
}

FaceMetrics metrics_of(const SfntFaceValues& values) {
    FaceMetrics metrics;
    metrics.cap_height = values.cap_height;
    metrics.x_height = values.x_height;
    metrics.italic_angle = static_cast<float>(values.italic_angle);
    std::copy(std::begin(values.bbox), std::end(values.bbox), std::begin(metrics.bbox));
    metrics.units_per_em = values.units_per_em;
    metrics.ascender = values.ascender;
    metrics.descender = values.descender;
    metrics.weight = values.has_os2 ? values.weight_class : 400;
    // Early OS/2 tables can be shorter, so the selection bits count only when the table reaches
    // past them.
    const bool selection = values.has_os2 && values.os2_length >= kOs2BytesForSelection;
    metrics.bold = selection && (values.fs_selection & kFsSelectionBold) != 0;
    // Either source suffices: an angle of -12 marks the face italic even without an OS/2 table.
    // Bold has no such second source, and the weight does not influence it.
    metrics.italic = metrics.italic_angle != 0.0F || (selection && (values.fs_selection & kFsSelectionItalic) != 0);
    metrics.monospaced = values.fixed_pitch;
    return metrics;
}

// The order of the tests decides: "DejaVu Sans Mono" is Mono although it contains "sans",
// "Liberation Serif" is Serif, a family with both "sans" and "serif" is Sans, and a name with none
// of these words, such as "Carlito", is Sans too.
FontClass class_of(const std::string& family, bool monospaced) {
    if (monospaced) return FontClass::Mono;
    const std::string lower = detail::ascii_lower(family);
    const auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    if (has("mono")) return FontClass::Mono;
    if (!has("serif")) return FontClass::Sans;
    return has("sans") ? FontClass::Sans : FontClass::Serif;
}

// A face of the folder: its names and measurements read from the few tables that hold them, and
// its file mapped for the glyphs, untouched until a glyph is wanted. The tables are read rather
// than taken from the mapping: every page read through a mapping brings its neighbours into the
// process's resident memory with it.
std::optional<FontFace> read_face(const fs::path& path) {
    const auto summary = detail::read_sfnt_summary_of_file(path);
    if (!summary) return std::nullopt;
    auto data = FontBytes::map_file(path);
    if (!data) return std::nullopt;
    const std::vector<NameRecord> records = read_name_records(summary->name_table);
    FontFace face;
    face.postscript_name = find_name(records, kPostScriptName);
    // The lookup key is derived from this name, so a face without it could not be found by
    // font_by_name.
    if (face.postscript_name.empty()) return std::nullopt;
    face.family = find_name(records, kFamilyName);
    face.label = find_name(records, kFullName);
    if (face.label.empty()) face.label = face.postscript_name;
    face.key = detail::ascii_lower(face.postscript_name);
    face.path = path;
    face.metrics = metrics_of(summary->values);
    face.bold = face.metrics.bold;
    face.italic = face.metrics.italic;
    face.font_class = class_of(face.family, face.metrics.monospaced);
    face.data = std::move(*data);
    return face;
}

bool has_ttf_extension(const fs::path& path) { return detail::ascii_lower(path.extension().string()) == ".ttf"; }

std::vector<fs::path> list_ttf_files(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> paths;
    fs::directory_iterator it(folder, error);
    if (error) return paths;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            // The listing cannot go on past an entry it cannot read: what was found is kept.
            error.clear();
            break;
        }
        if (has_ttf_extension(it->path())) paths.push_back(it->path());
    }
    // Directory order is unspecified. Sorting by path makes the order repeatable, including that
    // of faces which later compare equal.
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return paths;
}

// Orders by family rank, then family name, then style: regular, italic, bold, bold italic. Equal
// faces must compare false both ways, as the sort requires a strict ordering.
bool preferred(const FontFace& a, const FontFace& b) {
    const int rank_a = font_family_rank(a.family), rank_b = font_family_rank(b.family);
    if (rank_a != rank_b) return rank_a < rank_b;
    if (a.family != b.family) return a.family < b.family;
    if (a.bold != b.bold) return !a.bold;
    return !a.italic && b.italic;
}

// The link names the running executable itself, so the result depends neither on the working
// directory nor on how the program was started.
std::optional<fs::path> program_folder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return std::nullopt;
    return program.parent_path();
}

}  // namespace

std::string_view font_class_name(FontClass font_class) {
    switch (font_class) {
        case FontClass::Serif: return "serif";
        case FontClass::Sans: return "sans";
        case FontClass::Mono: return "mono";
    }
    return "sans";
}

// A missing name comes back as an empty string; only bytes that do not open as an sfnt font give
// no result.
std::optional<FaceNames> truetype_face_info(const SharedFontBytes& bytes) {
    const auto view = FontProgramView::open_sfnt(bytes);
    if (!view) return std::nullopt;
    const std::vector<NameRecord> records = view->name_records();
    return FaceNames{find_name(records, kFamilyName), find_name(records, kFullName),
                     find_name(records, kPostScriptName)};
}

// Lower ranks are preferred: "Liberation Sans" gives 1, and an unlisted family gives 4, after all
// listed ones. The entries must stay in lower case, since they are searched for in the lowered
// name.
int font_family_rank(std::string_view family) {
    const std::string lower = detail::ascii_lower(family);
    constexpr std::string_view kRanked[] = {"pt astra", "liberation", "carlito", "dejavu"};
    for (std::size_t rank = 0; rank < std::size(kRanked); ++rank)
        if (lower.find(kRanked[rank]) != std::string::npos) return static_cast<int>(rank);
    return static_cast<int>(std::size(kRanked));
}

std::expected<FontSet, PdfError> scan_font_dir(const fs::path& folder, const FontSetUsable& usable) {
    std::error_code error;
    const std::vector<fs::path> paths = list_ttf_files(folder, error);
    if (error)
        return std::unexpected(
            PdfError::corrupt(fmt::format("каталог шрифтов {}: {}", folder.string(), error.message())));
    FontSet set;
    for (const fs::path& path : paths) {
        auto face = read_face(path);
        if (!face) continue;
        // Runs once, before the first face is stored and while later files are still unread. From
        // here the scan is bound to succeed, so load_first_font_set also triggers it at most once
        // across all folders.
        if (set.faces.empty() && usable) usable();
        set.faces.push_back(std::move(*face));
    }
    if (set.faces.empty())
        return std::unexpected(PdfError::corrupt(fmt::format("в каталоге {} нет пригодных шрифтов", folder.string())));
    // Sorting moves the faces, so pointers to them may be taken only afterwards. Stability keeps
    // path order among equals.
    std::stable_sort(set.faces.begin(), set.faces.end(), preferred);
    return set;
}

// Earlier entries take precedence: the environment's folder, then the resources, the program's own
// folder and the build tree. Existence is not checked here; a folder that cannot be listed fails
// in scan_font_dir and the next one is tried.
std::vector<fs::path> font_folder_candidates(const std::optional<fs::path>& resource_dir) {
    std::vector<fs::path> folders;
    if (const char* value = std::getenv("VELKORA_FONTS_DIR")) {
        const std::string text(value);
        if (to_utf8_lossy(text) == text) folders.emplace_back(text);
    }
    if (resource_dir) folders.push_back(*resource_dir / "fonts");
    if (auto folder = program_folder()) folders.push_back(*folder / "fonts");
    // An empty value would otherwise produce the relative path "fonts", which depends on the
    // working directory.
    if (const char* tree = std::getenv("VELKORA_BUILD_TREE"); tree && *tree) {
        const std::string text(tree);
        if (to_utf8_lossy(text) == text) folders.push_back(fs::path(text) / "fonts");
    }
    return folders;
}

std::expected<FontSet, PdfError> load_first_font_set(const std::vector<fs::path>& folders,
                                                     const FontSetUsable& usable) {
    // This error survives only when the list is empty; otherwise the caller sees the error of the
    // last folder tried.
    std::expected<FontSet, PdfError> last = std::unexpected(PdfError::corrupt("каталог шрифтов не задан"));
    for (const fs::path& folder : folders) {
        last = scan_font_dir(folder, usable);
        if (last) return last;
    }
    return last;
}

std::expected<FontSet, PdfError> load_font_set(const std::optional<fs::path>& resource_dir,
                                               const FontSetUsable& usable) {
    return load_first_font_set(font_folder_candidates(resource_dir), usable);
}

// The comparison is exact and keys are stored in lower case, so the caller must pass a lowered
// name. With duplicate keys the first in sorted order wins. The pointer refers into the set and
// lasts only while its vector is unchanged.
const FontFace* font_by_name(const FontSet& set, std::string_view key) {
    for (const FontFace& face : set.faces)
        if (face.key == key) return &face;
    return nullptr;
}

std::optional<std::uint32_t> face_glyph(const FontFace& face, char32_t character) {
    const auto view = FontProgramView::open_sfnt(face.data);
    if (!view) return std::nullopt;
    return view->unicode_glyph(character);
}

// The advance is in the font's own units: 1024 in a font of 2048 units per em is 500 thousandths
// of an em.
std::optional<std::int32_t> face_advance(const FontFace& face, std::uint32_t glyph) {
    const auto view = FontProgramView::open_sfnt(face.data);
    if (!view) return std::nullopt;
    return view->horizontal_advance(glyph);
}

}  // namespace velkora::pdf
