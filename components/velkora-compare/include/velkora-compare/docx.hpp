#pragma once
// The text of a DOCX file: the paragraphs and table rows of its main document part.

#include <expected>
#include <string>
#include <string_view>

#include "velkora-compare/document.hpp"
#include "velkora-compare/source_error.hpp"

namespace velkora::compare {

// Reads "word/document.xml" of the archive (nothing else: no headers, footers, notes, styles or
// numbering). A body paragraph becomes a paragraph block, its line breaks cutting it into
// lines; a table row becomes a table-row block of one line, its non-empty cells joined by one
// space (the paragraphs of a cell joined by one space too). Texts of runs are joined as they
// stand; a tab gives a space; deleted text and field instructions are not read. Each nesting
// level (a text box inside a paragraph, a table inside a cell) keeps its own text, so the
// enclosing paragraph or row keeps what it had; the fallback copy of alternate content is
// skipped, so a text box is read once.
// Errors (kind, cause): the archive's, as "docx: {}" (mostly ArchiveUnreadable, Damaged);
// MissingPart, "docx: нет word/document.xml", when the member is absent, encrypted or cannot be
// opened; TooLarge, "docx: часть word/document.xml больше 128 МиБ"; MalformedXml with the XML
// description ("XML word/document.xml…") alone.
std::expected<CompareDocument, SourceReadError> read_docx_text(std::string name, std::string_view bytes,
                                                               bool ignore_case, bool ignore_punct);

}  // namespace velkora::compare
