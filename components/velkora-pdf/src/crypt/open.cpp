// Opening the standard security handler: choosing the ciphers, checking the password and
// deriving the file key (revisions 2 to 4 by the MD5/RC4 algorithms, 5 and 6 by the SHA-2 hash).

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/security.hpp"

namespace velkora::pdf {

namespace {

// The 32 bytes that fill a password up to 32 bytes.
constexpr std::array<unsigned char, 32> kPasswordPaddingBytes = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// The length is given explicitly because the table contains zero bytes, which would end a C string
// early.
const std::string_view kPasswordPadding(reinterpret_cast<const char*>(kPasswordPaddingBytes.data()),
                                        kPasswordPaddingBytes.size());

// File keys of revisions 2 to 4 are kept between 5 and 16 bytes, that is 40 to 128 bits.
constexpr std::size_t kMinKeyBytes = 5;
constexpr std::size_t kMaxKeyBytes = 16;
// Revision 5 and 6 passwords count with this many bytes at most.
constexpr std::size_t kMaxUnicodePasswordBytes = 127;
// /U and /O of revisions 5 and 6: hash (32), validation salt (8), key salt (8).
constexpr std::size_t kHashedEntryBytes = 48;
// Extra MD5 rounds of revisions 3 and up.
constexpr int kMd5Rounds = 50;
// RC4 passes of revisions 3 and up.
constexpr int kRc4Passes = 20;

// The number rule of the /Encrypt dictionary: an Integer, or a whole Real; anything else is 0.
std::int64_t number_entry(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    return value ? object_as_integer(*value).value_or(0) : 0;
}

// A String's bytes; empty when missing or of another kind.
std::string_view bytes_entry(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    const std::string* bytes = value ? value->string() : nullptr;
    return bytes ? std::string_view(*bytes) : std::string_view{};
}

std::optional<std::string_view> name_entry(const PdfDictionary& dict, std::string_view key) {
    const std::string* name = dict_get_name(dict, key);
    return name ? std::optional<std::string_view>(*name) : std::nullopt;
}

// /EncryptMetadata: true unless it is the Boolean false.
bool metadata_encrypted(const PdfDictionary& encrypt) {
    const PdfObject* metadata = encrypt.find("EncryptMetadata");
    return !(metadata && metadata->boolean() && !*metadata->boolean());
}

// Always yields 32 bytes: a 6-byte password is followed by the first 26 padding bytes, an empty
// one becomes the padding itself, and a longer one is cut.
std::string padded_password(std::string_view password) {
    std::string out(password.substr(0, 32));
    out += kPasswordPadding.substr(0, 32 - out.size());
    return out;
}

// Gives the key of one RC4 pass; the value 0 leaves the key as it is.
std::string xor_key(std::string_view key, unsigned value) {
    std::string out(key);
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ value);
    return out;
}

// The file key length of revisions 2 to 4 as the top-level /Length gives it.
std::size_t key_length_from_length_entry(const PdfDictionary& encrypt, std::int64_t revision) {
    // Revision 2 has a fixed 40-bit key, so /Length is not consulted.
    if (revision == 2) return kMinKeyBytes;
    const std::int64_t bytes = number_entry(encrypt, "Length") / 8;
    // /Length is in bits: 128 gives 16 bytes. A missing entry reads as 0 and is raised to 5.
    // Clamping happens while the number is signed, so a negative length cannot turn into a huge
    // one.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(bytes, kMinKeyBytes, kMaxKeyBytes));
}

// The key length that the crypt filter of the streams (else of the strings) of a /V 4 file
// states: 16 bytes for AESV2, which has no other; else its /Length, which writers give in bits
// or in bytes. None when the filter states none.
std::optional<std::size_t> key_length_from_crypt_filter(const PdfDictionary& encrypt) {
    const PdfObject* cf = encrypt.find("CF");
    if (!cf || !cf->dictionary()) return std::nullopt;
    // The strings' filter is asked only if the streams' filter gives no answer, for example
    // because it is Identity and has no entry in /CF.
    for (std::string_view which : {"StmF", "StrF"}) {
        const auto name = name_entry(encrypt, which);
        if (!name) continue;
        const PdfObject* filter = cf->dictionary()->find(*name);
        if (!filter || !filter->dictionary()) continue;
        if (find_crypt_filter_method(*cf->dictionary(), name) == CryptMethod::AesV2) return kMaxKeyBytes;
        const std::int64_t length = number_entry(*filter->dictionary(), "Length");
        if (length <= 0) continue;
        // 40 is the smallest length in bits and 16 the largest in bytes, so the two units do not
        // overlap: 128 and 16 both mean 16 bytes.
        const std::int64_t bytes = length >= 40 ? length / 8 : length;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(bytes, kMinKeyBytes, kMaxKeyBytes));
    }
    return std::nullopt;
}

