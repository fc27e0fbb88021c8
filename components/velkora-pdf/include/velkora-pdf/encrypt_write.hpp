#pragma once
// Encryption on write. A new protection is the standard security handler at revision 6 with
// AES-256 for every string and stream; a save that keeps a file's protection writes the handler
// the file was opened with again, whatever its revision and ciphers (kept_security.hpp).
//
// build_encryption makes the keys and the /Encrypt dictionary of a new protection; the
// whole-document writer then encrypts each renumbered object with encrypt_object just before
// writing it, writes the /Encrypt dictionary unencrypted as its last object and puts
// `document_id` into the trailer's /ID twice. Without an owner password 16 random bytes serve, so
// the file opens with the user password only. /P is the caller's (every permission by default).
//
// Under AES-256 every string and stream is encrypted with the file key itself (no per-object
// key), each with a fresh random initialisation vector, so two saves of one document never give
// the same bytes. Pure functions apart from the random source; callable from any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

// Passwords count with their first 127 bytes, when written and when opened.
inline constexpr std::size_t kMaxPasswordBytes = 127;
inline constexpr std::size_t kFileKeyBytes = 32;
inline constexpr std::size_t kDocumentIdBytes = 16;

// Every permission bit set (FFFFFFFC).
inline constexpr std::int32_t kAllPermissions = -4;

// The keys and dictionary of one protected save. Holds the file key in the clear: never log it;
// an open document keeps the one its file was written with, to write it again.
struct EncryptionSetup {
    // A new protection: 32 random bytes, the AES-256 key of every string and stream.
    std::string file_key;
    // A new protection: /CF, /EncryptMetadata, /Filter, /Length, /O, /OE, /P, /Perms, /R, /StmF,
    // /StrF, /U, /UE, /V.
    PdfDictionary encrypt_dict;
    // The trailer's /ID: 16 random bytes for a new protection; a kept handler of revisions 2 to 4
    // needs the first /ID it was opened with, since its key depends on it.
    std::string document_id;
    CryptMethod string_method = CryptMethod::AesV3;
    CryptMethod stream_method = CryptMethod::AesV3;
    bool encrypt_metadata = true;  // false: /Type /Metadata streams stay in the clear
};

// Builds the setup for a user password, an owner password (empty: a random one) and the
// permissions /P (also stated in /Perms). An empty user password is accepted and opens without
// asking. Error: EditFailed "нет случайных чисел: ..." when the random source fails.
std::expected<EncryptionSetup, PdfError> build_encryption(std::string_view user_password,
                                                          std::string_view owner_password,
                                                          std::int32_t permissions = kAllPermissions);

// Encrypts every string inside `value` and the body of every stream, in place; a stream whose
// dictionary has /Type /XRef is left as it is, body and dictionary. /Length is not touched (the
// object writer sets it). Errors: those of encrypt_bytes.
std::expected<void, PdfError> encrypt_object(std::string_view file_key, PdfObject& value);

// Encrypts `value`, written as object `id`, in place with the setup's ciphers: RC4 and AESV2 with
// the key of that object, AESV3 with the file key. Cross-reference streams stay as they are, and
// so do /Type /Metadata streams when the setup leaves metadata in the clear. Errors: EditFailed
// "нет случайных чисел: ..." when the random source fails, EditFailed for an AESV3 key that is
// not 32 bytes.
std::expected<void, PdfError> encrypt_object(const EncryptionSetup& setup, ObjectId id, PdfObject& value);

// AES-256-CBC of `plain` under the 32-byte `file_key`, PKCS#7-padded, with a random 16-byte
// initialisation vector in front: 16 + 16 * (size / 16 + 1) bytes. Errors: EditFailed "нет
// случайных чисел: ..." when the random source fails, EditFailed when the key is not 32 bytes.
std::expected<std::string, PdfError> encrypt_bytes(std::string_view file_key, std::string_view plain);

}  // namespace velkora::pdf
