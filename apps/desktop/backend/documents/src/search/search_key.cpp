#include "velkora/search/search_key.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "velkora-compare/text.hpp"

namespace velkora {
namespace {

constexpr UChar32 kSmallYo = 0x0451;  // ё
constexpr UChar32 kSmallYe = 0x0435;  // е

// The longest full lower-case mapping of one code point is three UTF-16 units.
constexpr int32_t kLowerBufferUnits = 8;

bool is_letter_or_number(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

void append_utf8(std::string& out, UChar32 c) { compare::append_utf8(out, static_cast<char32_t>(c)); }

// The full lower-case form of `c` (root locale: no Turkish or Lithuanian rules), taken alone.
void append_lower(std::string& out, UChar32 c) {
    UChar source[U16_MAX_LENGTH];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, c);
    UChar lower[kLowerBufferUnits];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t lower_length =
        u_strToLower(lower, kLowerBufferUnits, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        append_utf8(out, c);
        return;
    }
    for (int32_t i = 0; i < lower_length;) {
        UChar32 mapped = 0;
        U16_NEXT_UNSAFE(lower, i, mapped);
        append_utf8(out, mapped);
    }
}

// What becomes of each code point of the Basic Multilingual Plane, worked out once through ICU:
// kDropped, kSeveral (a lower-case form of more than one character, or a failed mapping: asked
// of ICU each time), or the single code point it becomes.
class BmpKeyTable {
public:
    static constexpr std::uint32_t kDropped = 0xFFFFFFFF;
    static constexpr std::uint32_t kSeveral = 0xFFFFFFFE;
    static constexpr UChar32 kSize = 0x10000;

    BmpKeyTable() : entries_(static_cast<std::size_t>(kSize)) {
        std::string lower;
        for (UChar32 c = 0; c < kSize; ++c) {
            std::uint32_t& entry = entries_[static_cast<std::size_t>(c)];
            if (U_IS_SURROGATE(c) || !is_letter_or_number(c)) {
                entry = kDropped;
                continue;
            }
            lower.clear();
            append_lower(lower, c);
            int32_t at = 0;
            UChar32 first = 0;
            U8_NEXT_UNSAFE(lower.data(), at, first);
            entry = static_cast<std::size_t>(at) == lower.size() ? static_cast<std::uint32_t>(first) : kSeveral;
        }
    }

    std::uint32_t operator[](UChar32 c) const { return entries_[static_cast<std::size_t>(c)]; }

private:
    std::vector<std::uint32_t> entries_;
};

const BmpKeyTable& bmp_key_table() {
    static const BmpKeyTable table;
    return table;
}

// The key of one code point; "ё" as "е" when `fold_yo` is set.
void append_key_of(std::string& key, UChar32 c, bool fold_yo) {
    if (c < BmpKeyTable::kSize) {
        const std::uint32_t entry = bmp_key_table()[c];
        if (entry == BmpKeyTable::kDropped) return;
        if (entry != BmpKeyTable::kSeveral) {
            const auto mapped = static_cast<UChar32>(entry);
            append_utf8(key, fold_yo && mapped == kSmallYo ? kSmallYe : mapped);
            return;
        }
    }
    if (!is_letter_or_number(c)) return;
    std::string lower;
    append_lower(lower, c);
    if (fold_yo) {
        for (std::size_t at = lower.find("ё"); at != std::string::npos; at = lower.find("ё", at)) lower.replace(at, 2, "е");
    }
    key += lower;
}

std::string letters_and_numbers_key(std::string_view text, bool fold_yo) {
    std::string key;
    key.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) {  // ASCII: letters and digits only
            if (byte >= 'A' && byte <= 'Z') key.push_back(static_cast<char>(byte - 'A' + 'a'));
            else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
                key.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // An ill-formed sequence comes back as U+FFFD, which is no letter and leaves no key.
        append_key_of(key, static_cast<UChar32>(compare::next_code_point(text, i)), fold_yo);
    }
    return key;
}

}  // namespace

std::string normalize_search_key(std::string_view text) { return letters_and_numbers_key(text, true); }

std::string alnum_key(std::string_view text) { return letters_and_numbers_key(text, false); }

}  // namespace velkora
