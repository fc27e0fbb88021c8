/*
 * Opens font bytes through FreeType and answers questions about the parsed face: glyph lookups,
 * advances, outlines, table values and names. Parsed faces, failed parses included, sit in one
 * process-wide cache, and a view shares ownership of its face. Two locks are at work: the library
 * lock covers creating and destroying faces and the cache's own state, while each face's lock
 * covers the queries that touch its FT_Face. Faces pushed out of the cache are released only after
 * the library lock is let go, since their destructor takes it.
 */
#include "velkora-pdf/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

#include "velkora-pdf/limits.hpp"

namespace velkora::pdf {

namespace {

// Sfnt covers any font in an sfnt container, even one with CFF outlines; Cff means a bare CFF
// program only.
enum class FaceKind : std::uint8_t { Sfnt, Cff };

// One FreeType library for the process. FreeType allows faces of one library to be used from
// several threads as long as creating and destroying faces is serialised; `mutex` does that.
struct FreeTypeLibrary {
    // Null when FreeType could not start; each attempt to open a face then counts as a failed
    // parse.
    FT_Library library = nullptr;
    // The face cache guards its own containers with this lock too.
    std::mutex mutex;

    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
};

FreeTypeLibrary& freetype() {
    // Never destroyed: faces held by views may be released during static destruction.
    static auto* instance = new FreeTypeLibrary;
    return *instance;
}

}  // namespace

namespace detail {

// A parsed face, or the memory that it failed to parse (face == nullptr), with what every query
// needs precomputed. `mutex` guards the FT_Face, whose selected charmap and glyph slot change.
struct CachedFace {
    // FreeType reads a memory face from these bytes without copying them, so they are held until
    // after the destructor body has released the face.
    SharedFontBytes bytes;
    FT_Face face = nullptr;
    std::uint16_t units_per_em = 0;
    std::uint32_t glyph_count = 0;
    // Filled for Sfnt faces only, one for each charmap and in the same order, so an index here is
    // also an index into face->charmaps.
    std::vector<CmapSubtable> subtables;
    // Index of the first charmap with an Adobe standard, expert or custom encoding. Set for bare
    // CFF only; -1 when there is none.
    int own_encoding_charmap = -1;
    std::mutex mutex;

    CachedFace() = default;
    CachedFace(const CachedFace&) = delete;
    CachedFace& operator=(const CachedFace&) = delete;
    ~CachedFace() {
        if (face == nullptr) return;
        // This mutex is not recursive, so code that holds it must not let go of the last reference
        // to a parsed face.
        std::lock_guard lock(freetype().mutex);
        FT_Done_Face(face);
    }
};

}  // namespace detail

namespace {

using detail::CachedFace;

// Glyphs loaded for their outline: in font units, unhinted, never as a bitmap.
constexpr FT_Int32 kUnscaledOutlineLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                          FT_LOAD_IGNORE_TRANSFORM;

bool is_own_encoding(FT_Encoding encoding) {
    return encoding == FT_ENCODING_ADOBE_STANDARD || encoding == FT_ENCODING_ADOBE_EXPERT ||
           encoding == FT_ENCODING_ADOBE_CUSTOM;
}

// Opens the bytes as the kind asked for; called with the library lock held.
std::shared_ptr<CachedFace> open_face(const SharedFontBytes& bytes, FaceKind kind) {
    // The early exits return this object with a null face, so a failure is cached like a success
    // and the same bytes are not parsed again while the entry stays.
    auto cached = std::make_shared<CachedFace>();
    cached->bytes = bytes;
    FreeTypeLibrary& ft = freetype();
    if (ft.library == nullptr || bytes->empty()) return cached;
    FT_Face face = nullptr;
    // Face index 0: of a font collection only the first font is opened.
    if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                           static_cast<FT_Long>(bytes->size()), 0, &face) != 0)
        return cached;
    const char* format = FT_Get_Font_Format(face);
    const bool sfnt = FT_IS_SFNT(face);
    const bool bare_cff = !sfnt && format != nullptr && std::strcmp(format, "CFF") == 0;
    // FreeType opens more formats than the two wanted here. A Type 1 font, for example, parses but
    // fits neither kind, and is closed again.
    if ((kind == FaceKind::Sfnt && !sfnt) || (kind == FaceKind::Cff && !bare_cff)) {
        FT_Done_Face(face);
        return cached;
    }
    cached->face = face;
    cached->units_per_em = face->units_per_EM;
    cached->glyph_count = face->num_glyphs > 0 ? static_cast<std::uint32_t>(face->num_glyphs) : 0;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap charmap = face->charmaps[i];
        if (kind == FaceKind::Sfnt) {
            cached->subtables.push_back(CmapSubtable{charmap->platform_id, charmap->encoding_id,
                                                     static_cast<std::int32_t>(FT_Get_CMap_Format(charmap))});
        } else if (cached->own_encoding_charmap < 0 && is_own_encoding(charmap->encoding)) {
            cached->own_encoding_charmap = i;
        }
    }
    return cached;
}

