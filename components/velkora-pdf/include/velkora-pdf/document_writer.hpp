#pragma once
// The whole-document writer: a parsed document, with every change stored in it, as the bytes of
// a complete new file.
//
// Only what the trailer's /Root and /Info (when a reference) reach is kept. Objects are numbered
// anew in the order a breadth-first walk finds them (the catalog is 1, the information dictionary
// 2), written as ordinary indirect objects of generation 0 (object streams and cross-reference
// streams disappear) and listed in one classic table with 20-byte lines. Pages that are no longer
// in the document's page table are left out: references to them, such as outline destinations or
// annotations' /P, become null.
//
// Without encryption the output depends only on the document's objects, so one document always
// gives the same bytes; with an EncryptionSetup every string and stream is encrypted with its
// ciphers under the object's new number, and the /Encrypt dictionary is written last, in the
// clear.
//
// The document is only read, through load_object; several writers may run on one document at
// once. The file is built in memory and returned whole.

#include <expected>
#include <string>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/encrypt_write.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// The bytes of the whole document, encrypted when `encryption` is given (borrowed for the call).
// Errors: Corrupt "в трейлере нет ссылки /Root" when /Root is absent or not a reference; the
// error of load_object for a reachable object that cannot be read; the errors of encrypt_object.
// Nothing is written on failure and the document is never changed.
std::expected<std::string, PdfError> write_full_document(
    const PdfDocument& doc, const EncryptionSetup* encryption = nullptr);

}  // namespace velkora::pdf
