#pragma once
// The content interpreter: walks the operations of a page's content, and of every form XObject
// that content paints, and records each shown character code with its box on the page and the
// exact place of its bytes, and each painted image.
//
// It is not a renderer: colours, clipping, shadings and marked content are ignored and glyph
// shapes are never drawn. Of paths it keeps only the ruled lines they paint: thin filled
// rectangles and axis-aligned stroked segments, as boxes on the page (any colour, clipping not
// applied); glyph geometry comes from the loaded fonts (font.hpp). Writing
// mode is always horizontal. Coordinates are the page's user space (not rotated, not cropped).
//
// A Matrix is [a b c d e f]; points are row vectors, so (x, y) maps to (a·x + c·y + e,
// b·x + d·y + f), and concat_matrix(m, n) applies m first and n second.
//
// Hostile content is bounded (limits.hpp): at most kMaxGraphicsStateDepth saved states (a
// deeper save drops the oldest), forms nested at most kMaxFormNesting deep, at most
// kMaxPageGlyphs glyphs, kMaxInterpretWork units of work and kMaxPageFontTableEntries font
// table entries per page interpretation, and forms parsed within kMaxPageOperations operations
// and kMaxPageTextRuns text-showing ones; past one of the last five the interpretation fails
// with Corrupt.
//
// Everything runs on the caller's thread; the InterpretContext belongs to one page
// interpretation and the document is only read.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/joined_content.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

class PdfDocument;

struct Matrix {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// m × n: the matrix that applies m first and n second.
Matrix concat_matrix(const Matrix& m, const Matrix& n);

struct Point {
    double x = 0.0, y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// An axis-aligned box: x0, y0 (minimum) and x1, y1 (maximum).
struct Box {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The bounds of the unit square's corners mapped by the matrix.
Box unit_square_bounds(const Matrix& m);

// One f64 per element: an Integer converted, a Real as is, anything else (references too) 0.
std::vector<double> array_to_numbers(const PdfArray& items);

// The /Matrix of a form XObject's dictionary: the identity unless it resolves to six numbers.
Matrix form_matrix(const PdfDocument& document, const PdfDictionary& form);

// The text parameters of the graphics state; copied, never shared.
struct TextState {
    std::optional<std::string> font_key;            // key of the current font in the FontCache
    std::optional<std::string> font_resource_name;  // the name operand of the last good Tf
    double font_size = 0.0;                         // Tfs
    double char_spacing = 0.0;                      // Tc
    double word_spacing = 0.0;                      // Tw
    double horizontal_scale = 1.0;                  // Th, the Tz operand / 100
    double leading = 0.0;                           // TL
    double rise = 0.0;                              // Ts
    std::int64_t render_mode = 0;                   // Tr
    friend bool operator==(const TextState&, const TextState&) = default;
};

// One saved state; the text matrices are not part of it.
struct GraphicsState {
    Matrix ctm;
    TextState text;
    double line_width = 1.0;  // w, in the user space of the CTM
};

// What the interpreter of one operation list holds between two of its operations, the path
// under construction aside.
struct InterpreterState {
    Matrix ctm;
    Matrix text_matrix;  // Tm
    Matrix line_matrix;  // Tlm
    TextState text;
    double line_width = 1.0;
    std::vector<GraphicsState> saved;  // the save stack, oldest first
};

// Whether two states hold the same values bit for bit (so -0 and 0 differ, and a NaN equals
// itself): an interpretation going on from either gives the same results.
bool same_state(const InterpreterState& a, const InterpreterState& b);

// Which operation list an operation index refers to: none for the page's joined content, else
// the form XObject.
using ContentOwner = std::optional<ObjectId>;

// One shown character code.
struct PositionedGlyph {
    std::optional<std::uint32_t> tj_element;  // index of the string in the TJ array; none otherwise
    std::uint32_t op_index = 0;               // the showing operation in its owner's list
    std::uint32_t byte_offset = 0;            // of the code inside the string operand
    std::uint32_t byte_length = 1;            // 1 or 2
    ContentOwner owner;
    std::string font_key;
    std::optional<std::string> text;  // UTF-8; none when the font cannot tell
    Box box;                          // the glyph cell on the page
    Point start;                      // the glyph origin (baseline start)
    Point end;                        // one glyph width further along the baseline
    double size = 0.0;                // effective font size on the page
    double font_size = 0.0;           // Tfs
    double horizontal_scale = 1.0;    // Th
    double char_spacing = 0.0;        // Tc
    double tj_adjustment = 0.0;       // the advance as a TJ number
    bool invisible = false;           // render mode 3 or 7
    bool covered = false;             // an opaque image painted later lies over it
    bool is_space = false;            // a word separator
};

// The first five fields of a PositionedGlyph: where the code's bytes are.
struct GlyphLocation {
    std::optional<std::uint32_t> tj_element;
    std::uint32_t op_index = 0;
    std::uint32_t byte_offset = 0;
    std::uint32_t byte_length = 1;
    ContentOwner owner;
    friend bool operator==(const GlyphLocation&, const GlyphLocation&) = default;
};

inline GlyphLocation glyph_location(const PositionedGlyph& glyph) {
    return GlyphLocation{glyph.tj_element, glyph.op_index, glyph.byte_offset, glyph.byte_length, glyph.owner};
}

// Whether two glyph records hold the same values, numbers bit for bit (as same_state compares).
bool same_glyph(const PositionedGlyph& a, const PositionedGlyph& b);

// One painted image.
struct ImagePlacement {
    std::string name;  // the Do operand; empty for an inline image
    std::uint32_t op_index = 0;
    Matrix ctm;
    Box box;  // the unit square mapped by the CTM
    ContentOwner owner;
    std::optional<ObjectId> image;  // the image XObject when its resource entry is a reference
};

// The content of one interpreted form XObject: its operations and its decoded stream as one
// segment. A form without /Resources of its own uses those of the content that paints it; they
// are kept here (from its first painting), so that an editor giving the form resources of its
// own can start from them.
struct ParsedForm {
    std::vector<ContentOp> ops;
    JoinedContent content;
    std::optional<PdfDictionary> inherited_resources;
};

// One painting of a form XObject in a page's interpretation: the content whose Do painted it,
// and the glyphs and images it showed (those of the forms it painted in turn included), as
// ranges of the context's lists. A form drawn twice has two.
struct FormDrawing {
    ObjectId form;
    ContentOwner painter;                 // the content holding the Do
    std::optional<std::uint32_t> parent;  // the painter's own drawing; none for the page's content
    std::uint32_t op_index = 0;           // the Do in the painter's operation list
    std::string name;                     // its operand
    std::size_t glyphs_begin = 0;
    std::size_t glyphs_end = 0;
    std::size_t images_begin = 0;
    std::size_t images_end = 0;
};

// The fonts one page interpretation loaded, by font key: the Tf resource name on the page;
// "<number>R<generation>/<name>" inside a form XObject, so that forms never share entries.
struct FontCache {
    // Shared with the document's table of indirect fonts (find_shared_font).
    std::unordered_map<std::string, std::shared_ptr<const PdfFont>> fonts;
    // Sum of table_entries() of the fonts; bounded by kMaxPageFontTableEntries.
    std::size_t table_entries = 0;