// The user password hidden in /O, recovered with the owner password (revisions 2 to 4).
std::string user_password_from_owner(std::string_view owner_password, std::string_view owner_entry,
                                     std::int64_t revision, std::size_t key_length) {
    // The owner password is not checked here: a wrong one simply yields other bytes, and the
    // caller finds out by testing the resulting file key against /U.
    std::string digest = md5_digest({padded_password(owner_password)});
    if (revision >= 3)
        for (int i = 0; i < kMd5Rounds; ++i) digest = md5_digest({digest});
    // The extra rounds above hash the full digest; it is cut to the key length only now.
    const std::string key = digest.substr(0, key_length);
    std::string data(owner_entry.substr(0, 32));
    if (revision == 2) return rc4_apply(key, data);
    // Undoes the passes in reverse, from 19 down to 0, each with the key XORed with its pass
    // number. The result still carries its padding, which padded_password passes through unchanged
    // when it is 32 bytes long.
    for (int i = kRc4Passes - 1; i >= 0; --i) data = rc4_apply(xor_key(key, static_cast<unsigned>(i)), data);
    return data;
}

// The views point into the strings of the /Encrypt dictionary, which must outlive them.
struct LegacyEntries {
    std::string_view owner;
    std::string_view user;
    std::int32_t permissions = 0;
};

// The file key when `password` is the owner password (revisions 2 to 4).
std::optional<std::string> open_legacy_as_owner(const LegacyEntries& entries, std::string_view first_id,
                                                std::string_view password, std::int64_t revision, bool encrypt_metadata,
                                                std::size_t key_length) {
    const std::string user_password = user_password_from_owner(password, entries.owner, revision, key_length);
    std::string key = compute_file_key(user_password, entries.owner, entries.permissions, first_id, revision,
                                       encrypt_metadata, key_length);
    // The check against /U proves the whole chain: the owner password gave the right user
    // password, and that gave the right file key.
    if (check_user_key(key, entries.user, first_id, revision)) return key;
    return std::nullopt;
}

// Tries the password as the user's first and then as the owner's. The key is the same either way,
// so the result does not tell which one matched; is_owner_password answers that.
std::optional<std::string> open_legacy(const LegacyEntries& entries, std::string_view first_id,
                                       std::string_view password, std::int64_t revision, bool encrypt_metadata,
                                       std::size_t key_length) {
    std::string key = compute_file_key(password, entries.owner, entries.permissions, first_id, revision,
                                       encrypt_metadata, key_length);
    if (check_user_key(key, entries.user, first_id, revision)) return key;
    return open_legacy_as_owner(entries, first_id, password, revision, encrypt_metadata, key_length);
}

LegacyEntries legacy_entries(const PdfDictionary& encrypt) {
    return {bytes_entry(encrypt, "O"), bytes_entry(encrypt, "U"), encryption_permissions(encrypt)};
}

// The key lengths a file of revisions 2 to 4 is tried with: that of the top-level /Length first;
// a /V 4 file whose crypt filter states another length (or none at the top level) that one too.
std::vector<std::size_t> legacy_key_lengths(const PdfDictionary& encrypt, std::int64_t version, std::int64_t revision) {
    std::vector<std::size_t> lengths{key_length_from_length_entry(encrypt, revision)};
    // Revision 2 is left out because its key length is fixed at 5 bytes.
    if (version == 4 && revision != 2) {
        // An equal length is not added, as it would only repeat the same costly derivation.
        if (auto stated = key_length_from_crypt_filter(encrypt); stated && *stated != lengths[0])
            lengths.push_back(*stated);
    }
    return lengths;
}

std::expected<std::string, PdfError> open_revision_up_to_4(const PdfDictionary& encrypt, std::string_view first_id,
                                                           std::string_view password, std::int64_t version,
                                                           std::int64_t revision, bool encrypt_metadata) {
    const LegacyEntries entries = legacy_entries(encrypt);
    // A wrong length derives a key that fails the check against /U, so trying several is harmless,
    // and the first that passes is taken.
    for (std::size_t length : legacy_key_lengths(encrypt, version, revision)) {
        if (auto key = open_legacy(entries, first_id, password, revision, encrypt_metadata, length))
            return std::move(*key);
    }
    return std::unexpected(PdfError::wrong_password());
}

// /U and /O of revisions 5 and up, or the error of a damaged dictionary.
struct HashedEntries {
    std::string_view user;
    std::string_view owner;
};

