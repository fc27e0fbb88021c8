// Decryption of the objects of an opened file: per-object keys, strings and stream bodies.

#include <algorithm>
#include <array>

#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

namespace {

// The key of one object under RC4 or AESV2: MD5 of the file key, the number's low 3 bytes and
// the generation's 2 bytes, little-endian, and "sAlT" for AES; cut to the file key's length + 5,
// at most 16 bytes.
std::string object_key(std::string_view file_key, std::uint32_t number, std::uint16_t generation,
                       bool aes) {
    const std::array<char, 5> id = {
        static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
        static_cast<char>((number >> 16) & 0xFF), static_cast<char>(generation & 0xFF),
        static_cast<char>((generation >> 8) & 0xFF)};
    std::string key = md5_digest({file_key, std::string_view(id.data(), id.size()),
                                  aes ? std::string_view("sAlT") : std::string_view{}});
    key.resize(std::min<std::size_t>(file_key.size() + 5, 16));
    return key;
}

bool has_type(const PdfDictionary& dict, std::string_view type) {
    const PdfObject* value = dict.find("Type");
    return value && value->is_name(type);
}

}  // namespace

std::string decrypt_bytes(std::string_view file_key, CryptMethod method, std::uint32_t number,
                          std::uint16_t generation, std::string_view data) {
    switch (method) {
        case CryptMethod::Identity:
            return std::string(data);
        case CryptMethod::Rc4:
            return rc4_apply(object_key(file_key, number, generation, false), data);
        case CryptMethod::AesV2:
            return aes_cbc_decrypt(object_key(file_key, number, generation, true), data);
        case CryptMethod::AesV3:
            return aes_cbc_decrypt(file_key, data);
    }
    return std::string(data);
}

void decrypt_object_strings(const CryptState& crypt, std::uint32_t number,
                            std::uint16_t generation, PdfObject& value) {
    if (std::string* bytes = value.string_bytes()) {
        *bytes = decrypt_bytes(crypt.file_key, crypt.string_method, number, generation, *bytes);
    } else if (PdfArray* items = value.array()) {
        for (PdfObject& item : *items) decrypt_object_strings(crypt, number, generation, item);
    } else if (PdfDictionary* dict = value.dictionary()) {
        for (auto& entry : *dict) decrypt_object_strings(crypt, number, generation, entry.value);
    }
}

void decrypt_object(const CryptState& crypt, std::uint32_t number, std::uint16_t generation,
                    PdfObject& object) {
    if (crypt.encrypt_dict_number == number) return;
    PdfStream* stream = object.stream();
    if (!stream) {
        decrypt_object_strings(crypt, number, generation, object);
        return;
    }
    if (has_type(stream->dict, "XRef")) return;
    if (!crypt.encrypt_metadata && has_type(stream->dict, "Metadata")) return;
    stream->data = decrypt_bytes(crypt.file_key, crypt.stream_method, number, generation, stream->data);
    for (auto& entry : stream->dict) decrypt_object_strings(crypt, number, generation, entry.value);
}

}  // namespace velkora::pdf