    // The keys in the order they were first loaded.
    std::vector<std::string> load_order;

    const PdfFont* find(const std::string& key) const {
        const auto it = fonts.find(key);
        return it == fonts.end() ? nullptr : it->second.get();
    }
};

// A place in the page's own operation list where an interpretation of changed content can
// start again: after its first `ops_done` operations, at an operation that sets the text
// matrices (BT, Td, TD, Tm, T*) or shows text (Tj, TJ, ', "), with no path under construction,
// with what the interpreter held there and how far the context's lists had been filled. The
// first point of a page is its start. A run over changed content joins the earlier reading only
// at points of the first kind: after text shown, the text matrix holds its advance, which a
// changed word before it has moved.
struct ResumePoint {
    std::uint32_t ops_done = 0;
    InterpreterState state;
    std::size_t glyphs = 0;
    std::size_t images = 0;
    std::size_t image_bounds = 0;
    std::size_t ruled_lines = 0;
    std::size_t covers = 0;
    std::size_t fonts_loaded = 0;  // entries of the font cache's load order
    std::uint64_t work = 0;
};

// Glyphs shown between two resume points at least, so that a page keeps about one point per
// line of text where the text matrices are set, and about one more per line after the text
// shown, not one per word.
inline constexpr std::size_t kResumePointSpacing = 24;

// The FontCache key of the Tf resource `name` in the content of `owner`.
std::string font_cache_key(const ContentOwner& owner, const std::string& name);

// The operations one page interpretation parsed (its content and each form's, once), and the
// text-showing ones among them (Tj, TJ, ' and "); bounded by kMaxPageOperations and
// kMaxPageTextRuns.
struct ParsedOperations {
    std::uint64_t operations = 0;
    std::uint64_t text_runs = 0;
};

// Where one page's reading stands with the checks of its work (reading_work.hpp): the work at
// which the next look is due, the work it spent from its whole-document budget, and the count of the
// operations the page paints, asked once (none for a reading that never counts them ahead).
struct WorkCheck {
    std::uint64_t next = 0;
    std::uint64_t charged = 0;
    bool painted_counted = false;
    std::function<std::optional<PdfError>()> count_painted;
};

struct InterpretContext {
    explicit InterpretContext(const PdfDocument& doc) : document(&doc) {}

