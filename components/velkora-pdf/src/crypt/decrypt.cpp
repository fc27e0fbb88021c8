// Decryption of the objects of an opened file: per-object keys, strings and stream bodies.

#include <algorithm>
#include <array>

#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

namespace {

bool has_type(const PdfDictionary& dict, std::string_view type) {
    const PdfObject* value = dict.find("Type");
    return value && value->is_name(type);
}

}  // namespace

// Mixes the object's number and generation into the file key, so equal texts in different objects
// are encrypted under different keys.
std::string object_key(std::string_view file_key, std::uint32_t number, std::uint16_t generation, bool aes) {
    // Low bytes come first, three of the number and two of the generation: object 300, generation
    // 0 gives 2C 01 00 00 00.
    const std::array<char, 5> id = {static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
                                    static_cast<char>((number >> 16) & 0xFF), static_cast<char>(generation & 0xFF),
                                    static_cast<char>((generation >> 8) & 0xFF)};
    std::string key = md5_digest(
        {file_key, std::string_view(id.data(), id.size()), aes ? std::string_view("sAlT") : std::string_view{}});
    // A 5-byte file key gives a 10-byte object key; from 11 bytes on the full 16 of the digest are
    // used.
    key.resize(std::min<std::size_t>(file_key.size() + 5, 16));
    return key;
}

std::optional<std::string> try_decrypt_bytes(std::string_view file_key, CryptMethod method, std::uint32_t number,
                                             std::uint16_t generation, std::string_view data) {
    switch (method) {
        case CryptMethod::Identity: return std::string(data);
        case CryptMethod::Rc4: return rc4_apply(object_key(file_key, number, generation, false), data);
        case CryptMethod::AesV2:
            // Empty data has no vector, and without this case it would count as a decryption
            // failure.
            if (data.empty()) return std::string();
            return aes_cbc_try_decrypt(object_key(file_key, number, generation, true), data);
        case CryptMethod::AesV3:
            if (data.empty()) return std::string();
            // AESV3 uses the file key directly; number and generation play no part.
            return aes_cbc_try_decrypt(file_key, data);
    }
    return std::string(data);
}

std::string decrypt_bytes(std::string_view file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation,
                          std::string_view data) {
    return try_decrypt_bytes(file_key, method, number, generation, data).value_or(std::string());
}

// Works in place and recursively. Nested strings use the number and generation of the object that
// contains them, and a string that fails to decrypt becomes empty. A second run would decrypt
// plain text again.
void decrypt_object_strings(const CryptState& crypt, std::uint32_t number, std::uint16_t generation, PdfObject& value) {
    if (std::string* bytes = value.string_bytes()) {
        *bytes = decrypt_bytes(crypt.file_key, crypt.string_method, number, generation, *bytes);
    } else if (PdfArray* items = value.array()) {
        for (PdfObject& item : *items) decrypt_object_strings(crypt, number, generation, item);
    } else if (PdfDictionary* dict = value.dictionary()) {
        for (auto& entry : *dict) decrypt_object_strings(crypt, number, generation, entry.value);
    }
}

// False means only that a stream body could not be decrypted; failed strings are not reported.
bool decrypt_object(const CryptState& crypt, std::uint32_t number, std::uint16_t generation, PdfObject& object) {
    // The strings of the encryption dictionary are needed to derive the key, so they are stored
    // unencrypted.
    if (crypt.encrypt_dict_number == number) return true;
    PdfStream* stream = object.stream();
    if (!stream) {
        decrypt_object_strings(crypt, number, generation, object);
        return true;
    }
    // Cross-reference streams are not encrypted, neither body nor dictionary strings.
    if (has_type(stream->dict, "XRef")) return true;
    if (!crypt.encrypt_metadata && has_type(stream->dict, "Metadata")) return true;
    auto body = try_decrypt_bytes(crypt.file_key, crypt.stream_method, number, generation, stream->data);
    // A failed body is replaced by an empty one. Moving the text out leaves the optional engaged,
    // so has_value below still tells whether decryption worked.
    stream->data = std::move(body).value_or(std::string());
    for (auto& entry : stream->dict) decrypt_object_strings(crypt, number, generation, entry.value);
    return body.has_value();
}

}  // namespace velkora::pdf