std::expected<HashedEntries, PdfError> hashed_entries(const PdfDictionary& encrypt) {
    const HashedEntries entries{bytes_entry(encrypt, "U"), bytes_entry(encrypt, "O")};
    // With 48 bytes guaranteed, the later cuts at offsets 32 and 40 stay in range; substr throws
    // when it starts past the end.
    if (entries.user.size() < kHashedEntryBytes || entries.owner.size() < kHashedEntryBytes)
        return std::unexpected(PdfError::corrupt("словарь шифрования повреждён"));
    return entries;
}

// The intermediate key of the owner password (revisions 5 and up), when it is that password.
std::optional<std::string> owner_intermediate_key(const HashedEntries& entries, std::string_view password,
                                                  std::int64_t revision) {
    password = password.substr(0, kMaxUnicodePasswordBytes);
    const std::string_view extra = entries.user.substr(0, kHashedEntryBytes);
    // Bytes 32 to 39 are the validation salt, which only proves the password; the key salt at 40
    // to 47 then gives a different hash, used as a key.
    if (hash_r6_password(password, entries.owner.substr(32, 8), extra, revision) != entries.owner.substr(0, 32))
        return std::nullopt;
    return hash_r6_password(password, entries.owner.substr(40, 8), extra, revision);
}

std::expected<std::string, PdfError> open_revision_5_up(const PdfDictionary& encrypt, std::string_view password,
                                                        std::int64_t revision) {
    // Cut before the user check; owner_intermediate_key repeats the cut because is_owner_password
    // calls it directly.
    password = password.substr(0, kMaxUnicodePasswordBytes);
    VELKORA_TRY(const HashedEntries entries, hashed_entries(encrypt));
    const std::string_view user = entries.user;
    // /U is tested before /O, so a password that fits both opens the file as the user's.
    if (hash_r6_password(password, user.substr(32, 8), {}, revision) == user.substr(0, 32)) {
        // This hash is not the file key but the key that unwraps it from /UE; the owner's hash
        // does the same with /OE.
        const std::string key = hash_r6_password(password, user.substr(40, 8), {}, revision);
        return aes_decrypt_no_iv(key, bytes_entry(encrypt, "UE"));
    }
    if (auto key = owner_intermediate_key(entries, password, revision))
        return aes_decrypt_no_iv(*key, bytes_entry(encrypt, "OE"));
    return std::unexpected(PdfError::wrong_password());
}

}  // namespace

// Resolves a filter name to a cipher. A missing name, an absent filter and an unlisted /CFM all
// come out as Identity, which leaves data as it is.
CryptMethod find_crypt_filter_method(const PdfDictionary& crypt_filters, std::optional<std::string_view> name) {
    if (!name || *name == "Identity") return CryptMethod::Identity;
    const PdfObject* filter = crypt_filters.find(*name);
    if (!filter || !filter->dictionary()) return CryptMethod::Identity;
    const std::string* method = dict_get_name(*filter->dictionary(), "CFM");
    if (!method) return CryptMethod::Identity;
    if (*method == "V2") return CryptMethod::Rc4;
    if (*method == "AESV2") return CryptMethod::AesV2;
    if (*method == "AESV3") return CryptMethod::AesV3;
    return CryptMethod::Identity;
}

// The order of the hashed pieces is part of the algorithm: padded password, /O, permissions,
// document ID, then the metadata mark. A change to any of them gives another key.
std::string compute_file_key(std::string_view password, std::string_view owner_entry, std::int32_t permissions,
                             std::string_view first_id, std::int64_t revision, bool encrypt_metadata,
                             std::size_t key_length) {
    // An MD5 digest has 16 bytes, so a longer key would only be filled up with zeros by the resize
    // below.
    key_length = std::min(key_length, kMaxKeyBytes);
    const auto p = static_cast<std::uint32_t>(permissions);
    // Permissions go in as four bytes, lowest first: -4 becomes FC FF FF FF.
    const std::array<char, 4> p_bytes = {static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                                         static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 24) & 0xFF)};
    // Added only from revision 4 on and only when metadata stays unencrypted, so a misread
    // /EncryptMetadata makes the right password fail.
    const std::string_view no_metadata = revision >= 4 && !encrypt_metadata ? std::string_view("\xFF\xFF\xFF\xFF", 4)
                                                                            : std::string_view{};
    std::string digest = md5_digest({padded_password(password), owner_entry.substr(0, 32),
                                     std::string_view(p_bytes.data(), p_bytes.size()), first_id, no_metadata});
    if (revision >= 3)
        for (int i = 0; i < kMd5Rounds; ++i) digest = md5_digest({std::string_view(digest).substr(0, key_length)});
    digest.resize(key_length);
    return digest;
}

