/*
 * Makes the key by which two words are compared, so that variants of quotes, dashes, spaces and
 * the letter Ё do not count as differences. token_key sends printable ASCII down a short path
 * through ascii_key; other text is normalized to NFKC, folded character by character, optionally
 * lower-cased, and passed on for the removal of punctuation. Both paths have to fold shared
 * characters alike.
 */
#include "velkora-compare/text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace velkora::compare {
namespace {

// The fold of one character after NFKC; 0 for a character that is removed.
char32_t fold(char32_t c) {
    switch (c) {
        case 0x0060:
        case 0x00B4:
        case 0x2018:
        case 0x2019: return U'\'';
        case 0x00A0: return U' ';
        case 0x00AB:
        case 0x00BB:
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2032:
        case 0x2033: return U'"';
        case 0x00AD:
        case 0x200B:
        case 0x2060:
        case 0xFEFF: return 0;
        case 0x0401: return 0x0415;
        case 0x0451: return 0x0435;
        case 0x2212: return U'-';
        default: return c >= 0x2010 && c <= 0x2015 ? U'-' : c;
    }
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
        // Matches the backtick case in fold, so a word gets the same apostrophe on either path.
        if (ch == '`') ch = '\'';
        if (ignore_case && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (!ignore_punct) return key;
    // Strips from the two ends only: "(don't)," becomes "don't". A word of pure punctuation
    // shrinks to an empty key.
    std::size_t begin = 0, end = key.size();
    while (begin < end && !is_alphanumeric(static_cast<char32_t>(key[begin]))) ++begin;
    while (end > begin && !is_alphanumeric(static_cast<char32_t>(key[end - 1]))) --end;
    return key.substr(begin, end - begin);
}

const icu::Normalizer2* nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    // Initialized once, on the first call. ICU owns the instance, so it must not be deleted; it is
    // null if ICU could not load its data, which token_key checks.
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
    return instance;
}

}  // namespace

std::string token_key(std::string_view text, bool ignore_case, bool ignore_punct) {
    if (is_plain_ascii(text)) return ascii_key(text, ignore_case, ignore_punct);

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normal = nfkc() ? nfkc()->normalize(source, status) : source;
    // A failed normalization is not reported; the word is folded from its original characters
    // instead.
    if (U_FAILURE(status)) normal = source;

    icu::UnicodeString folded;
    // Steps by code points, so a surrogate pair is read as one character.
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        const char32_t c = fold(static_cast<char32_t>(normal.char32At(i)));
        if (c != 0) folded.append(static_cast<UChar32>(c));
    }
    // The root locale keeps the result independent of the machine's language, for example of the
    // Turkish rules for "I".
    if (ignore_case) folded.toLower(icu::Locale::getRoot());

    std::string key;
    folded.toUTF8String(key);
    return ignore_punct ? text::fold_key(key, false, true) : key;
}

}  // namespace velkora::compare
