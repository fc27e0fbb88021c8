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
// The document is only read, through load_object_outline; several writers may run on one
// document at once. The data of a stream that the file holds unencrypted and that was not changed
// is taken from the document's bytes as it lies there: it is neither copied into the objects read
// nor kept in the document's cache. write_full_document_to hands the file on in pieces as it is
// made; write_full_document returns it whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/encrypt_write.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// The bytes of the whole document, encrypted when `encryption` is given (borrowed for the call).
// Errors: Corrupt "в трейлере нет ссылки /Root" when /Root is absent or not a reference; the
// error of load_object for a reachable object that cannot be read; the errors of encrypt_object.
// Nothing is written on failure and the document is never changed.
std::expected<std::string, PdfError> write_full_document(const PdfDocument& doc,
                                                         const EncryptionSetup* encryption = nullptr);

// Takes the next piece of the output; answers false to stop the writing. A piece is valid only
// during the call.
using OutputSink = std::function<bool(std::string_view piece)>;

// About the size of the pieces an OutputSink gets; a stream's data of this size or more may come
// as one piece of its own.
inline constexpr std::size_t kOutputPieceSize = 64 * 1024;

// The bytes write_full_document gives, handed to `sink` in order, and their number. Every object
// is read and the numbering settled before the first piece, so the errors of reading come with
// nothing handed on; only those of encrypt_object can come later, after some pieces.
// Errors: those of write_full_document; EditFailed "вывод файла прерван" when the sink answers
// false. A failure leaves what reached the sink incomplete.
std::expected<std::uint64_t, PdfError> write_full_document_to(const PdfDocument& doc, const OutputSink& sink,
                                                              const EncryptionSetup* encryption = nullptr);

}  // namespace velkora::pdf