// Rebuilds what /U should contain under this key and compares. No password is involved, so the
// user and owner paths both use it.
bool check_user_key(std::string_view file_key, std::string_view user_entry, std::string_view first_id,
                    std::int64_t revision) {
    // In revision 2 /U is the padding encrypted once, and all 32 bytes must match.
    if (revision == 2)
        return user_entry.size() >= 32 && rc4_apply(file_key, kPasswordPadding) == user_entry.substr(0, 32);
    std::string data = rc4_apply(file_key, md5_digest({kPasswordPadding, first_id}));
    // Pass 0 uses the plain key and has been made on the line above, so the loop adds passes 1 to
    // 19.
    for (unsigned i = 1; i < kRc4Passes; ++i) data = rc4_apply(xor_key(file_key, i), data);
    // The encrypted value is an MD5 digest, so 16 bytes are compared and whatever follows them in
    // /U is ignored.
    return user_entry.size() >= 16 && data == user_entry.substr(0, 16);
}

// Settles the ciphers first and the key second. An unknown handler or version is thus reported as
// unsupported before the password is tried.
std::expected<CryptState, PdfError> read_encryption(const PdfDictionary& encrypt, std::string_view first_id,
                                                    std::string_view password,
                                                    std::optional<std::uint32_t> encrypt_dict_number) {
    const std::string* filter = dict_get_name(encrypt, "Filter");
    if (!filter || *filter != "Standard")
        return std::unexpected(PdfError::unsupported_encryption(
            fmt::format("шифрование {} (поддерживается стандартное, паролем)", filter ? to_utf8_lossy(*filter) : "?")));

    // A missing /V reads as 0 and ends in the unsupported branch below.
    const std::int64_t version = number_entry(encrypt, "V");
    const std::int64_t revision = number_entry(encrypt, "R");
    CryptState state;
    state.encrypt_dict_number = encrypt_dict_number;
    // Read ahead of the key because it goes into the key derivation of revision 4.
    state.encrypt_metadata = metadata_encrypted(encrypt);

    // These versions have no crypt filters: RC4 serves strings and streams alike.
    if (version == 1 || version == 2) {
        state.string_method = state.stream_method = CryptMethod::Rc4;
    } else if (version == 4 || version == 5) {
        const PdfObject* cf = encrypt.find("CF");
        // Stands in for a missing /CF so that the reference below has something lasting to bind
        // to; every name then resolves to Identity.
        static const PdfDictionary kNoFilters;
        const PdfDictionary& filters = cf && cf->dictionary() ? *cf->dictionary() : kNoFilters;
        state.string_method = find_crypt_filter_method(filters, name_entry(encrypt, "StrF"));
        state.stream_method = find_crypt_filter_method(filters, name_entry(encrypt, "StmF"));
    } else {
        return std::unexpected(PdfError::unsupported_encryption(fmt::format("шифрование V{}", version)));
    }

    // The way to the key depends on /R, whereas the ciphers above were chosen by /V.
    VELKORA_TRY(auto key, revision > 4 ? open_revision_5_up(encrypt, password, revision)
                                       : open_revision_up_to_4(encrypt, first_id, password, version, revision,
                                                               state.encrypt_metadata));
    state.file_key = std::move(key);
    return state;
}

// Empty when /ID is missing, has no items or does not start with a string; key derivation then
// goes on with an empty ID.
std::string first_document_id(const PdfDictionary& trailer) {
    const PdfObject* id = trailer.find("ID");
    const PdfArray* items = id ? id->array() : nullptr;
    if (!items || items->empty()) return {};
    const std::string* first = items->front().string();
    return first ? *first : std::string{};
}

std::int32_t encryption_permissions(const PdfDictionary& encrypt) {
    // Some values are written unsigned. Going through 32 unsigned bits gives both spellings the
    // same result: 4294967292 and -4 both become -4.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number_entry(encrypt, "P")));
}

std::int64_t encryption_revision(const PdfDictionary& encrypt) { return number_entry(encrypt, "R"); }

// Tests the password against the owner entry alone, by the same steps as opening the file.
bool is_owner_password(const PdfDictionary& encrypt, std::string_view first_id, std::string_view password) {
    const std::int64_t revision = number_entry(encrypt, "R");
    if (revision > 4) {
        auto entries = hashed_entries(encrypt);
        // Entries too short to hold hash and salts make the answer false rather than an error.
        return entries && owner_intermediate_key(*entries, password, revision).has_value();
    }
    const bool encrypt_metadata = metadata_encrypted(encrypt);
    const LegacyEntries entries = legacy_entries(encrypt);
    // The same key lengths are tried as on opening, so a file that opened with its second length
    // is recognised here too.
    for (std::size_t length : legacy_key_lengths(encrypt, number_entry(encrypt, "V"), revision)) {
        if (open_legacy_as_owner(entries, first_id, password, revision, encrypt_metadata, length)) return true;
    }
    return false;
}

}  // namespace velkora::pdf
