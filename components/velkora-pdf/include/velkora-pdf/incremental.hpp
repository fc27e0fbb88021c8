#pragma once
// The incremental update, and the signature test that decides when a save uses it.
//
// write_incremental_update appends to a document's source bytes every object of its table of
// changed objects, a cross-reference section of the same kind as the file's newest one (a
// classic table, or an uncompressed cross-reference stream that lists itself) and a trailer
// whose /Prev names the file's last "startxref". The source bytes stay an exact prefix of the
// result, so a signature over them stays valid. Only changed objects are serialised: the cost
// grows with the changes, not with the document.
//
// Both functions only read the document (the changed objects through a snapshot taken under its
// lock) and may run on any thread beside other readers.

#include <expected>
#include <string>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// The source bytes followed by the update; exactly the source bytes when nothing was changed,
// encrypted or not. No object number is taken from the document. Error: EditFailed
// "зашифрованный файл сохраняется только полной перезаписью" for an encrypted file with changes.
std::expected<std::string, PdfError> write_incremental_update(const PdfDocument& doc);

// Whether the catalog's /AcroForm announces signatures (/SigFlags with its lowest bit set) or
// one of the top-level /Fields is a signature field with a /V entry. Kids of fields are not
// searched. Every read error counts as unsigned.
bool document_is_signed(const PdfDocument& doc);

}  // namespace velkora::pdf
