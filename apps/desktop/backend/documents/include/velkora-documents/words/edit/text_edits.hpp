#pragma once
// The word edits of a document's edit log: putting one recorded word edit into a parsed PDF,
// recording a new one, and the lookups that find an earlier edit of the same word.
//
// Threads: everything here runs inside a command that holds the document's lock; the log, the
// note and the sequence counter are read and changed only under it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/fonts.hpp"
#include "velkora-documents/words/edit/word_edit.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// The face argument that keeps a word's own font.
inline constexpr std::string_view kOwnFontFace = "same";

// Puts one recorded edit into page `page` of `doc` (the page its identity names there), changing
// it in place. Outcome: none, or the font-set face
// the word was set in. A digital word is rewritten in its content stream: a deletion removes its
// text with its own font; otherwise its face chooses the font (none: its own, or a face of the
// set for letters it lacks; "same": its own; a name: that face of the set, which must exist; a
// name without a font set: its own; a name missing from the set: NoSuchFace). A scan edit without
// a loaded font set fails with FontSetNotLoaded; every other failure is that of the operation
// that refused.
std::expected<std::optional<FaceChoice>, AppError> apply_word_edit(pdf::PdfDocument& doc, const FontSet* fonts,
                                                                   const WordEdit& edit, std::uint64_t page);

// Records an edit that was applied successfully: sets the note ("подставлен шрифт {label}" with
// a substitute face, cleared without one) and logs "правка: стр. {} слово {} набрано шрифтом {}
// ({})" for a substitute face, then records it as a step of its own, which gives it the next
// word-edit sequence. Returns the sequence given.
std::uint64_t record_word_edit(DocumentServices& services, OpenDocument& document, WordEdit edit,
                               const std::optional<FaceChoice>& outcome);

// Records an edit as a step of its own with the next sequence and nothing else; for edits that
// set their own note and log line (scan edits). Returns the sequence given.
std::uint64_t push_word_edit(OpenDocument& document, WordEdit edit);

// The position in `edits` (oldest first) of the newest edit on the page with identity `page`
// whose x and y both lie within kSameWordDistance of (x, y), or none.
std::optional<std::size_t> find_last_at_position(std::span<const WordEdit* const> edits, std::uint64_t page, double x,
                                                 double y);

// Whether `word` is the print of scan edit `edit`: it shows the edit's text, and the middle of its
// box lies within the box the edit printed in, whatever the print's size.
bool is_print_of(const WordEdit& edit, const pdf::PdfWord& word);

// The position in `edits` (oldest first) of the newest edit on the page with identity `page` of
// the word that now shows there: one made where the word's box starts (as find_last_at_position),
// where its first glyph starts on its baseline, or the scan edit that printed it (is_print_of).
std::optional<std::size_t> find_last_of_word(std::span<const WordEdit* const> edits, std::uint64_t page,
                                             const pdf::PdfWord& word);

// The index of the first word of the page whose box corner (x0, y0) lies within 0.5 of (x, y)
// on both axes; none when no word does or the words cannot be read.
std::optional<std::uint64_t> find_word_at_point(const pdf::PdfDocument& doc, std::uint64_t page, double x, double y);

// The newest scan edit of recognised word `index` of the page with identity `page` in `edits`
// (oldest first), or null.
const WordEdit* newest_recognised_word_edit(std::span<const WordEdit* const> edits, std::uint64_t page,
                                            std::uint64_t index);

// The recognised word whose correction printed `word`, a word of the page with identity `page`:
// that of the newest correction of a recognised word of the page in `edits` (oldest first) whose
// print `word` is (is_print_of); none when no correction printed it.
std::optional<std::uint64_t> drawn_recognised_word(std::span<const WordEdit* const> edits, std::uint64_t page,
                                                   const pdf::PdfWord& word);

// The first word with this index that is both covered and editable (a word of a text layer), or
// null. The result points into `words`.
const pdf::PdfWord* find_word_by_index(const std::vector<pdf::PdfWord>& words, std::uint64_t index);

}  // namespace velkora
