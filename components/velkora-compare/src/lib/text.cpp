#include "velkora-compare/text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "velkora-compare/diff.hpp"

namespace velkora::compare {
namespace {

// The fold of one character after NFKC; 0 for a character that is removed.
char32_t fold(char32_t c) {
    switch (c) {
        case 0x0060: case 0x00B4: case 0x2018: case 0x2019:
            return U'\'';
        case 0x00A0:
            return U' ';
        case 0x00AB: case 0x00BB: case 0x201C: case 0x201D: case 0x201E: case 0x201F:
        case 0x2032: case 0x2033:
            return U'"';
        case 0x00AD: case 0x200B: case 0x2060: case 0xFEFF:
            return 0;
        case 0x0401:
            return 0x0415;
        case 0x0451:
            return 0x0435;
        case 0x2212:
            return U'-';
        default:
            return c >= 0x2010 && c <= 0x2015 ? U'-' : c;
    }
}

bool is_ascii_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

template <class Text>
void trim_ends(Text& text, std::size_t& begin, std::size_t& end) {
    while (begin < end && !is_alphanumeric(static_cast<char32_t>(text[begin]))) ++begin;
    while (end > begin && !is_alphanumeric(static_cast<char32_t>(text[end - 1]))) --end;
}

// Printable ASCII needs neither NFKC nor ICU's case mapping.
bool is_plain_ascii(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) return false;
    }
    return true;
}

std::string ascii_key(std::string_view text, bool ignore_case, bool ignore_punct) {
    std::string key(text);
    for (char& ch : key) {
        if (ch == '`') ch = '\'';
        if (ignore_case && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (!ignore_punct) return key;
    std::size_t begin = 0, end = key.size();
    trim_ends(key, begin, end);
    return key.substr(begin, end - begin);
}

const icu::Normalizer2* nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
    return instance;
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return instance;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + offset;
    const std::size_t left = text.size() - offset;
    const int32_t window = left < U8_MAX_LENGTH ? static_cast<int32_t>(left) : U8_MAX_LENGTH;
    int32_t used = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, used, window, c);
    offset += static_cast<std::size_t>(used);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size();) {
        if (data[offset] < 0x80) {
            ++offset;
            continue;
        }
        const std::size_t left = bytes.size() - offset;
        const int32_t window = left < U8_MAX_LENGTH ? static_cast<int32_t>(left) : U8_MAX_LENGTH;
        int32_t used = 0;
        UChar32 c = 0;
        U8_NEXT(data + offset, used, window, c);
        if (c < 0) return false;
        offset += static_cast<std::size_t>(used);
    }
    return true;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) out.push_back(next_code_point(text, offset));
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) next_code_point(text, offset);
    return count;
}

std::string token_key(std::string_view text, bool ignore_case, bool ignore_punct) {
    if (is_plain_ascii(text)) return ascii_key(text, ignore_case, ignore_punct);

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normal = nfkc() ? nfkc()->normalize(source, status) : source;
    if (U_FAILURE(status)) normal = source;

    icu::UnicodeString folded;
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        const char32_t c = fold(static_cast<char32_t>(normal.char32At(i)));
        if (c != 0) folded.append(static_cast<UChar32>(c));
    }
    if (ignore_case) folded.toLower(icu::Locale::getRoot());

    std::string key;
    folded.toUTF8String(key);
    if (!ignore_punct) return key;
    const std::u32string chars = code_points(key);
    std::size_t begin = 0, end = chars.size();
    trim_ends(chars, begin, end);
    std::string trimmed;
    for (std::size_t i = begin; i < end; ++i) append_utf8(trimmed, chars[i]);
    return trimmed;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        const bool space = is_white_space(next_code_point(text, offset));
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        if (is_white_space(next_code_point(text, offset))) continue;
        if (begin == text.size()) begin = at;
        end = offset;
    }
    return begin == text.size() ? std::string_view() : text.substr(begin, end - begin);
}

std::string token_match_key(std::string_view text, bool lower, bool trim) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normal = nfc() ? nfc()->normalize(source, status) : source;
    if (U_FAILURE(status)) normal = source;
    std::string composed;
    normal.toUTF8String(composed);
    return normalize_token(composed, lower, trim);
}

std::string full_lower_case(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return is_ascii_alnum(c);
    if (c <= 0xA9) return false;  // nothing from U+0080 to U+00A9 is a letter or a number
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

bool is_lower_case_letter(char32_t c) {
    if (c >= U'a' && c <= U'z') return true;
    return c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    return c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

}  // namespace velkora::compare
