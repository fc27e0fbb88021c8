/*
 * Decodes to ICU's UTF-16 string, lower-cases it under the root locale and encodes it again, so
 * the result does not depend on the machine's language settings.
 */
#include "utils/unicode_lower.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ostrel::ocr::detail {

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    value.toLower(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

}  // namespace ostrel::ocr::detail
