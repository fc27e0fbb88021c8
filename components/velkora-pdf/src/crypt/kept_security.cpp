// The security handler of an opened file, written again by saves that keep it.

#include "velkora-pdf/kept_security.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

namespace {

// /Encrypt and its crypt filters nest two dictionaries deep; anything deeper is copied as it is.
constexpr int kMaxEncryptDepth = 4;

// A copy of `value` with every reference inside it followed, down to `depth` levels.
std::expected<PdfObject, PdfError> without_references(const PdfDocument& doc, const PdfObject& value, int depth) {
    VELKORA_TRY(PdfObject resolved, resolve_object(doc, value));
    if (depth == 0) return resolved;
    if (PdfArray* items = resolved.array()) {
        for (PdfObject& item : *items) {
            VELKORA_TRY(item, without_references(doc, item, depth - 1));
        }
    } else if (PdfDictionary* dict = resolved.dictionary()) {
        for (auto& entry : *dict) {
            VELKORA_TRY(entry.value, without_references(doc, entry.value, depth - 1));
        }
    }
    return resolved;
}

// User permissions bits of /P (ISO 32000 table 22, bits counted from 1): 3 to 6 in every
// revision, 9 to 12 from revision 3 on.
constexpr std::uint32_t kFirstPermissionBits = 0x3C;
constexpr std::uint32_t kLaterPermissionBits = 0xF00;

}  // namespace

std::expected<std::optional<EncryptionSetup>, PdfError> kept_encryption(const PdfDocument& doc) {
    const PdfObject* stored = doc.trailer().find("Encrypt");
    if (!doc.crypt() || !stored) return std::optional<EncryptionSetup>{};
    VELKORA_TRY(PdfObject encrypt, without_references(doc, *stored, kMaxEncryptDepth));
    PdfDictionary* dict = encrypt.dictionary();
    if (!dict) return std::unexpected(PdfError::corrupt("словарь шифрования не словарь"));
    const CryptState& crypt = *doc.crypt();
    EncryptionSetup setup;
    setup.file_key = crypt.file_key;
    setup.encrypt_dict = std::move(*dict);
    setup.document_id = first_document_id(doc.trailer());
    setup.string_method = crypt.string_method;
    setup.stream_method = crypt.stream_method;
    setup.encrypt_metadata = crypt.encrypt_metadata;
    return std::optional<EncryptionSetup>(std::move(setup));
}

bool withholds_permissions(std::int32_t permissions, std::int64_t revision) {
    const std::uint32_t wanted = revision >= 3 ? kFirstPermissionBits | kLaterPermissionBits : kFirstPermissionBits;
    return (static_cast<std::uint32_t>(permissions) & wanted) != wanted;
}

bool withholds_permissions(const EncryptionSetup& setup) {
    return withholds_permissions(encryption_permissions(setup.encrypt_dict), encryption_revision(setup.encrypt_dict));
}

}  // namespace velkora::pdf
