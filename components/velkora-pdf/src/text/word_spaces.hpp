#pragma once
// Which shown codes separate words, for every reader of page text.

#include <optional>
#include <string>

#include "velkora-pdf/font.hpp"

#include "text/unicode.hpp"

namespace velkora::pdf::detail {

// A code whose text (font_text_for_code) is known and not empty is a space when all of it is
// White_Space; any other code when it is the one-byte code 32.
inline bool code_is_space(const std::optional<std::string>& text, const ShownCode& code) {
    if (text && !text->empty()) return all_white_space(*text);
    return code.is_space;
}

}  // namespace velkora::pdf::detail
