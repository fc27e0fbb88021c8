#pragma once
// The cryptographic building blocks of the standard security handler, in exactly the forms the
// PDF format uses them: MD5 over several pieces, RC4, AES-CBC with the initialisation vector in
// front of the data and PKCS#7 padding, AES-256-CBC with a zero initialisation vector and no
// padding, and the password hash of revisions 5 and 6.
//
// Byte strings are held in std::string as raw bytes. None of these functions reports an error:
// input that does not fit gives an empty result, which callers treat as data. All are pure and
// may be called from any thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pdf {

// The 16-byte MD5 digest of the pieces taken one after another.
std::string md5_digest(std::initializer_list<std::string_view> pieces);

// The 32-byte SHA-256 digest of the pieces taken one after another.
std::string sha256_hash(std::initializer_list<std::string_view> pieces);

// The data XORed with the RC4 key stream of `key`; encrypting and decrypting are the same
// operation. An empty key schedules like a key of one zero byte; only the first 256 bytes of a
// longer key take part, as in RC4's own key schedule.
std::string rc4_apply(std::string_view key, std::string_view data);

// AES-CBC decryption of `data`, whose first 16 bytes are the initialisation vector, with the
// PKCS#7 padding removed. The key length picks AES-128 (16 bytes) or AES-256 (32 bytes). Empty
// when the data is shorter than 32 bytes or not a multiple of 16 long, the key has another
// length, or the padding is not valid (also when the whole plaintext is padding).
std::string aes_cbc_decrypt(std::string_view key, std::string_view data);

// aes_cbc_decrypt, telling apart data that cannot be decrypted (none) from data that decrypts to
// nothing (an empty string): the initialisation vector alone, 16 bytes, also counts as nothing.
std::optional<std::string> aes_cbc_try_decrypt(std::string_view key, std::string_view data);

// AES-CBC encryption of `data` padded by PKCS#7 (1 to 16 bytes, a whole block when the length is
// already a multiple of 16) under a 16- or 32-byte key and the 16-byte `iv`. The result is the
// initialisation vector followed by the ciphertext. Empty when the key or the vector has another
// length.
std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data);

// AES-256-CBC decryption with a zero initialisation vector and no padding removed (the /UE and
// /OE values). Empty when the key is not 32 bytes, the data is empty, or its length is not a
// multiple of 16; otherwise as long as the data.
std::string aes_decrypt_no_iv(std::string_view key, std::string_view data);

// AES-256-CBC encryption with a zero initialisation vector and no padding added (the /UE and /OE
// values, 32 bytes). A single block gives that block's AES-256-ECB encryption, which is how the
// /Perms value is made. Empty when the key is not 32 bytes, the data is empty, or its length is
// not a multiple of 16.
std::string aes_encrypt_no_iv(std::string_view key, std::string_view data);

// The 32-byte password hash of revisions 5 and up. `password` is used unchanged (the caller cuts
// it to 127 bytes, no normalisation), `salt` is 8 bytes and `extra` empty or the 48 bytes of
// /U. Revision 5 takes a single SHA-256 of password, salt and extra bytes; every other revision
// runs the iterated SHA-2/AES hash of revision 6 (at least 64 rounds).
std::string hash_r6_password(std::string_view password, std::string_view salt, std::string_view extra,
                             std::int64_t revision);

}  // namespace velkora::pdf
