/*
 * Sets up password encryption for a document and encrypts the strings and stream bodies of its
 * objects in place. build_encryption draws a random file key, wraps it under the user and the
 * owner password and returns it with the encryption dictionary and a document ID. The
 * encrypt_object overloads then walk an object down to its strings: one takes the bare 32-byte key
 * and uses AES-256 throughout, the other takes an EncryptionSetup and picks the cipher for strings
 * and streams separately. A failure stops the walk with earlier strings already encrypted, so an
 * object that returned an error must be discarded.
 */
#include "velkora-pdf/encrypt_write.hpp"

#include <cstdint>
#include <span>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/random.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

namespace {

constexpr std::int64_t kRevision = 6;
constexpr std::int64_t kVersion = 5;
constexpr std::int64_t kKeyBits = 256;
constexpr std::size_t kSaltBytes = 8;
constexpr std::size_t kAesBlockBytes = 16;
constexpr std::size_t kRandomOwnerPasswordBytes = 16;
constexpr std::size_t kPermsRandomBytes = 4;

// A failure of the random source goes up to the caller, so the zero-filled buffer is not taken for
// a key, salt or IV.
std::expected<std::string, PdfError> random_string(std::size_t size) {
    std::string bytes(size, '\0');
    VELKORA_TRY_VOID(fill_random(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), size)));
    return bytes;
}

// The cut counts bytes and may split a UTF-8 character. A shorter or empty password passes
// unchanged.
std::string_view first_password_bytes(std::string_view password) { return password.substr(0, kMaxPasswordBytes); }

PdfObject name(std::string bytes) { return PdfObject::make_name(std::move(bytes)); }
PdfObject integer(std::int64_t value) { return PdfObject::make_integer(value); }

PdfDictionary standard_crypt_filters() {
    PdfDictionary std_cf;
    std_cf.insert("AuthEvent", name("DocOpen"));
    std_cf.insert("CFM", name("AESV3"));
    // This length is in bytes, while /Length of the encryption dictionary itself counts bits
    // (kKeyBits).
    std_cf.insert("Length", integer(static_cast<std::int64_t>(kFileKeyBytes)));
    PdfDictionary filters;
    filters.insert("StdCF", PdfObject::make_dictionary(std::move(std_cf)));
    return filters;
}

// The permissions block of /Perms before encryption: /P as 64 bits little-endian (its sign
// extended), "T" for encrypted metadata, "adb", then four random bytes.
std::string permissions_block(std::int32_t p, std::string_view random_tail) {
    std::string block;
    const auto permissions = static_cast<std::uint64_t>(static_cast<std::int64_t>(p));
    // Lowest byte first: p = -4 gives FC followed by seven FF bytes.
    for (int i = 0; i < 8; ++i) block.push_back(static_cast<char>((permissions >> (8 * i)) & 0xFF));
    // With a four-byte tail the block has 8 + 4 + 4 = 16 bytes, one whole AES block, which
    // encryption without padding needs.
    block.append("Tadb");
    block.append(random_tail);
    return block;
}

PdfError bad_key_error() { return PdfError::edit_failed("ключ шифрования должен быть длиной 32 байта"); }

}  // namespace

