#pragma once
// The text-edit undo stack of a document: replaying one recorded word edit, recording a new one,
// and the lookups that find an earlier edit of the same word.
//
// Threads: everything here runs inside a command that holds the document's lock; the stack, its
// groups, the note and the sequence counter are read and changed only under it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora/words/edit/word_edit.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/fonts.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

// The face argument that keeps a word's own font.
inline constexpr std::string_view kOwnFontFace = "same";

// Puts one recorded edit into `doc`, changing it in place. Outcome: none, or the font-set face
// the word was set in. A digital word is rewritten in its content stream: a deletion removes its
// text with its own font; otherwise its face chooses the font (none: its own, or a face of the
// set for letters it lacks; "same": its own; a name: that face of the set, which must exist; a
// name without a font set: its own; a name missing from the set: NoSuchFace). A scan edit without
// a loaded font set fails with FontSetNotLoaded; every other failure is that of the operation
// that refused.
std::expected<std::optional<FaceChoice>, AppError> apply_word_edit(pdf::PdfDocument& doc,
                                                                      const FontSet* fonts,
                                                                      const WordEdit& edit);

// Records an edit that was applied successfully: gives it the document's next word-edit
// sequence, sets the note ("подставлен шрифт {label}" with a substitute face, cleared without
// one) and logs "правка: стр. {} слово {} набрано шрифтом {} ({})" for a substitute face, then
// pushes it on top of `text_edits`. Returns the sequence given.
std::uint64_t record_word_edit(DocumentServices& services, OpenDocument& document, WordEdit edit,
                               const std::optional<FaceChoice>& outcome);

// Pushes an edit with the next sequence and nothing else; for edits that set their own note and
// log line (scan edits). Returns the sequence given.
std::uint64_t push_word_edit(OpenDocument& document, WordEdit edit);

// The position of the newest edit on `page` whose x and y both lie within kSameWordDistance of
// (x, y), or none.
std::optional<std::size_t> find_last_at_position(const std::vector<WordEdit>& edits,
                                                 std::uint64_t page, double x, double y);

// The first word with this index that is both covered and editable (a word of a text layer), or
// null. The result points into `words`.
const pdf::PdfWord* find_word_by_index(const std::vector<pdf::PdfWord>& words,
                                       std::uint64_t index);

// The sequence of the top edit of the stack, or 0 when it is empty.
std::uint64_t top_word_edit_sequence(const OpenDocument& document);

}  // namespace velkora