    std::vector<Box> image_bounds;        // every image XObject painted, in painting order
    std::vector<PositionedGlyph> glyphs;  // every shown code, in showing order
    std::vector<ObjectId> form_stack;     // forms being interpreted, outermost first
    // The whole resource dictionary in force: the page's, and beside form_stack each form's
    // (its own, or the one it inherited). Borrowed; left empty, forms inherit an empty one.
    const PdfDictionary* page_resources = nullptr;
    std::vector<const PdfDictionary*> form_resources;
    std::vector<ImagePlacement> images;  // every painted image, inline ones included
    // Ruled lines in painting order: filled rectangles at most 3 points thick and stroked
    // horizontal or vertical segments widened by half the line width on each side.
    std::vector<Box> ruled_lines;
    const PdfDocument* document;  // borrowed
    FontCache fonts;
    std::unordered_map<ObjectId, ParsedForm> forms;  // first interpretation of each form
    // Operations interpreted (inline images weighted) and glyphs visited by cover tests; bounded by
    // kMaxInterpretWork, and checked as work_check says.
    std::uint64_t work = 0;
    WorkCheck work_check;
    // Decoded bytes of the page content and of the forms; bounded by kMaxPageContentBytes.
    std::uint64_t content_bytes = 0;
    ParsedOperations parsed;
    // The boxes of the opaque images painted (those the cover test runs for), in painting order.
    std::vector<Box> covers;
    // When set, the page's own operation list records its resume points here, one at its start
    // and then at most one of each kind per kResumePointSpacing glyphs.
    std::vector<ResumePoint>* resume_points = nullptr;
    // When set, every form painting is recorded here as it starts, a form before those it paints;
    // open_drawings holds the positions of those being interpreted.
    std::vector<FormDrawing>* drawings = nullptr;
    std::vector<std::uint32_t> open_drawings;
};

// Interprets one operation list: the page's (owner none, CTM identity, initial text state,
// depth 0) or a form's. Starts with an empty save stack and both text matrices at identity.
// Errors: the first PdfError met (resolving an /XObject entry, a form's resources, decoding a
// form, loading a font, the limits above); what the context collected is not rolled back.
std::expected<void, PdfError> interpret_content(InterpretContext& context, const std::vector<ContentOp>& ops,
                                                const PdfDictionary& fonts, const PdfDictionary& xobjects,
                                                const ContentOwner& owner, const Matrix& ctm, TextState text_state,
                                                std::uint64_t depth);

// How a resumed interpretation ended: after `ops_done` operations where `joins` accepted, or at
// the end of the list (none); refused at a painting operation (Do, BI), which changes what was
// recorded before it and so cannot be taken up.
struct ResumeEnd {
    std::optional<std::uint32_t> joined_at;
    bool refused = false;
};

// Goes on with the page's own list (owner none, depth 0) from `from`, as interpret_content would
// have gone on there, the context holding only what comes after `from` (its counts start from
// nothing but its work, which goes on from `from.work`). After each operation that could be a
// resume point where the text matrices are set, `joins(ops_done, state)` may end the run there. Resume points are
// recorded as interpret_content records them, counted from `from`. Errors: those of interpret_content.
std::expected<ResumeEnd, PdfError> resume_page_content(
    InterpretContext& context, const std::vector<ContentOp>& ops, const PdfDictionary& fonts,
    const PdfDictionary& xobjects, const ResumePoint& from,
    const std::function<bool(std::uint32_t ops_done, const InterpreterState& state)>& joins);

// Whether an opaque image of box `image` hides a glyph of box `glyph` (the cover test).
bool lies_within(const Box& glyph, const Box& image);

// Where one shown string lies in the content.
struct StringLocation {
    std::optional<std::uint32_t> tj_element;
    std::uint32_t op_index = 0;
    ContentOwner owner;
};

// Shows one string: records its codes and moves the text matrix. Nothing happens before a
// successful Tf. Errors: of cached_font and the glyph limit.
std::expected<void, PdfError> show_text_string(InterpretContext& context, const PdfDictionary& fonts,
                                               const TextState& text_state, const Matrix& ctm, Matrix& text_matrix,
                                               std::string_view bytes, const StringLocation& location);

// The font under `key`, loaded from the /Font resource `resource_name` on a miss. A name that is
// absent or not a dictionary loads an empty dictionary, named "{} (нет в ресурсах)" and refused
// with "шрифт не найден в ресурсах страницы". Errors: resolving the entry, loading the font,
// and Corrupt when the page's fonts grow past kMaxPageFontTableEntries.
std::expected<const PdfFont*, PdfError> cached_font(const PdfDocument& document, const PdfDictionary& fonts,
                                                    FontCache& cache, const std::string& key,
                                                    const std::string& resource_name);

struct ResourceDictionaries {
    PdfDictionary fonts;
    PdfDictionary xobjects;
};

// The /Font and /XObject sub-dictionaries of a resource dictionary, each resolved; empty when
// absent or not a dictionary. Errors: of resolving them.
std::expected<ResourceDictionaries, PdfError> resource_fonts_and_xobjects(const PdfDocument& document,
                                                                          const PdfDictionary& resources);

}  // namespace velkora::pdf