std::expected<EncryptionSetup, PdfError> build_encryption(std::string_view user_password,
                                                          std::string_view owner_password, std::int32_t permissions) {
    VELKORA_TRY(std::string file_key, random_string(kFileKeyBytes));
    VELKORA_TRY(std::string random_owner, random_string(kRandomOwnerPasswordBytes));
    // An empty owner password would let anyone open the file with owner rights, so a random one
    // that is not returned takes its place. The view points into random_owner, which must live
    // until the owner hashes are done.
    const std::string_view owner = owner_password.empty() ? std::string_view(random_owner)
                                                          : first_password_bytes(owner_password);
    // One draw of 32 bytes is cut into four salts of 8. A validation salt serves to check a
    // password, a key salt to derive the key that wraps the file key, so the two hashes of one
    // password differ. The views below point into this string.
    VELKORA_TRY(std::string salts, random_string(4 * kSaltBytes));
    const std::string_view all_salts(salts);
    const std::string_view user_validation_salt = all_salts.substr(0, kSaltBytes);
    const std::string_view user_key_salt = all_salts.substr(kSaltBytes, kSaltBytes);
    const std::string_view owner_validation_salt = all_salts.substr(2 * kSaltBytes, kSaltBytes);
    const std::string_view owner_key_salt = all_salts.substr(3 * kSaltBytes, kSaltBytes);
    const std::string_view user = first_password_bytes(user_password);

    // /U is the hash followed by both user salts, 32 + 8 + 8 = 48 bytes. A reader takes the salts
    // from there to repeat the hashes.
    std::string u_entry = hash_r6_password(user, user_validation_salt, {}, kRevision);
    u_entry.append(user_validation_salt);
    u_entry.append(user_key_salt);
    // /UE and /OE hold the same file key, each wrapped under a key derived from its own password,
    // so either password recovers it.
    const std::string ue_entry = aes_encrypt_no_iv(hash_r6_password(user, user_key_salt, {}, kRevision), file_key);

    // The owner hashes take in the whole of /U, so u_entry must be complete, salts included,
    // before this line and unchanged until /OE is made.
    std::string o_entry = hash_r6_password(owner, owner_validation_salt, u_entry, kRevision);
    o_entry.append(owner_validation_salt);
    o_entry.append(owner_key_salt);
    const std::string oe_entry = aes_encrypt_no_iv(hash_r6_password(owner, owner_key_salt, u_entry, kRevision),
                                                   file_key);

    VELKORA_TRY(std::string perms_tail, random_string(kPermsRandomBytes));
    // Encrypted with the file key itself, so a reader holding the key can compare this block with
    // the plain /P. Both must come from the same permissions value.
    const std::string perms_entry = aes_encrypt_no_iv(file_key, permissions_block(permissions, perms_tail));

    PdfDictionary dict;
    dict.insert("CF", PdfObject::make_dictionary(standard_crypt_filters()));
    // Must agree with the "T" that permissions_block writes.
    dict.insert("EncryptMetadata", PdfObject::make_boolean(true));
    dict.insert("Filter", name("Standard"));
    dict.insert("Length", integer(kKeyBits));
    dict.insert("O", PdfObject::make_string(std::move(o_entry)));
    dict.insert("OE", PdfObject::make_string(oe_entry));
    dict.insert("P", integer(permissions));
    dict.insert("Perms", PdfObject::make_string(perms_entry));
    dict.insert("R", integer(kRevision));
    dict.insert("StmF", name("StdCF"));
    dict.insert("StrF", name("StdCF"));
    dict.insert("U", PdfObject::make_string(std::move(u_entry)));
    dict.insert("UE", PdfObject::make_string(ue_entry));
    dict.insert("V", integer(kVersion));

    // The ID takes no part in the keys above, so it can be drawn last.
    VELKORA_TRY(std::string document_id, random_string(kDocumentIdBytes));
    return EncryptionSetup{std::move(file_key), std::move(dict), std::move(document_id)};
}

// Each call draws a fresh IV, so equal plain texts under the same key give different results.
std::expected<std::string, PdfError> encrypt_bytes(std::string_view file_key, std::string_view plain) {
    if (file_key.size() != kFileKeyBytes) return std::unexpected(bad_key_error());
    VELKORA_TRY(std::string iv, random_string(kAesBlockBytes));
    return aes_cbc_encrypt(file_key, iv, plain);
}

namespace {

std::expected<void, PdfError> encrypt_dictionary_values(std::string_view file_key, PdfDictionary& dict) {
    for (auto& entry : dict) VELKORA_TRY_VOID(encrypt_object(file_key, entry.value));
    return {};
}

}  // namespace