// The same bytes asked for as both kinds make two entries, of which at most one has a usable face.
struct FaceKey {
    const void* data;
    std::size_t size;
    FaceKind kind;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

// Mixes the three fields that equality compares. The kind changes only the lowest bit, so one
// buffer hashes differently for each kind.
struct FaceKeyHash {
    std::size_t operator()(const FaceKey& key) const noexcept {
        return std::hash<const void*>{}(key.data) ^ (key.size * 31) ^ static_cast<std::size_t>(key.kind);
    }
};

// Faces by the address of the shared bytes they were parsed from; the entry holds those bytes,
// so an address cannot be reused while it is a key. Least recently used faces are dropped once
// there are more than kMaxCachedFontFaces or they hold more than kMaxCachedFontBytes. A face's
// destructor takes the library lock, so dropped faces are handed out and released by the caller
// after the lock is let go.
class FaceCache {
public:
    using Dropped = std::vector<std::shared_ptr<CachedFace>>;

    // Parses while holding the lock, so two threads asking for the same bytes cannot both parse
    // them. The bytes must not be null; the open functions check that first.
    std::shared_ptr<CachedFace> get(const SharedFontBytes& bytes, FaceKind kind, Dropped& dropped) {
        const FaceKey key{bytes->data(), bytes->size(), kind};
        std::lock_guard lock(freetype().mutex);
        if (auto it = entries_.find(key); it != entries_.end()) {
            // Marks the face as the most recently used. Splicing moves the list node itself, so
            // the position stored in the entry stays valid.
            order_.splice(order_.begin(), order_, it->second.position);
            return it->second.face;
        }
        auto face = open_face(bytes, kind);
        order_.push_front(key);
        entries_.emplace(key, Entry{face, order_.begin()});
        // Counted per entry: failed parses count, and bytes cached as both kinds count twice.
        held_bytes_ += bytes->size();
        // The newest entry stays even if it alone exceeds the byte limit. Were that limit 100,
        // with entries of 40 and 40 held, adding 50 would make 130, and dropping the oldest would
        // leave 90.
        while (order_.size() > 1 && (order_.size() > kMaxCachedFontFaces || held_bytes_ > kMaxCachedFontBytes))
            drop(std::prev(order_.end()), dropped);
        return face;
    }

    // A use count of 1 means that only the cache holds the face. It cannot rise meanwhile, because
    // new references come out of get, which needs this lock.
    void clear_unused(Dropped& dropped) {
        std::lock_guard lock(freetype().mutex);
        for (auto it = order_.begin(); it != order_.end();) {
            // Taken first, because dropping erases the node that `it` points to.
            const auto next = std::next(it);
            if (entries_.at(*it).face.use_count() == 1) drop(it, dropped);
            it = next;
        }
    }

    std::size_t size() {
        std::lock_guard lock(freetype().mutex);
        return entries_.size();
    }

private:
    struct Entry {
        std::shared_ptr<CachedFace> face;
        std::list<FaceKey>::iterator position;
    };

