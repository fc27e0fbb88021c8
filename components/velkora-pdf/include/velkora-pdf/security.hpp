#pragma once
// The standard (password) security handler, for reading: opens an /Encrypt dictionary with a
// password and decrypts the strings and streams of the objects loaded afterwards.
//
// Covers RC4 with 40- to 128-bit keys (revisions 2 to 4), AES-128 (crypt filter AESV2) and
// AES-256 (AESV3, revisions 5 and 6). Permission flags are not kept in the handler: /P only
// enters the key of revisions 2 to 4, and /Perms is never read; a save that keeps a file's
// security copies them with its /Encrypt dictionary (kept_security.hpp).
//
// Everything here is a pure function of its arguments; a CryptState never changes after
// read_encryption returns it and may be read from any number of threads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

// The cipher applied to one kind of data.
enum class CryptMethod : std::uint8_t {
    Identity,  // used as stored
    Rc4,       // RC4 with a per-object key (V 1 and 2, crypt filter method V2)
    AesV2,     // AES-CBC with a per-object key salted with "sAlT" (crypt filter method AESV2)
    AesV3,     // AES-CBC with the file key itself (crypt filter method AESV3)
};

// An opened security handler, owned by the document it was opened for.
struct CryptState {
    // 5 to 16 bytes up to revision 4; the decrypted /UE or /OE (32 bytes when well formed) above.
    std::string file_key;
    // The object number of /Encrypt when the trailer refers to it; that object is never decrypted.
    std::optional<std::uint32_t> encrypt_dict_number;
    // /EncryptMetadata: true unless it is the Boolean false.
    bool encrypt_metadata = true;
    CryptMethod string_method = CryptMethod::Identity;
    CryptMethod stream_method = CryptMethod::Identity;

    friend bool operator==(const CryptState&, const CryptState&) = default;
};

// Opens the handler. `first_id` is the first String of the trailer's /ID (empty when there is
// none); `password` the bytes as the user typed them, unnormalised. Tries the password as the
// user password, then as the owner password.
// Errors: UnsupportedEncryption (a /Filter other than /Standard, a /V other than 1, 2, 4, 5),
// Corrupt "словарь шифрования повреждён" (revision 5 or 6 with /U or /O shorter than 48 bytes),
// WrongPassword when neither password is accepted.
std::expected<CryptState, PdfError> read_encryption(const PdfDictionary& encrypt, std::string_view first_id,
                                                    std::string_view password,
                                                    std::optional<std::uint32_t> encrypt_dict_number);

// Whether `password` is the owner password of the handler: the one that opens the file with
// every right, whatever /P withholds. False for any other password and for a dictionary whose
// password entries are damaged. A password that is both the user and the owner password counts.
bool is_owner_password(const PdfDictionary& encrypt, std::string_view first_id, std::string_view password);

// The first String of the trailer's /ID (the array as stored, not resolved), or empty: the key
// of revisions 2 to 4 depends on it.
std::string first_document_id(const PdfDictionary& trailer);

// /P as its low 32 bits (0 when missing or not a whole number), and /R by the number rule.
std::int32_t encryption_permissions(const PdfDictionary& encrypt);
std::int64_t encryption_revision(const PdfDictionary& encrypt);

// The method of the crypt filter `name` in the /CF dictionary: Identity for no name, the name
// "Identity", a filter that is missing or not a dictionary, or a /CFM other than V2, AESV2 and
// AESV3.
CryptMethod find_crypt_filter_method(const PdfDictionary& crypt_filters, std::optional<std::string_view> name);

// The n-byte file key of revisions 2 to 4 for a password (n at most 16).
std::string compute_file_key(std::string_view password, std::string_view owner_entry, std::int32_t permissions,
                             std::string_view first_id, std::int64_t revision, bool encrypt_metadata,
                             std::size_t key_length);

// Whether a candidate file key of revisions 2 to 4 reproduces /U.
bool check_user_key(std::string_view file_key, std::string_view user_entry, std::string_view first_id,
                    std::int64_t revision);

// Decrypts an object loaded from the file as `number` `generation`, in place. The /Encrypt
// dictionary itself, cross-reference streams and, without /EncryptMetadata, /Type /Metadata
// streams stay as stored; every other stream has its body and the strings of its dictionary
// decrypted, every other value its strings. False when a stream's body could not be decrypted:
// it is then empty, and writing it would lose what the file holds.
bool decrypt_object(const CryptState& crypt, std::uint32_t number, std::uint16_t generation, PdfObject& object);

// Decrypts every String inside `value` (array elements and dictionary values, at any depth) with
// the string method, in place.
void decrypt_object_strings(const CryptState& crypt, std::uint32_t number, std::uint16_t generation, PdfObject& value);

// The key of one string or stream of object `number` `generation` under RC4 (aes false) or
// AESV2 (aes true): MD5 of the file key, the number's low 3 bytes and the generation's 2 bytes,
// little-endian, and "sAlT" for AES; its first min(file key length + 5, 16) bytes.
std::string object_key(std::string_view file_key, std::uint32_t number, std::uint16_t generation, bool aes);

// The stored bytes of one string or stream of object `number` `generation` decrypted. Never
// fails: AES data that cannot be decrypted (too short, not whole blocks, a key of another
// length, bad padding) gives an empty string.
std::string decrypt_bytes(std::string_view file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation,
                          std::string_view data);

// decrypt_bytes, or none for AES data that cannot be decrypted (empty data decrypts to nothing).
std::optional<std::string> try_decrypt_bytes(std::string_view file_key, CryptMethod method, std::uint32_t number,
                                             std::uint16_t generation, std::string_view data);

}  // namespace velkora::pdf
