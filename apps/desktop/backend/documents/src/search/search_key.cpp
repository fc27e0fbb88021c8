#include "velkora-documents/search/search_key.hpp"

#include <cstdint>
#include <vector>

#include "velkora-text/text.hpp"

namespace velkora {
namespace {

constexpr char32_t kSmallYo = 0x0451;  // ё
constexpr char32_t kSmallYe = 0x0435;  // е

// What becomes of each code point of the Basic Multilingual Plane, worked out once through ICU:
// kDropped, kSeveral (a lower-case form of more than one character, or a failed mapping: asked
// of ICU each time), or the single code point it becomes.
class BmpKeyTable {
public:
    static constexpr std::uint32_t kDropped = 0xFFFFFFFF;
    static constexpr std::uint32_t kSeveral = 0xFFFFFFFE;
    static constexpr char32_t kSize = 0x10000;

    BmpKeyTable() : entries_(static_cast<std::size_t>(kSize)) {
        std::string lower;
        for (char32_t c = 0; c < kSize; ++c) {
            std::uint32_t& entry = entries_[static_cast<std::size_t>(c)];
            if (!text::is_alphanumeric(c)) {  // surrogates among them
                entry = kDropped;
                continue;
            }
            lower.clear();
            text::append_lower_case(lower, c);
            std::size_t at = 0;
            const char32_t first = text::next_code_point(lower, at);
            entry = at == lower.size() ? static_cast<std::uint32_t>(first) : kSeveral;
        }
    }

    std::uint32_t operator[](char32_t c) const { return entries_[static_cast<std::size_t>(c)]; }

private:
    std::vector<std::uint32_t> entries_;
};

const BmpKeyTable& bmp_key_table() {
    static const BmpKeyTable table;
    return table;
}

// The key of one code point; "ё" as "е" when `fold_yo` is set.
void append_key_of(std::string& key, char32_t c, bool fold_yo) {
    if (c < BmpKeyTable::kSize) {
        const std::uint32_t entry = bmp_key_table()[c];
        if (entry == BmpKeyTable::kDropped) return;
        if (entry != BmpKeyTable::kSeveral) {
            const auto mapped = static_cast<char32_t>(entry);
            text::append_utf8(key, fold_yo && mapped == kSmallYo ? kSmallYe : mapped);
            return;
        }
    }
    if (!text::is_alphanumeric(c)) return;
    std::string lower;
    text::append_lower_case(lower, c);
    if (fold_yo) {
        for (std::size_t at = lower.find("ё"); at != std::string::npos; at = lower.find("ё", at))
            lower.replace(at, 2, "е");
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
        append_key_of(key, text::next_code_point(text, i), fold_yo);
    }
    return key;
}

}  // namespace

std::string normalize_search_key(std::string_view text) { return letters_and_numbers_key(text, true); }

std::string alnum_key(std::string_view text) { return letters_and_numbers_key(text, false); }

}  // namespace velkora