    // Needs the lock held. The face is moved out before its entry is erased, so it is not
    // destroyed here, and the size is read before the list node goes. A view that still holds the
    // face can go on using it.
    void drop(std::list<FaceKey>::iterator position, Dropped& dropped) {
        auto entry = entries_.find(*position);
        dropped.push_back(std::move(entry->second.face));
        held_bytes_ -= position->size;
        entries_.erase(entry);
        order_.erase(position);
    }

    std::unordered_map<FaceKey, Entry, FaceKeyHash> entries_;
    // Front is the most recently used; holds exactly the keys of entries_.
    std::list<FaceKey> order_;
    std::size_t held_bytes_ = 0;
};

FaceCache& face_cache() {
    static auto* instance = new FaceCache;
    return *instance;
}

std::shared_ptr<CachedFace> cached_face(const SharedFontBytes& bytes, FaceKind kind) {
    FaceCache::Dropped dropped;  // released after the cache's lock
    return face_cache().get(bytes, kind, dropped);
}

}  // namespace

// None for null or empty bytes and for those that are not an sfnt. A view therefore has a non-null
// face, which the queries rely on without checking.
std::optional<FontProgramView> FontProgramView::open_sfnt(const SharedFontBytes& bytes) {
    if (!bytes) return std::nullopt;
    auto face = cached_face(bytes, FaceKind::Sfnt);
    if (face->face == nullptr) return std::nullopt;
    return FontProgramView(std::move(face));
}

std::optional<FontProgramView> FontProgramView::open_cff(const SharedFontBytes& bytes) {
    if (!bytes) return std::nullopt;
    auto face = cached_face(bytes, FaceKind::Cff);
    if (face->face == nullptr) return std::nullopt;
    return FontProgramView(std::move(face));
}

// Set before the face is shared and not changed later, so it is read without the face's lock, like
// the two values below.
std::uint16_t FontProgramView::units_per_em() const { return face_->units_per_em; }

std::uint32_t FontProgramView::glyph_count() const { return face_->glyph_count; }

const std::vector<CmapSubtable>& FontProgramView::cmap_subtables() const { return face_->subtables; }

// The result 0 stands alike for an index out of range, a charmap that cannot be selected and a
// code without a glyph.
std::uint32_t FontProgramView::cmap_lookup(std::size_t subtable, std::uint32_t code_point) const {
    if (subtable >= face_->subtables.size()) return 0;
    // Selecting the charmap and looking up the code need one lock, or another thread could switch
    // the charmap in between.
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (FT_Set_Charmap(face, face->charmaps[subtable]) != 0) return 0;
    return FT_Get_Char_Index(face, code_point);
}

std::optional<std::int32_t> FontProgramView::horizontal_advance(std::uint32_t glyph) const {
    if (glyph >= face_->glyph_count) return std::nullopt;
    std::lock_guard lock(face_->mutex);
    FT_Fixed advance = 0;
    // With FT_LOAD_NO_SCALE the advance comes in whole font units, not 16.16 fixed point, so it
    // needs no shift.
    if (FT_Get_Advance(face_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return std::nullopt;
    return static_cast<std::int32_t>(advance);
}

bool FontProgramView::glyph_has_outline(std::uint32_t glyph) const {
    if (glyph >= face_->glyph_count) return false;
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (FT_Load_Glyph(face, glyph, kUnscaledOutlineLoad) != 0) return false;
    // A glyph that loads but has no points, such as a space, counts as having no outline.
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0;
}

namespace {

// Collects the steps FT_Outline_Decompose walks; it starts each contour with a move and never
// says where one ends, so the close steps are added here.
struct OutlineCollector {
    std::vector<OutlineStep> steps;
    // True from a move until its close; it keeps the very first move from adding a Close.
    bool open = false;

    static OutlinePoint point(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }
    void close() {
        if (open) steps.push_back(OutlineStep{OutlineStepKind::Close, {}});
        open = false;
    }
    static OutlineCollector& of(void* user) { return *static_cast<OutlineCollector*>(user); }

    // Two contours of one line each come out as Move, Line, Close, Move, Line, Close: the second
    // move closes the first contour. Returning 0 tells FreeType to go on.
    static int move_to(const FT_Vector* to, void* user) {
        OutlineCollector& c = of(user);
        c.close();
        c.steps.push_back(OutlineStep{OutlineStepKind::Move, {point(to)}});
        c.open = true;
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        of(user).steps.push_back(OutlineStep{OutlineStepKind::Line, {point(to)}});
        return 0;
    }
    static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user).steps.push_back(OutlineStep{OutlineStepKind::Quadratic, {point(control), point(to)}});
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        of(user).steps.push_back(OutlineStep{OutlineStepKind::Cubic, {point(c1), point(c2), point(to)}});
        return 0;
    }
};

}  // namespace

