/*
 * Walks UTF-8 text one code point at a time and builds validation, counting, cutting, splitting
 * and trimming on that walk, while normalization and case mapping go through ICU. A walker takes a
 * byte offset and moves it forward, and its caller loops while the offset is below the text size.
 * Ill-formed bytes never stop a walk; they come out as "no value" or as U+FFFD, depending on the
 * function. Functions that return string views point into the caller's text, so that text must
 * outlive them. Match keys are made by composing first, then lower-casing, then trimming.
 */
#include "velkora-text/text.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace velkora::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The longest full lower-case mapping of one code point is three UTF-16 units.
constexpr int32_t kLowerBufferUnits = 8;

bool is_ascii_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

const icu::Normalizer2* nfc_normalizer() {
    UErrorCode status = U_ZERO_ERROR;
    // Looked up once, on the first call, and owned by ICU, so it must not be deleted. It is null
    // if that lookup failed, which nfc() checks.
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return instance;
}

// Ill-formed input becomes U+FFFD here, so nfc() and full_lower_case() do not give such bytes back
// unchanged.
icu::UnicodeString unicode_of(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The code point at byte `offset`, moving past it; negative for an ill-formed sequence, which
// is passed over as one maximal subpart. The one decoder of this file, inlined where it runs.
inline UChar32 decode_next(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + offset;
    const std::size_t left = text.size() - offset;
    // U8_NEXT counts in int32_t, so it gets a window of at most four bytes instead of the whole
    // text. It reads the first byte without checking the window, so `offset` must be below
    // text.size(). With E2 82 at the end the window is 2, both bytes are used and c is negative.
    const int32_t window = left < U8_MAX_LENGTH ? static_cast<int32_t>(left) : U8_MAX_LENGTH;
    int32_t used = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, used, window, c);
    offset += static_cast<std::size_t>(used);
    return c;
}

}  // namespace

// An empty result still moves `offset`, so a loop over broken text ends.
std::optional<char32_t> next_scalar_value(std::string_view text, std::size_t& offset) {
    const UChar32 c = decode_next(text, offset);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

// A caller cannot tell an ill-formed part from a U+FFFD really present in the text;
// next_scalar_value() keeps them apart.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
    const UChar32 c = decode_next(text, offset);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Surrogates and values above U+10FFFF append nothing.
void append_utf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t offset = 0; offset < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        if (decode_next(bytes, offset) < 0) return false;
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

// Never cuts a character of valid text in two. text[max_bytes] is the first byte left out; while
// it is a continuation byte, the cut moves back. For "aя" (61 D1 8F) and a limit of 2, it moves
// from 8F to D1 and "a" is returned.
std::string_view first_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    while (max_bytes > 0 && (static_cast<unsigned char>(text[max_bytes]) & 0xC0) == 0x80) --max_bytes;
    return text.substr(0, max_bytes);
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t n = 0; n < count && offset < text.size(); ++n) next_code_point(text, offset);
    return text.substr(0, offset);
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::size_t at = offset;
        // Well-formed sequences are copied byte for byte; each ill-formed part, whatever its
        // length, becomes one U+FFFD.
        if (next_scalar_value(bytes, offset)) out.append(bytes.substr(at, offset - at));
        else out.append(kReplacement);
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open, so a run of white space yields no empty words.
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
    // The last word has no white space after it to close it.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

// Walks in from both ends only as far as the white space goes, so that a long line costs
// what its edges hold.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t offset = begin;
        if (!is_white_space(next_code_point(text, offset))) break;
        begin = offset;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last character starts at most three continuation bytes before the end.
        std::size_t start = end - 1;
        while (start > begin && end - start < U8_MAX_LENGTH && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t offset = start;
        const UChar32 c = decode_next(text, offset);
        // The decoded character must reach exactly to `end`. In "a " followed by a stray 80, the
        // step back lands on the space, which decodes to one byte and stops short of `end`, so the
        // stray byte is kept.
        if (c < 0 || offset != end || !is_white_space(static_cast<char32_t>(c))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return is_ascii_alnum(c);
    if (c <= 0xA9) return false;  // nothing from U+0080 to U+00A9 is a letter or a number
    const auto u = static_cast<UChar32>(c);
    // The mask takes in every number category, not just decimal digits, so a superscript two
    // counts.
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

bool is_lower_case_letter(char32_t c) {
    if (c >= U'a' && c <= U'z') return true;
    return c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    // Alphabetic is wider than the letter categories: Roman numeral characters such as U+2160 pass
    // too.
    return c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

std::string full_lower_case(std::string_view text) {
    icu::UnicodeString unicode = unicode_of(text);
    // The root locale keeps the result independent of the process locale. Lowering the whole text
    // gives ICU the context for a final sigma, which append_lower_case() lacks.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

void append_lower_case(std::string& out, char32_t c) {
    UChar source[U16_MAX_LENGTH];
    int32_t source_length = 0;
    UBool error = false;
    U16_APPEND(source, source_length, U16_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (error) return;
    UChar lower[kLowerBufferUnits];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t lower_length = u_strToLower(lower, kLowerBufferUnits, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        append_utf8(out, c);
        return;
    }
    // One character may map to several: U+0130 gives i and U+0307, written in two passes. A
    // surrogate pair is joined in one.
    for (int32_t i = 0; i < lower_length;) {
        UChar32 mapped = 0;
        U16_NEXT_UNSAFE(lower, i, mapped);
        append_utf8(out, static_cast<char32_t>(mapped));
    }
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = unicode_of(text);
    icu::UnicodeString normal = nfc_normalizer() ? nfc_normalizer()->normalize(source, status) : source;
    if (U_FAILURE(status)) normal = source;
    std::string composed;
    normal.toUTF8String(composed);
    return composed;
}

std::string fold_key(std::string_view key, bool lower, bool trim) {
    std::string out = lower ? full_lower_case(key) : std::string(key);
    if (!trim) return out;
    const std::u32string chars = code_points(out);
    // Only the edges are trimmed: "«Слово»" has 7 code points, begin stops at 1 and end at 6,
    // while the hyphen in "план-2024" stays. Text with nothing alphanumeric gives an empty key.
    std::size_t begin = 0, end = chars.size();
    while (begin < end && !is_alphanumeric(chars[begin])) ++begin;
    while (end > begin && !is_alphanumeric(chars[end - 1])) --end;
    out.clear();
    for (std::size_t i = begin; i < end; ++i) append_utf8(out, chars[i]);
    return out;
}

// Composing must come before trimming: a separate U+0308 at the end is not alphanumeric and would
// be cut off its letter.
std::string token_match_key(std::string_view text, bool lower, bool trim) { return fold_key(nfc(text), lower, trim); }

}  // namespace velkora::text