namespace {

bool has_type(const PdfDictionary& dict, std::string_view type) {
    const PdfObject* value = dict_get(dict, "Type");
    return value && value->is_name(type);
}

// One string or stream body of object `id` under `method`.
std::expected<std::string, PdfError> encrypt_with(const EncryptionSetup& setup, CryptMethod method, ObjectId id,
                                                  std::string_view plain) {
    // RC4 and AESV2 derive a key from the object's number and generation, so the object must be
    // written under the same id it was encrypted with. AESV3 uses the file key directly and
    // ignores the id.
    switch (method) {
        case CryptMethod::Identity: return std::string(plain);
        case CryptMethod::Rc4: return rc4_apply(object_key(setup.file_key, id.number, id.generation, false), plain);
        case CryptMethod::AesV2: {
            VELKORA_TRY(std::string iv, random_string(kAesBlockBytes));
            return aes_cbc_encrypt(object_key(setup.file_key, id.number, id.generation, true), iv, plain);
        }
        case CryptMethod::AesV3: return encrypt_bytes(setup.file_key, plain);
    }
    return std::string(plain);
}

// Strings nested at any depth take the id of the outermost object, because direct values have no
// number of their own. Numbers, names and references pass through unchanged.
std::expected<void, PdfError> encrypt_strings(const EncryptionSetup& setup, ObjectId id, PdfObject& value) {
    if (std::string* bytes = value.string_bytes()) {
        VELKORA_TRY(*bytes, encrypt_with(setup, setup.string_method, id, *bytes));
    } else if (PdfArray* items = value.array()) {
        for (PdfObject& item : *items) VELKORA_TRY_VOID(encrypt_strings(setup, id, item));
    } else if (PdfDictionary* dict = value.dictionary()) {
        for (auto& entry : *dict) VELKORA_TRY_VOID(encrypt_strings(setup, id, entry.value));
    }
    return {};
}

}  // namespace

// Nothing here recognises the encryption dictionary, whose strings a reader needs before it has
// the key, so the caller must keep it out. A second call on the same object would encrypt it
// twice.
std::expected<void, PdfError> encrypt_object(const EncryptionSetup& setup, ObjectId id, PdfObject& value) {
    PdfStream* stream = value.stream();
    if (!stream) return encrypt_strings(setup, id, value);
    // Cross-reference streams are read before any key is known, so they stay in the clear, and
    // so does metadata that the handler leaves readable.
    if (has_type(stream->dict, "XRef")) return {};
    if (!setup.encrypt_metadata && has_type(stream->dict, "Metadata")) return {};
    // The body must already be compressed, as ciphertext hardly shrinks. Its size may change here;
    // /Length is left alone because write_stream_head counts the stored bytes.
    VELKORA_TRY(stream->data, encrypt_with(setup, setup.stream_method, id, stream->data));
    // Strings of the stream's dictionary follow string_method, even where the body uses another
    // cipher.
    for (auto& entry : stream->dict) VELKORA_TRY_VOID(encrypt_strings(setup, id, entry.value));
    return {};
}

// The key length is checked before the type of the value, so a wrong key is an error even for a
// number or a null.
std::expected<void, PdfError> encrypt_object(std::string_view file_key, PdfObject& value) {
    if (file_key.size() != kFileKeyBytes) return std::unexpected(bad_key_error());
    if (std::string* bytes = value.string_bytes()) {
        VELKORA_TRY(*bytes, encrypt_bytes(file_key, *bytes));
    } else if (PdfArray* items = value.array()) {
        for (PdfObject& item : *items) VELKORA_TRY_VOID(encrypt_object(file_key, item));
    } else if (PdfDictionary* dict = value.dictionary()) {
        VELKORA_TRY_VOID(encrypt_dictionary_values(file_key, *dict));
    } else if (PdfStream* stream = value.stream()) {
        // Cross-reference streams are read before any key is known, so they stay in the clear.
        if (const PdfObject* type = dict_get(stream->dict, "Type"); type && type->is_name("XRef")) {
            return {};
        }
        VELKORA_TRY(stream->data, encrypt_bytes(file_key, stream->data));
        VELKORA_TRY_VOID(encrypt_dictionary_values(file_key, stream->dict));
    }
    return {};
}

}  // namespace velkora::pdf