// A glyph without contours gives an empty vector; none means an index out of range, a failed load
// or a glyph that is not an outline.
std::optional<std::vector<OutlineStep>> FontProgramView::glyph_outline(std::uint32_t glyph) const {
    if (glyph >= face_->glyph_count) return std::nullopt;
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (FT_Load_Glyph(face, glyph, kUnscaledOutlineLoad) != 0) return std::nullopt;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    // The two zeros are the shift and delta, so the points arrive in font units unchanged.
    static const FT_Outline_Funcs funcs{OutlineCollector::move_to,
                                        OutlineCollector::line_to,
                                        OutlineCollector::conic_to,
                                        OutlineCollector::cubic_to,
                                        0,
                                        0};
    OutlineCollector collector;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &collector) != 0) return std::nullopt;
    // No further move follows the last contour, so it is closed here.
    collector.close();
    return std::move(collector.steps);
}

std::optional<std::uint32_t> FontProgramView::glyph_for_name(std::string_view name) const {
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (!FT_HAS_GLYPH_NAMES(face)) return std::nullopt;
    // FreeType expects a terminated string, which a string_view does not promise.
    const std::string terminated(name);
    const FT_UInt glyph = FT_Get_Name_Index(face, terminated.c_str());
    // FreeType answers 0 for an unknown name, so a name that belongs to glyph 0 also gives none.
    if (glyph == 0) return std::nullopt;
    return glyph;
}

// Gives none for a view opened as Sfnt, whose own_encoding_charmap stays at -1.
std::optional<std::uint32_t> FontProgramView::glyph_for_code_in_own_encoding(std::uint8_t code) const {
    if (face_->own_encoding_charmap < 0) return std::nullopt;
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (FT_Set_Charmap(face, face->charmaps[face_->own_encoding_charmap]) != 0) return std::nullopt;
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0) return std::nullopt;
    return glyph;
}

SfntFaceValues FontProgramView::sfnt_values() const {
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    SfntFaceValues values;
    values.units_per_em = face->units_per_EM;
    values.bbox[0] = static_cast<std::int16_t>(face->bbox.xMin);
    values.bbox[1] = static_cast<std::int16_t>(face->bbox.yMin);
    values.bbox[2] = static_cast<std::int16_t>(face->bbox.xMax);
    values.bbox[3] = static_cast<std::int16_t>(face->bbox.yMax);
    values.ascender = face->ascender;
    values.descender = face->descender;
    // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone is not
    // enough.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF) {
        values.has_os2 = true;
        values.os2_version = os2->version;
        values.weight_class = os2->usWeightClass;
        values.fs_selection = os2->fsSelection;
        // The table has these two heights only from version 2 on.
        if (os2->version >= 2) {
            values.cap_height = os2->sCapHeight;
            values.x_height = os2->sxHeight;
        }
        // With a null buffer and a length of 0, FreeType reports the table's length and copies
        // nothing.
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, TTAG_OS2, 0, nullptr, &length) == 0)
            values.os2_length = static_cast<std::uint32_t>(length);
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        // The angle is 16.16 fixed point: -786432 / 65536 gives -12 degrees.
        values.italic_angle = static_cast<double>(post->italicAngle) / 65536.0;
        values.fixed_pitch = post->isFixedPitch != 0;
    }
    return values;
}

