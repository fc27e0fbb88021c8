#pragma once
// Putting a recorded edit of a scanned page into a parsed document again: the cover over the old
// ink and, unless the edit only erases, the word printed over it, exactly as the first time; for
// a word of the page's own text layer also its invisible text.

#include <cstdint>
#include <expected>
#include <optional>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/text_replacement.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/fonts.hpp"
#include "velkora-documents/words/edit/word_edit.hpp"

namespace velkora::words {

// Replays `edit` (its scan part present) onto page `page` of `doc`. Outcome: the face a printed word is set in
// (its name again as label when the set lacks it); none for an erase-only edit. Errors:
// NoSuchFace for a layer word's face the set lacks; the PDF errors of rewriting, painting and
// printing.
std::expected<std::optional<FaceChoice>, AppError> apply_scan_edit(pdf::PdfDocument& doc, const FontSet& fonts,
                                                                   const WordEdit& edit, std::uint64_t page);

// The paint operation of a scan print's cover: its shape over `text_box`, rotated by the old
// word's angle, in the paper colour.
pdf::OverlayOp cover_op(const ScanWordEdit& print);

// The request that prints `text` as the scan print says.
pdf::TextReplacement scan_text_replacement(const ScanWordEdit& print, const std::string& text);

// The label of face `name` in the set, or the name itself.
std::string face_label(const FontSet& fonts, const std::string& name);

}  // namespace velkora::words
