// The rules the diff applies to single tokens: its key, punctuation, look-alike characters.

#include <array>
#include <string_view>

#include <unicode/uchar.h>

#include "velkora-compare/diff.hpp"
#include "velkora-compare/text.hpp"

namespace velkora::compare {
namespace {

// Characters that recognition confuses; the first of each group is Cyrillic unless it is a
// digit or a sign. After the Cyrillic and Latin look-alikes come the Cyrillic letters that a
// recogniser of Cyrillic print takes for each other (hard and soft sign, г and т) and the
// numero sign read as N.
constexpr std::array<std::u32string_view, 25> kLookalikeGroups = {
    U"оo0",  U"еe", U"аa", U"сc", U"рp", U"хx", U"уy", U"l1iі|", U"з3",  U"ч4", U"б6", U"-—–", U",.",
    U"\"«»", U"кk", U"тt", U"нh", U"вb", U"мm", U"иu", U"гr",    U"юio", U"ъь", U"гт", U"№n",
};

char32_t lookalike_lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    if (c < 0xC0) return c;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool in_one_group(char32_t a, char32_t b) {
    for (const std::u32string_view group : kLookalikeGroups)
        if (group.find(a) != std::u32string_view::npos && group.find(b) != std::u32string_view::npos) return true;
    return false;
}

}  // namespace

std::string normalize_token(std::string_view key, bool ignore_case, bool ignore_punct) {
    return text::fold_key(key, ignore_case, ignore_punct);
}

bool is_punctuation_only(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t offset = 0; offset < text.size();)
        if (is_alphanumeric(next_code_point(text, offset))) return false;
    return true;
}

std::string strip_to_alphanumeric(std::string_view text) {
    std::string out;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        if (is_alphanumeric(next_code_point(text, offset))) out.append(text.substr(at, offset - at));
    }
    return out;
}

bool is_ocr_lookalike(std::string_view a, std::string_view b) {
    const std::u32string left = code_points(a), right = code_points(b);
    if (left.size() != right.size() || left.empty()) return false;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i] == right[i]) continue;
        ++differing;
        const char32_t x = lookalike_lower(left[i]), y = lookalike_lower(right[i]);
        if (x != y && !in_one_group(x, y)) return false;
    }
    return differing > 0 && 3 * differing <= std::max<std::size_t>(left.size(), 3);
}

}  // namespace velkora::compare