// The codes are in the subtable's own encoding, which need not be Unicode, so a caller that wants
// Unicode checks is_unicode_subtable first.
std::vector<std::pair<char32_t, std::uint32_t>> FontProgramView::subtable_code_points(std::size_t subtable) const {
    std::vector<std::pair<char32_t, std::uint32_t>> points;
    if (subtable >= face_->subtables.size()) return points;
    const CmapSubtable& info = face_->subtables[subtable];
    if (info.format == 8 || info.format == 14) return points;
    if (info.platform_id == 3 && info.encoding_id == 10 && info.format != 12 && info.format != 13) return points;
    std::lock_guard lock(face_->mutex);
    FT_Face face = face_->face;
    if (FT_Set_Charmap(face, face->charmaps[subtable]) != 0) return points;
    FT_UInt glyph = 0;
    // FreeType sets glyph to 0 when no code is left, which ends the walk; no pair with glyph 0 is
    // returned.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
        points.emplace_back(static_cast<char32_t>(code), glyph);
    return points;
}

// Tries the Unicode subtables in order and takes the first that has a glyph. It must not hold the
// face's lock, because cmap_lookup takes it on each call.
std::optional<std::uint32_t> FontProgramView::unicode_glyph(char32_t character) const {
    for (std::size_t i = 0; i < face_->subtables.size(); ++i) {
        if (!is_unicode_subtable(face_->subtables[i])) continue;
        if (const std::uint32_t glyph = cmap_lookup(i, character); glyph != 0) return glyph;
    }
    return std::nullopt;
}

std::vector<NameRecord> FontProgramView::name_records() const {
    std::lock_guard lock(face_->mutex);
    // A first call finds the length, and a second fills a buffer of that size.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_->face, TTAG_name, 0, nullptr, &length) != 0 || length == 0) return {};
    std::string table(length, '\0');
    if (FT_Load_Sfnt_Table(face_->face, TTAG_name, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return {};
    return read_name_records(table);
}

bool is_unicode_subtable(const CmapSubtable& subtable) {
    // A format of -1 is a map FreeType made itself (from glyph names), not a subtable of the file.
    if (subtable.format < 0 || subtable.format == 8 || subtable.format == 14) return false;
    // Platform 0 is Unicode. On platform 3, Windows, encoding 1 covers the BMP and 10 all of
    // Unicode; others, such as symbol encoding 0, are refused.
    if (subtable.platform_id == 0) return true;
    if (subtable.platform_id != 3) return false;
    return subtable.encoding_id == 1 ||
           (subtable.encoding_id == 10 && (subtable.format == 12 || subtable.format == 13));
}

std::vector<NameRecord> read_name_records(std::string_view table) {
    // Big-endian and without a bounds check, so each use comes after a test of the table's size.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(table[at]) << 8) |
                                          static_cast<unsigned char>(table[at + 1]));
    };
    std::vector<NameRecord> records;
    if (table.size() < 6) return records;
    const std::size_t count = u16(2), storage = u16(4);
    constexpr std::size_t kHeader = 6, kRecord = 12;
    for (std::size_t i = 0; i < count; ++i) {
        // Record 2 begins at 6 + 2 * 12 = 30, so the table must have at least 42 bytes to hold it.
        const std::size_t at = kHeader + i * kRecord;
        if (at + kRecord > table.size()) break;
        const std::uint16_t platform = u16(at);
        if (platform > 4) break;
        const std::size_t length = u16(at + 8), offset = u16(at + 10);
        // The first record that does not fit ends the reading, and those before it are kept.
        if (storage + offset + length > table.size()) break;
        records.push_back(
            NameRecord{platform, u16(at + 2), u16(at + 6), std::string(table.substr(storage + offset, length))});
    }
    return records;
}

// Faces still held by views stay cached. The others are destroyed when `dropped` goes out of
// scope, by which time clear_unused has let go of the library lock.
void clear_font_face_cache() {
    FaceCache::Dropped dropped;
    face_cache().clear_unused(dropped);
}

// Counts entries for failed parses as well.
std::size_t font_face_cache_size() { return face_cache().size(); }

}  // namespace velkora::pdf
