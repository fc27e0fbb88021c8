#pragma once
// Encryption on write: the standard security handler at revision 6 with AES-256 for every string
// and stream, as a protected save writes it.
//
// build_encryption makes the keys and the /Encrypt dictionary of one save; the whole-document
// writer then encrypts each renumbered object with encrypt_object just before writing it, writes
// the /Encrypt dictionary unencrypted as its last object and puts `document_id` into the
// trailer's /ID twice. The owner password is never the user's: without one, 16 random bytes
// serve, so the file opens with the user password only. /P grants every permission.
//
// Every string and stream is encrypted with the file key itself (no per-object key), each with a
// fresh random initialisation vector, so two saves of one document never give the same bytes.
// Pure functions apart from the random source; callable from any thread.

#include <expected>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

// Passwords count with their first 127 bytes, when written and when opened.
inline constexpr std::size_t kMaxPasswordBytes = 127;
inline constexpr std::size_t kFileKeyBytes = 32;
inline constexpr std::size_t kDocumentIdBytes = 16;

// The keys and dictionary of one protected save; owned by the save and dropped once the file is
// written. Holds the file key in the clear: never log or keep it.
struct EncryptionSetup {
    std::string file_key;         // 32 random bytes, the AES-256 key of every string and stream
    PdfDictionary encrypt_dict;   // /CF, /EncryptMetadata, /Filter, /Length, /O, /OE, /P, /Perms,
                                  // /R, /StmF, /StrF, /U, /UE, /V
    std::string document_id;      // 16 random bytes for the trailer's /ID
};

// Builds the setup for a user password and an owner password (empty: a random one). An empty
// user password is accepted and opens without asking. Error: EditFailed "нет случайных чисел:
// ..." when the random source fails.
std::expected<EncryptionSetup, PdfError> build_encryption(std::string_view user_password,
                                                          std::string_view owner_password);

// Encrypts every string inside `value` and the body of every stream, in place; a stream whose
// dictionary has /Type /XRef is left as it is, body and dictionary. /Length is not touched (the
// object writer sets it). Errors: those of encrypt_bytes.
std::expected<void, PdfError> encrypt_object(std::string_view file_key, PdfObject& value);

// AES-256-CBC of `plain` under the 32-byte `file_key`, PKCS#7-padded, with a random 16-byte
// initialisation vector in front: 16 + 16 * (size / 16 + 1) bytes. Errors: EditFailed "нет
// случайных чисел: ..." when the random source fails, EditFailed when the key is not 32 bytes.
std::expected<std::string, PdfError> encrypt_bytes(std::string_view file_key,
                                                   std::string_view plain);

}  // namespace velkora::pdf
