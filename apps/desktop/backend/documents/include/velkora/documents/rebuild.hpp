#pragma once
// The rebuild of a document's current PDF from its source bytes and its records.
//
// The source bytes are parsed afresh and the records replayed onto the parse in a fixed order:
// the page plan, then the enhanced pictures (while applied) in ascending page order, then the
// word edits and the page edits in the order they were made (a page edit carries the word-edit
// sequence of its making, so a word edited after a redaction is replayed after it). On success
// the parse becomes `pdf`; on the first failure `pdf` stays as it was.
//
// Threads: runs on the caller's thread, which holds the document's lock; takes no lock of its own
// and never calls PDFium.

#include <cstdint>
#include <expected>
#include <string>

#include "velkora-pdf/document.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/edits/page_records.hpp"
#include "velkora/fonts.hpp"

namespace velkora {

struct OpenDocument;

// What a replay keeps of what it reads. Reusing: fonts, page interpretations and the data of
// changed streams serve every later step for as long as none of the objects they were read from
// changes, and changed streams are compressed once, when their bytes are first needed. Plain:
// every step reads afresh and compresses what it changes at once. Both give the same PDF, byte
// for byte; Plain is there to show it.
enum class ReplayReads : std::uint8_t { Reusing, Plain };

// Raises `revision` by one first (also when the rebuild then fails), then rebuilds as above.
// Error: that of the first failing step (a PDF error, or a word edit's error).
std::expected<void, AppError> rebuild_document_pdf(OpenDocument& document, const FontSet* fonts,
                                                   ReplayReads reads = ReplayReads::Reusing);

// Replays one page operation onto `doc`. Error: the operation's PDF error.
std::expected<void, AppError> replay_page_op(pdf::PdfDocument& doc, const PageOp& op);

// Appends a page edit stamped with the document's current word-edit sequence.
void record_page_edit(OpenDocument& document, PageEdits edit);

}  // namespace velkora
