#pragma once
// The record of one word change on a page, as the edit log keeps it.
//
// A word edit never changes a document's source bytes: it is applied to the parsed PDF held in
// memory and kept in the document's edit log (velkora-documents/edit_log.hpp), from which every
// replay puts it into a fresh parse again. Records are plain values; the pictures they carry are
// immutable and shared, so copying a record (with a copy of the log, for instance) never copies
// picture bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-documents/recognition_state.hpp"

namespace velkora {

// An encoded picture that nothing changes once it is made; shared by every record holding it.
using SharedJpeg = std::shared_ptr<const pdf::JpegImage>;

// A colour with components from 0 to 1.
using RgbColor = pdf::RgbColor;

// What hides the old ink of a word on a scan.
struct NoCover {
    friend bool operator==(const NoCover&, const NoCover&) = default;
};
struct FilledCover {  // a filled rectangle over the word's box
    friend bool operator==(const FilledCover&, const FilledCover&) = default;
};
struct TextSizedCover {  // a rectangle sized to the printed text
    friend bool operator==(const TextSizedCover&, const TextSizedCover&) = default;
};
struct PatchCover {  // a patch of clean paper cut from the picture, placed over `box`
    SharedJpeg image;
    pdf::PdfRect box;
    double turn = 0.0;  // degrees: the picture's own turn; patches are cut from the page upright

    friend bool operator==(const PatchCover&, const PatchCover&) = default;
};
using CoverShape = std::variant<NoCover, FilledCover, TextSizedCover, PatchCover>;

// A recognised word of a scanned page (PDF user space, y upwards).
using ScanWord = RecognizedWord;

// What is needed to print (or only to cover) one word over a scanned page again, exactly as it
// was printed the first time.
struct ScanWordEdit {
    std::optional<double> size;     // font size in PDF units
    std::optional<double> descent;  // baseline height above the bottom of `text_box`
    std::string face;               // font-set face printed in; empty for an erase-only edit
    std::string old_text;           // the word before the edit, the reference text of the print
    CoverShape cover;
    pdf::PdfRect text_box;                // the replaced word's box: the print goes into it, the cover over it
    RgbColor paper;                       // colour of the cover
    RgbColor ink;                         // colour of the printed text
    std::array<double, 4> look_bounds{};  // handed on unchanged to the printer
    // The recognised word before the edit, for undo; for a text-layer word: its text, no face,
    // `text_box` as its box and its baseline's angle. Its angle rotates print and cover.
    ScanWord old_word;
    std::uint64_t index = 0;  // the ScanWord's index in the page's results, or the PdfWord's
    // Where the new word was printed (user space): its print is the page word that shows its text
    // there. None for an erase-only edit.
    std::optional<pdf::PdfRect> printed_box;
    // An erase-only edit of a corrected word: the page word (id) that the correction printed,
    // whose text it removes; the correction's own cover still hides the old ink.
    std::optional<std::uint64_t> printed_word;
    bool layer_word = false;  // a word of the page's own text layer, not a recognised one
    bool underline = false;
    bool strike = false;
    bool erase_only = false;  // only covered, nothing printed (deletion of a scan word)
};

// One recorded word change.
struct WordEdit {
    std::optional<ScanWordEdit> scan;  // absent for a word of a digital page's content stream
    std::string text;                  // the new text; empty for a deletion
    // Digital word: the edit's `face` argument unchanged (none, "same" or a face name); scan
    // word: the face it was printed in (none for an erase-only edit).
    std::optional<std::string> face;
    std::uint64_t page = 0;  // the page's identity (velkora-documents/edit_log.hpp)
    // The PdfWord's index in the page's word list (digital and text-layer words), or the
    // ScanWord's index in the page's recognition results.
    std::uint64_t word = 0;
    double x = 0.0;  // x0, y0 of the edited word's box when the edit was made
    double y = 0.0;
    // Where the edited word's first glyph started on its baseline, for a word of a digital page:
    // the new text starts there too, whatever font it is set in, while its box may start higher
    // or lower than the old word's.
    std::optional<pdf::Point> origin;
    bool deletion = false;  // a digital word whose text is removed from the content stream
    // Given when the edit is recorded: 1 for a document's first word edit, rising by one for
    // every later one and never reused, so it names one edit of the log for good.
    std::uint64_t sequence = 0;
};

// The font-set face a word was set in: its name (the id used in edits) and its label.
struct FaceChoice {
    std::string name;
    std::string label;

    friend bool operator==(const FaceChoice&, const FaceChoice&) = default;
};

// Positions closer than this on both axes are the same word.
inline constexpr double kSameWordDistance = 0.5;

}  // namespace velkora
