#pragma once
// The full Unicode lower-case mapping of UTF-8 text (ICU's root locale), so that names match
// whatever letters they were written in.

#include <string>
#include <string_view>

namespace ostrel::ocr::detail {

// Invalid UTF-8 sequences become U+FFFD first.
std::string unicode_lower(std::string_view text);

}  // namespace ostrel::ocr::detail
