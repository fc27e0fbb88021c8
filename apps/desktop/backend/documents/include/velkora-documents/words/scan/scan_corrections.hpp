#pragma once
// Correcting words on scanned pages without touching the scan: the old word is hidden under a
// patch of clean paper and the new word printed over it as real text in the face of the font set
// most like the old print. A recognised word keeps the recognition results in step (search,
// export and the word layer see the new word); a word of the page's own text layer also gets its
// invisible text rewritten. Each correction is one edit with its print, a step of the edit log
// replayed by every rebuild.
//
// Threads: called with the document's lock held; the recognition lock is taken only for the short
// reads and writes of the results, never across rendering, planning, printing or a rebuild.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/words/layer/text_style.hpp"

namespace velkora {
struct DocumentServices;
struct OpenDocument;
}  // namespace velkora

namespace velkora::words {

// The text trimmed of white space at both ends. Error: OneWordWithoutSpaces when nothing is left
// or white space stands inside.
std::expected<std::string, AppError> single_word(std::string_view text);

// Prints `text` over recognised word `index` of the current page and answers the document's
// view; a word corrected before is printed on the document as the log without that correction
// makes it. The note tells the face and, when it was chosen by likeness, the likeness. Errors:
// FontSetNotLoaded, OneWordWithoutSpaces, StaleRecognition, NoRecognisedWord, and those of the
// replay, the plan and the printing. A failure leaves the log, the recognised word and the parsed
// PDF as they were (rebuilt from the log when a first correction touched it).
std::expected<Json, AppError> replace_scan_word(DocumentServices& services, OpenDocument& document, std::uint64_t index,
                                                std::string_view text, const std::optional<std::string>& face,
                                                const TextStyle& style);

// Prints `text` over `word`, a word of the current page's own text layer clicked at (x, y), and
// rewrites the layer word; the caller raises the revision and answers the view. Errors: those of
// the checks above, NoSuchFace, and the PDF errors of the page, the rewrite and the printing; the
// parsed PDF may then be half changed, and the caller rebuilds it.
std::expected<void, AppError> replace_layer_word(DocumentServices& services, OpenDocument& document,
                                                 const pdf::PdfWord& word, std::string_view text,
                                                 const std::optional<std::string>& face, const TextStyle& style,
                                                 double x, double y);

}  // namespace velkora::words
