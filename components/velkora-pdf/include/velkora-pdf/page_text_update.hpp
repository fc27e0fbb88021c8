#pragma once
// A page's interpretation made again after its content changed, from the interpretation before
// the change, as an editor that rewrites one operation after another needs it.
//
// The operations before the changed bytes are kept, and the tokenizer starts again at the end of
// the last of them; it stops as soon as an operation ends where one ended before, past the
// change, and the operations after it are kept with their offsets moved. The interpreter starts
// again at the last resume point before the first changed operation, with the state it held
// there, and stops at the first resume point past the change where it holds what the earlier
// interpretation held at the same operation; what follows is kept, its operation indexes moved.
// Words are grouped again from the last word before the change up to the first place past it
// where both groupings start a word. The result is that of a fresh interpretation, value for
// value: where that cannot be shown (an image or form painted in the changed part, a font looked
// up there that the earlier one did not hold at that point, a resource the earlier one read that
// is no longer the same, a limit within reach), the update refuses and the caller interprets
// afresh.
//
// Runs on the caller's thread and only reads the document.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/gap_vector.hpp"
#include "velkora-pdf/joined_content.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/page_words.hpp"

namespace velkora::pdf {

class PdfDocument;

// Pages with more glyphs than this keep no trace: they are interpreted afresh after a change.
inline constexpr std::size_t kMaxTracedGlyphs = std::size_t{1} << 16;

// What a kept interpretation of a page carries beside its PageTextScan for the update.
struct PageTextTrace {
    std::vector<ResumePoint> resume_points;  // by ascending ops_done, the first at 0
    GapVector<PositionedGlyph> glyphs;       // as the interpreter recorded them
    std::vector<std::uint32_t> word_starts;  // index in `glyphs` of each word's first glyph
    std::vector<Box> covers;                 // the opaque images painted, in order
    PdfDictionary resources;                 // the page's resource dictionary as read
    ResourceDictionaries dictionaries;       // its /Font and /XObject as read
    std::uint64_t work = 0;
    std::uint64_t content_bytes = 0;
};

// What the page holds now: its joined content and its resources.
struct PageInputs {
    JoinedContent content;
    PdfDictionary resources;
    ResourceDictionaries dictionaries;
};

// The page's joined content and resources as a fresh interpretation reads them, with the decoded
// size of its content in `content_bytes` (also when it is refused as too large). Errors: those
// of extract_page_text before the interpretation proper.
std::expected<PageInputs, PdfError> read_page_inputs(const PdfDocument& document, std::uint64_t page_index,
                                                     std::uint64_t& content_bytes);

// A fresh interpretation of a page, as extract_page_text makes it, with its trace.
struct TracedPageText {
    PageTextScan scan;
    PageTextTrace trace;
};
std::expected<TracedPageText, PdfError> interpret_traced(const PdfDocument& document, std::uint64_t page_index);

// Makes `scan` and `trace`, the interpretation of a page and its trace before a change, those
// of the page as `now` gives it. False when the update refuses (see above); `scan` and `trace`
// are then left in no useful state.
bool update_page_text(const PdfDocument& document, PageTextScan& scan, PageTextTrace& trace, PageInputs now);

}  // namespace velkora::pdf
